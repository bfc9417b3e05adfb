#!/usr/bin/env python3
"""Check the built-in kit models and previews under cv-track-lib/data/kits/models.

    python3 tools/models/check_models.py [--data DIR]

For every kit `model` named by the three built-in kit files:
  - the .glb is a well-formed glTF 2.0 binary: header, JSON chunk, BIN chunk,
    asset version "2.0", buffer views inside the buffer and 4-byte aligned,
    accessors inside their buffer views and aligned, POSITION min/max equal
    to the data, unit normals, triangle indices in range, valid references
    between scenes, nodes, meshes and materials;
  - the nodes named by the kit's `animation` and `lamps` exist, and each
    lamp's node carries a primitive with the lamp's material;
  - the model's extents are the kit's `size_mm`;
  - the .png beside it is a well-formed PNG: signature, IHDR first, chunk
    CRCs, IDAT data that inflates to the picture's size, IEND last.
Files in the models directory that no kit names are errors too.  Prints one
line per problem and exits with 1 when there is any.  Standard library only."""

import argparse
import json
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.normpath(os.path.join(HERE, "..", "..", "cv-track-lib", "data"))
KIT_FILES = ("faller", "db", "maerklin")
BUILTIN_MODEL_COUNT = 52

COMPONENT_SIZE = {5120: 1, 5121: 1, 5122: 2, 5123: 2, 5125: 4, 5126: 4}
COMPONENT_FMT = {5120: "b", 5121: "B", 5122: "h", 5123: "H", 5125: "I", 5126: "f"}
TYPE_COUNT = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT2": 4, "MAT3": 9, "MAT4": 16}
EXTENT_TOLERANCE_MM = 1e-3


class GlbError(Exception):
    pass


def need(cond, msg):
    if not cond:
        raise GlbError(msg)


