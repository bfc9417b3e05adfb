"""glTF 2.0 binary writer for the kit models.

Lengths stay in millimetres (the kit files give sizes in mm and the program
places models by them; asset.extras says so).  The kit frame (x length,
y width, z up) becomes glTF's y-up frame as (x, z, -y): a proper turn, so
windings and normals keep their sense.

Layout of the binary chunk: one buffer view with every POSITION and NORMAL
accessor (byteStride 12, as several accessors share it), then one with the
16-bit indices.  Every accessor starts on a 4-byte boundary."""

import json
import struct

ARRAY_BUFFER = 34962
ELEMENT_ARRAY_BUFFER = 34963
FLOAT = 5126
UNSIGNED_SHORT = 5123
TRIANGLES = 4

GENERATOR = "Corvane kit model builder"


def to_gltf(p):
    return (p[0], p[2], -p[1])


def _f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def _pad(data, fill):
    return data + fill * (-len(data) % 4)


def build_glb(model):
    """The .glb bytes of a mesh.Model."""
    mat_index = {name: i for i, name in enumerate(model.materials)}
    materials = []
    for name, rgb in model.materials.items():
        materials.append({
            "name": name,
            "pbrMetallicRoughness": {
                "baseColorFactor": [rgb[0], rgb[1], rgb[2], 1.0],
                "metallicFactor": 0.0,
                "roughnessFactor": 0.8,
            },
        })

    vertex_bytes = bytearray()
    index_bytes = bytearray()
    accessors, meshes = [], []
    nodes = [{"name": model.name, "children": []}]
    for node in model.nodes:
        prims = []
        for mat, (pos, nor, ind) in node.mesh.groups.items():
            if not ind:
                continue
            if len(pos) > 65535:
                raise ValueError(f"{model.name}/{node.name}: {len(pos)} vertices exceed 16-bit indices")
            gpos = [tuple(_f32(c) for c in to_gltf(p)) for p in pos]
            gnor = [tuple(_f32(c) for c in to_gltf(n)) for n in nor]
            lo = [min(p[i] for p in gpos) for i in range(3)]
            hi = [max(p[i] for p in gpos) for i in range(3)]
            a_pos = len(accessors)
            accessors.append({"bufferView": 0, "byteOffset": len(vertex_bytes), "componentType": FLOAT,
                              "count": len(gpos), "type": "VEC3", "min": lo, "max": hi})
            for p in gpos:
                vertex_bytes += struct.pack("<3f", *p)
            a_nor = len(accessors)
            accessors.append({"bufferView": 0, "byteOffset": len(vertex_bytes), "componentType": FLOAT,
                              "count": len(gnor), "type": "VEC3"})
            for n in gnor:
                vertex_bytes += struct.pack("<3f", *n)
            a_ind = len(accessors)
            accessors.append({"bufferView": 1, "byteOffset": len(index_bytes), "componentType": UNSIGNED_SHORT,
                              "count": len(ind), "type": "SCALAR",
                              "min": [min(ind)], "max": [max(ind)]})
            index_bytes += struct.pack(f"<{len(ind)}H", *ind)
            index_bytes = bytearray(_pad(bytes(index_bytes), b"\0"))
            prims.append({"attributes": {"POSITION": a_pos, "NORMAL": a_nor}, "indices": a_ind,
                          "material": mat_index[mat], "mode": TRIANGLES})
        entry = {"name": node.name}
        if any(node.pivot):
            entry["translation"] = [_f32(c) for c in to_gltf(node.pivot)]
        if prims:
            entry["mesh"] = len(meshes)
            meshes.append({"name": node.name, "primitives": prims})
        if node.axis is not None:
            # Which way a moving part turns: the kit file names the axis
            # ("face", "side"); this is the vector behind that name, in
            # this file's frame, for positive angles (right hand).
            entry["extras"] = {"axis": node.axis_name,
                               "axis_vector": [float(c) for c in to_gltf(node.axis)]}
        nodes[0]["children"].append(len(nodes))
        nodes.append(entry)

    vertex_len = len(vertex_bytes)
    binary = bytes(vertex_bytes) + bytes(index_bytes)
    doc = {
        "asset": {"version": "2.0", "generator": GENERATOR,
                  "extras": {"length_unit": "mm", "up_axis": "+y", "kit_length_axis": "+x",
                             "kit_width_axis": "-z"}},
        "scene": 0,
        "scenes": [{"name": model.name, "nodes": [0]}],
        "nodes": nodes,
        "meshes": meshes,
        "materials": materials,
        "accessors": accessors,
        "bufferViews": [
            {"buffer": 0, "byteOffset": 0, "byteLength": vertex_len, "byteStride": 12,
             "target": ARRAY_BUFFER},
            {"buffer": 0, "byteOffset": vertex_len, "byteLength": len(index_bytes),
             "target": ELEMENT_ARRAY_BUFFER},
        ],
        "buffers": [{"byteLength": len(binary)}],
    }
    json_bytes = _pad(json.dumps(doc, separators=(",", ":"), ensure_ascii=False).encode("utf-8"), b" ")
    bin_chunk = _pad(binary, b"\0")
    total = 12 + 8 + len(json_bytes) + 8 + len(bin_chunk)
    return (struct.pack("<4sII", b"glTF", 2, total)
            + struct.pack("<I4s", len(json_bytes), b"JSON") + json_bytes
            + struct.pack("<I4s", len(bin_chunk), b"BIN\0") + bin_chunk)