def read_glb(data):
    """(JSON document, BIN chunk bytes) of a glTF binary, checking its frame."""
    need(len(data) >= 12, f"file of {len(data)} bytes is shorter than the 12-byte header")
    magic, version, length = struct.unpack_from("<4sII", data, 0)
    need(magic == b"glTF", f"magic {magic!r} is not b'glTF'")
    need(version == 2, f"container version {version}, expected 2")
    need(length == len(data), f"header length {length} but file has {len(data)} bytes")
    need(length % 4 == 0, f"file length {length} is not a multiple of 4")
    chunks, pos = [], 12
    while pos < length:
        need(pos + 8 <= length, f"chunk header at byte {pos} runs past the end")
        clen, ctype = struct.unpack_from("<I4s", data, pos)
        need(clen % 4 == 0, f"chunk {ctype!r} length {clen} is not a multiple of 4")
        need(pos + 8 + clen <= length, f"chunk {ctype!r} of {clen} bytes at byte {pos} runs past the end")
        chunks.append((ctype, data[pos + 8:pos + 8 + clen]))
        pos += 8 + clen
    need(chunks and chunks[0][0] == b"JSON", "first chunk is not JSON")
    try:
        doc = json.loads(chunks[0][1].decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as e:
        raise GlbError(f"JSON chunk does not parse: {e}")
    need(isinstance(doc, dict), "JSON chunk is not an object")
    binary = None
    if len(chunks) > 1:
        need(chunks[1][0] == b"BIN\0", f"second chunk is {chunks[1][0]!r}, not BIN")
        binary = chunks[1][1]
    return doc, binary


def index_of(doc, key, i, what):
    items = doc.get(key, [])
    need(isinstance(i, int) and 0 <= i < len(items), f"{what} refers to {key}[{i}] of {len(items)}")
    return items[i]


def accessor_values(doc, binary, i, what):
    """The values of accessor i as a list of tuples, after checking that it
    lies within its buffer view and is aligned."""
    acc = index_of(doc, "accessors", i, what)
    ctype, atype, count = acc.get("componentType"), acc.get("type"), acc.get("count")
    need(ctype in COMPONENT_SIZE, f"accessor {i}: componentType {ctype}")
    need(atype in TYPE_COUNT, f"accessor {i}: type {atype}")
    need(isinstance(count, int) and count >= 1, f"accessor {i}: count {count}")
    view = index_of(doc, "bufferViews", acc.get("bufferView"), f"accessor {i}")
    csize, ncomp = COMPONENT_SIZE[ctype], TYPE_COUNT[atype]
    elem = csize * ncomp
    off = acc.get("byteOffset", 0)
    need(off % csize == 0, f"accessor {i}: byteOffset {off} not a multiple of {csize}")
    need((view.get("byteOffset", 0) + off) % csize == 0, f"accessor {i}: data not aligned to {csize}")
    stride = view.get("byteStride", elem)
    need(stride >= elem, f"accessor {i}: stride {stride} below element size {elem}")
    end = off + stride * (count - 1) + elem
    need(end <= view["byteLength"], f"accessor {i}: ends at byte {end} of a {view['byteLength']}-byte view")
    base = view.get("byteOffset", 0) + off
    fmt = "<" + COMPONENT_FMT[ctype] * ncomp
    return acc, [struct.unpack_from(fmt, binary, base + k * stride) for k in range(count)]


def check_glb(data):
    """(doc, {node name: (world positions at rest, node)}) of a glTF
    binary; the first structural fault raises GlbError."""
    doc, binary = read_glb(data)
    asset = doc.get("asset")
    need(isinstance(asset, dict) and asset.get("version") == "2.0", "asset.version is not \"2.0\"")
    buffers = doc.get("buffers", [])
    need(len(buffers) == 1 and "uri" not in buffers[0], "expected one buffer held in the BIN chunk")
    need(binary is not None, "no BIN chunk")
    blen = buffers[0].get("byteLength")
    need(isinstance(blen, int) and blen <= len(binary) < blen + 4,
         f"buffer byteLength {blen} does not match the BIN chunk of {len(binary)} bytes")
    users = {}
    for i, acc in enumerate(doc.get("accessors", [])):
        users.setdefault(acc.get("bufferView"), []).append(i)
    for i, view in enumerate(doc.get("bufferViews", [])):
        need(view.get("buffer") == 0, f"bufferView {i}: buffer {view.get('buffer')}")
        off, vlen = view.get("byteOffset", 0), view.get("byteLength")
        need(isinstance(vlen, int) and vlen >= 1, f"bufferView {i}: byteLength {vlen}")
        need(off % 4 == 0, f"bufferView {i}: byteOffset {off} is not 4-byte aligned")
        need(off + vlen <= blen, f"bufferView {i}: ends at {off + vlen}, buffer has {blen} bytes")
        stride = view.get("byteStride")
        if stride is not None:
            need(4 <= stride <= 252 and stride % 4 == 0, f"bufferView {i}: byteStride {stride}")
        if view.get("target") == 34962 and len(users.get(i, [])) > 1:
            need(stride is not None, f"bufferView {i}: shared by vertex accessors without byteStride")
    for i, mat in enumerate(doc.get("materials", [])):
        pbr = mat.get("pbrMetallicRoughness", {})
        colour = pbr.get("baseColorFactor", [1, 1, 1, 1])
        need(len(colour) == 4 and all(0 <= c <= 1 for c in colour), f"material {i}: baseColorFactor {colour}")

    mesh_positions = []
    for mi, mesh in enumerate(doc.get("meshes", [])):
        prims = mesh.get("primitives", [])
        need(prims, f"mesh {mi} has no primitives")
        positions = []
        for pi, prim in enumerate(prims):
            what = f"mesh {mi} primitive {pi}"
            need(prim.get("mode", 4) == 4, f"{what}: mode {prim.get('mode')} is not triangles")
            attrs = prim.get("attributes", {})
            need("POSITION" in attrs, f"{what}: no POSITION")
            pacc, pos = accessor_values(doc, binary, attrs["POSITION"], what)
            need(pacc["componentType"] == 5126 and pacc["type"] == "VEC3", f"{what}: POSITION is not float VEC3")
            need(all(math.isfinite(c) for p in pos for c in p), f"{what}: POSITION not finite")
            lo = [min(p[k] for p in pos) for k in range(3)]
            hi = [max(p[k] for p in pos) for k in range(3)]
            need(pacc.get("min") == lo and pacc.get("max") == hi,
                 f"{what}: POSITION min/max {pacc.get('min')} {pacc.get('max')} differ from the data {lo} {hi}")
            if "NORMAL" in attrs:
                nacc, nor = accessor_values(doc, binary, attrs["NORMAL"], what)
                need(nacc["componentType"] == 5126 and nacc["type"] == "VEC3", f"{what}: NORMAL is not float VEC3")
                need(nacc["count"] == pacc["count"], f"{what}: {nacc['count']} normals for {pacc['count']} positions")
                for n in nor:
                    need(abs(math.sqrt(n[0] ** 2 + n[1] ** 2 + n[2] ** 2) - 1) < 1e-3, f"{what}: normal {n} not unit")
            if "indices" in prim:
                iacc, ind = accessor_values(doc, binary, prim["indices"], what)
                need(iacc["componentType"] in (5121, 5123, 5125) and iacc["type"] == "SCALAR",
                     f"{what}: indices are not unsigned scalars")
                view = doc["bufferViews"][iacc["bufferView"]]
                need("byteStride" not in view, f"{what}: index view has a byteStride")
                need(len(ind) % 3 == 0, f"{what}: {len(ind)} indices are no whole triangles")
                top = max(v[0] for v in ind)
                need(top < len(pos), f"{what}: index {top} beyond {len(pos)} vertices")
                for key in ("min", "max"):
                    if key in iacc:
                        want = [min(v[0] for v in ind)] if key == "min" else [top]
                        need(iacc[key] == want, f"{what}: indices {key} {iacc[key]} differ from the data {want}")
            else:
                need(len(pos) % 3 == 0, f"{what}: {len(pos)} vertices are no whole triangles")
            if "material" in prim:
                index_of(doc, "materials", prim["material"], what)
            positions += pos
        mesh_positions.append(positions)

    nodes = doc.get("nodes", [])
    parent = {}
    for i, node in enumerate(nodes):
        if "mesh" in node:
            index_of(doc, "meshes", node["mesh"], f"node {i}")
        for c in node.get("children", []):
            index_of(doc, "nodes", c, f"node {i}")
            need(c not in parent, f"node {c} has two parents")
            need(c != i, f"node {i} is its own child")
            parent[c] = i
        t = node.get("translation", [0, 0, 0])
        need(len(t) == 3 and all(math.isfinite(v) for v in t), f"node {i}: translation {t}")
    scenes = doc.get("scenes", [])
    need(scenes, "no scene")
    index_of(doc, "scenes", doc.get("scene", 0), "scene")
    for s, scene in enumerate(scenes):
        for r in scene.get("nodes", []):
            index_of(doc, "nodes", r, f"scene {s}")
            need(r not in parent, f"scene {s} root node {r} has a parent")

    # World positions at rest, following translations (the kit models use
    # no rotation or scale; a model that does is measured without them).
    world = {}

    def visit(i, offset, depth):
        need(depth < 64, "node hierarchy deeper than 64 (a cycle?)")
        node = nodes[i]
        t = node.get("translation", [0, 0, 0])
        here = [offset[k] + t[k] for k in range(3)]
        name = node.get("name", f"#{i}")
        pts = []
        if "mesh" in node:
            pts = [[p[k] + here[k] for k in range(3)] for p in mesh_positions[node["mesh"]]]
        world[name] = (pts, node)
        for c in node.get("children", []):
            visit(c, here, depth + 1)

    for r in scenes[doc.get("scene", 0)].get("nodes", []):
        visit(r, [0.0, 0.0, 0.0], 0)
    return doc, world


def check_kit_model(kit, doc, world):
    problems = []
    names = set(world)
    for a in kit.get("animation", []):
        if a["node"] not in names:
            problems.append(f"animation node {a['node']!r} is not in the model")
    mats = [m.get("name") for m in doc.get("materials", [])]
    for lamp in kit.get("lamps", []):
        if lamp["node"] not in names:
            problems.append(f"lamp node {lamp['node']!r} is not in the model")
            continue
        node = world[lamp["node"]][1]
        used = []
        if "mesh" in node:
            used = [mats[p["material"]] for p in doc["meshes"][node["mesh"]]["primitives"] if "material" in p]
        if lamp["material"] not in used:
            problems.append(f"lamp node {lamp['node']!r} has no primitive with material {lamp['material']!r}")
    pts = [p for ps, _ in world.values() for p in ps]
    if pts:
        L, W, H = kit["size_mm"]
        lo = [min(p[k] for p in pts) for k in range(3)]
        hi = [max(p[k] for p in pts) for k in range(3)]
        # glTF frame: x along the length, y up, z across (kit y = -z).
        want_lo, want_hi = [-L / 2, 0.0, -W / 2], [L / 2, H, W / 2]
        if any(abs(a - b) > EXTENT_TOLERANCE_MM for a, b in zip(lo + hi, want_lo + want_hi)):
            problems.append(f"extents {[round(v, 3) for v in lo]} .. {[round(v, 3) for v in hi]} "
                            f"are not the kit's size {kit['size_mm']}")
    return problems


def check_png(data):
    """Raises GlbError at the first fault of a PNG file."""
    need(data[:8] == b"\x89PNG\r\n\x1a\n", "PNG signature missing")
    pos, chunks = 8, []
    while pos < len(data):
        need(pos + 12 <= len(data), f"chunk at byte {pos} runs past the end")
        (clen,) = struct.unpack_from(">I", data, pos)
        kind = data[pos + 4:pos + 8]
        need(clen < 2 ** 31 and pos + 12 + clen <= len(data), f"chunk {kind!r} of {clen} bytes runs past the end")
        body = data[pos + 8:pos + 8 + clen]
        (crc,) = struct.unpack_from(">I", data, pos + 8 + clen)
        need(zlib.crc32(kind + body) & 0xFFFFFFFF == crc, f"chunk {kind!r} at byte {pos}: CRC mismatch")
        chunks.append((kind, body))
        pos += 12 + clen
    need(chunks and chunks[0][0] == b"IHDR" and len(chunks[0][1]) == 13, "IHDR is not the first chunk")
    w, h, depth, ctype, comp, filt, inter = struct.unpack(">IIBBBBB", chunks[0][1])
    need(0 < w <= 4096 and 0 < h <= 4096, f"picture size {w} x {h}")
    allowed = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}
    need(ctype in allowed and depth in allowed[ctype], f"colour type {ctype} with bit depth {depth}")
    need(comp == 0 and filt == 0 and inter in (0, 1), "unknown compression, filter or interlace method")
    need(chunks[-1][0] == b"IEND" and not chunks[-1][1], "IEND is not the last chunk")
    kinds = [k for k, _ in chunks]
    first = kinds.index(b"IDAT") if b"IDAT" in kinds else -1
    need(first > 0, "no IDAT chunk")
    last = len(kinds) - 1 - kinds[::-1].index(b"IDAT")
    need(all(k == b"IDAT" for k in kinds[first:last + 1]), "IDAT chunks are not consecutive")
    need(ctype != 3 or b"PLTE" in kinds[:first], "palette picture without PLTE")
    try:
        raw = zlib.decompress(b"".join(b for k, b in chunks if k == b"IDAT"))
    except zlib.error as e:
        raise GlbError(f"IDAT does not inflate: {e}")
    if inter == 0:
        channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
        row = (w * channels * depth + 7) // 8
        need(len(raw) == h * (row + 1), f"image data {len(raw)} bytes, expected {h * (row + 1)}")
        need(all(raw[y * (row + 1)] <= 4 for y in range(h)), "unknown row filter")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--data", default=DATA, help="cv-track-lib/data directory")
    args = ap.parse_args()
    models_dir = os.path.join(args.data, "kits", "models")
    errors, named = [], {}
    for f in KIT_FILES:
        with open(os.path.join(args.data, "kits", f + ".json"), encoding="utf-8") as fh:
            for kit in json.load(fh)["kits"]:
                model = kit.get("model")
                if model is None:
                    continue
                if not isinstance(model, str) or ".." in model or model.startswith("/") \
                        or "\\" in model or not model.endswith(".glb"):
                    errors.append(f"{f}.json kit {kit['part_no']}: unsafe model name {model!r}")
                    continue
                named[model[:-4]] = kit
    if len(named) != BUILTIN_MODEL_COUNT:
        errors.append(f"the kit files name {len(named)} built-in models, expected {BUILTIN_MODEL_COUNT}")

    sizes = []
    for stem, kit in named.items():
        for ext in (".glb", ".png"):
            path = os.path.join(models_dir, stem + ext)
            try:
                with open(path, "rb") as fh:
                    data = fh.read()
            except OSError as e:
                errors.append(f"{stem}{ext}: {e.strerror}")
                continue
            sizes.append(len(data))
            try:
                if ext == ".glb":
                    doc, world = check_glb(data)
                    errors += [f"{stem}.glb: {p}" for p in check_kit_model(kit, doc, world)]
                else:
                    check_png(data)
            except GlbError as e:
                errors.append(f"{stem}{ext}: {e}")
            except (struct.error, KeyError, TypeError, IndexError) as e:
                errors.append(f"{stem}{ext}: malformed ({type(e).__name__}: {e})")

    if os.path.isdir(models_dir):
        for root, _, files in os.walk(models_dir):
            for name in sorted(files):
                rel = os.path.relpath(os.path.join(root, name), models_dir).replace(os.sep, "/")
                stem, ext = os.path.splitext(rel)
                if ext not in (".glb", ".png") or stem not in named:
                    errors.append(f"{rel}: no kit names this file")

    for e in errors:
        print("error:", e)
    print(f"{len(named)} models checked, {len(sizes)} files, {sum(sizes)} bytes, "
          f"largest {max(sizes) if sizes else 0} bytes; {len(errors)} problems")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
