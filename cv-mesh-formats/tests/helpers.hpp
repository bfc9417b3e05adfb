/*
 * Produces complete model files as in-memory strings, so a test can hand them to a parser directly
 * or save them with write_file. The text formats are string literals with the caller's values
 * spliced in, while the LWO and 3DS builders append numbers through Bytes and wrap the result in
 * length-prefixed chunks. 3MF text goes through zip_of, which has libzip write a real archive to a
 * temporary folder and reads it back. Caller text is inserted without escaping or checking, so
 * malformed input gives a malformed file.
 */
#pragma once
// Building model files in tests: binary numbers in either byte order, a
// temporary folder, ZIP archives through libzip, and a small file of each
// format written from its public definition.

#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "cv/testing/temp_dir.hpp"

namespace cv::mesh::test {

namespace fs = std::filesystem;

// Bytes appended one number at a time.
struct Bytes {
    std::string s;
    // Embedded NUL bytes survive when a std::string is passed; a plain literal ends at its first
    // NUL. Like the other appenders it returns the same object, so chained calls append from left
    // to right.
    Bytes &raw(std::string_view v) {
        s += v;
        return *this;
    }
    // Keeps the low eight bits, so 0x1FF is stored as 0xFF.
    Bytes &u8(unsigned v) {
        s += static_cast<char>(v);
        return *this;
    }
    // 0x1234 becomes 34 12; bits above the sixteenth are dropped by the masks.
    Bytes &le16(unsigned v) { return u8(v & 0xFF).u8(v >> 8 & 0xFF); }
    // Low half first: 0x12345678 becomes 78 56 34 12.
    Bytes &le32(std::uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    Bytes &be16(unsigned v) { return u8(v >> 8 & 0xFF).u8(v & 0xFF); }
    Bytes &be32(std::uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    // Writes the bit pattern of the float, not its numeric conversion: 10.0f is 0x41200000 and
    // comes out as 00 00 20 41, or as 41 20 00 00 from bef.
    Bytes &lef(float f) { return le32(std::bit_cast<std::uint32_t>(f)); }
    Bytes &bef(float f) { return be32(std::bit_cast<std::uint32_t>(f)); }
    Bytes &led(double d) {
        auto u = std::bit_cast<std::uint64_t>(d);
        return le32(static_cast<std::uint32_t>(u)).le32(static_cast<std::uint32_t>(u >> 32));
    }
    std::size_t size() const { return s.size(); }
};

using cv::test::TempDir;

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves just this function, so the
// calling test goes on unless it checks for a fatal failure itself.
inline void write_file(const fs::path &p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << p;
}

// A file that can't be opened gives an empty string, the same result as an empty file.
inline std::string read_file(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A ZIP archive of these entries in this order, deflated, made by libzip.
inline std::string zip_of(const std::vector<std::pair<std::string, std::string>> &entries) {
    TempDir dir;
    fs::path path = dir / "a.zip";
    int err = 0;
    zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // EXPECT is used since ASSERT can't return from a function with a value; the explicit check
    // below then stops with an empty string.
    EXPECT_NE(z, nullptr) << err;
    if (!z)
        return {};
    // Bound by reference on purpose: with the last argument 0, libzip neither copies nor frees the
    // buffer and reads it as late as zip_close, so data must point into entries and not into a
    // loop-local copy.
    for (const auto &[name, data] : entries) {
        zip_source_t *src = zip_source_buffer(z, data.data(), data.size(), 0);
        EXPECT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0) << zip_strerror(z);
    }
    // The archive is written out here, so reading the file has to come after this call.
    EXPECT_EQ(zip_close(z), 0);
    return read_file(path);
}

// A 3MF archive holding one model document.
inline std::string three_mf(const std::string &model,
                            const std::string &entry = "3D/3dmodel.model") {
    return zip_of({{"[Content_Types].xml", R"(<?xml version="1.0"?><Types/>)"}, {entry, model}});
}

// The triangle (0, 0, 0), (10, 0, 0), (0, 10, 0) in each format, for the
// loader's table. Each file lists three points and one face.
inline std::string tiny_stl() {
    return "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 10 0 0\nvertex 0 10 0\n"
           "endloop\nendfacet\nendsolid t\n";
}
inline std::string tiny_obj() {
    // OBJ indices count from 1, unlike the zero-based ones in the other formats here.
    return "v 0 0 0\nv 10 0 0\nv 0 10 0\nf 1 2 3\n";
}
inline std::string tiny_ply() {
    return "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty "
           "float z\n"
           "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n10 0 0\n0 "
           "10 0\n3 0 1 2\n";
}
// The unit changes the physical size, not the coordinates: with "inch" the side of 10 means 254
// mm.
inline std::string tiny_3mf(const std::string &unit = "millimeter") {
    return three_mf(R"(<?xml version="1.0" encoding="UTF-8"?>
<model unit=")" + unit +
                    R"(" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">
 <resources><object id="1" type="model"><mesh>
  <vertices><vertex x="0" y="0" z="0"/><vertex x="10" y="0" z="0"/><vertex x="0" y="10" z="0"/></vertices>
  <triangles><triangle v1="0" v2="1" v3="2"/></triangles>
 </mesh></object></resources>
 <build><item objectid="1"/></build>
</model>)");
}
// glTF JSON with its buffer as a data URI of `media` (the three points as
// floats, no indices).
inline std::string tiny_gltf(const std::string &media = "application/octet-stream;base64") {
    // Three points, 36 bytes: (0,0,0) (10,0,0) (0,10,0) as little-endian floats.
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],)"
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
           R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("buffers":[{"byteLength":36,"uri":"data:)" +
           media + R"(,AAAAAAAAAAAAAAAAAAAgQQAAAAAAAAAAAAAAAAAAIEEAAAAA"}]})";
}
inline std::string tiny_lwo() {
    // The chunk bodies are built first because each length is written ahead of its content: 9
    // floats make 36 bytes for PNTS, and POLS takes 4 + 2 + 3 * 2 = 12. Both are even, so no IFF
    // pad byte is needed.
    Bytes pnts, pols, b;
    for (float v : {0.f, 0.f, 0.f, 10.f, 0.f, 0.f, 0.f, 10.f, 0.f})
        pnts.bef(v);
    pols.raw("FACE").be16(3).be16(0).be16(1).be16(2);
    b.raw("FORM").be32(0).raw("LWO2");
    b.raw("PNTS").be32(static_cast<std::uint32_t>(pnts.size())).raw(pnts.s);
    b.raw("POLS").be32(static_cast<std::uint32_t>(pols.size())).raw(pols.s);
    return b.s;
}
// A 3DS chunk: id, length including the 6 header bytes, content.
inline std::string chunk_3ds(unsigned id, const std::string &content) {
    // Children passed as content already carry their own headers, so nesting calls gives correct
    // lengths at each level. The 38 bytes of points in tiny_3ds become a chunk of length 44.
    return Bytes().le16(id).le32(static_cast<std::uint32_t>(6 + content.size())).raw(content).s;
}
inline std::string tiny_3ds() {
    Bytes points, faces;
    points.le16(3);
    for (float v : {0.f, 0.f, 0.f, 10.f, 0.f, 0.f, 0.f, 10.f, 0.f})
        points.lef(v);
    // One face, its three point indices, then a flags word of 0.
    faces.le16(1).le16(0).le16(1).le16(2).le16(0);
    std::string mesh = chunk_3ds(0x4100, chunk_3ds(0x4110, points.s) + chunk_3ds(0x4120, faces.s));
    // The explicit length 4 keeps the terminating NUL of the object name, which a reader needs to
    // find where the mesh chunk starts.
    return chunk_3ds(0x4D4D, chunk_3ds(0x3D3D, chunk_3ds(0x4000, std::string("tri\0", 4) + mesh)));
}

// ASCII FBX 7.4 with one mesh of `vertices` (x y z ...) and one polygon
// list in FBX's form (the last index of each polygon written as -(i + 1)),
// with "UnitScaleFactor" when given.
inline std::string ascii_fbx(const std::string &vertices, const std::string &polygons,
                             const std::string &unit_scale) {
    std::string unit =
        unit_scale.empty()
            ? ""
            : "\t\tP: \"UnitScaleFactor\", \"double\", \"Number\", \"\"," + unit_scale + "\n";
    // Counts numbers by their commas: "0,1,-3" has two, so three values. An empty list would count
    // as 1, and a trailing comma as one more.
    std::size_t nv = std::count(vertices.begin(), vertices.end(), ',') + 1;
    std::size_t np = std::count(polygons.begin(), polygons.end(), ',') + 1;
    // The connections tie the mesh together by id: geometry 100 belongs to model 200, which hangs
    // from the root, 0. Changing an id means changing it in both places.
    return "; FBX 7.4.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "GlobalSettings:  {\n\tVersion: 1000\n\tProperties70:  {\n"
           "\t\tP: \"UpAxis\", \"int\", \"Integer\", \"\",1\n" +
           unit +
           "\t}\n}\n"
           "Objects:  {\n"
           "\tGeometry: 100, \"Geometry::tri\", \"Mesh\" {\n"
           "\t\tVertices: *" +
           std::to_string(nv) + " {\n\t\t\ta: " + vertices +
           "\n\t\t}\n"
           "\t\tPolygonVertexIndex: *" +
           std::to_string(np) + " {\n\t\t\ta: " + polygons +
           "\n\t\t}\n"
           "\t\tGeometryVersion: 124\n"
           "\t}\n"
           "\tModel: 200, \"Model::tri\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
           "}\n"
           "Connections:  {\n\tC: \"OO\",100,200\n\tC: \"OO\",200,0\n}\n";
}

// COLLADA 1.4 with the given unit and meshes, each a list of points
// "x y z ..." and its triangles "i j k ...".
inline std::string collada(const std::string &meter,
                           const std::vector<std::pair<std::string, std::string>> &meshes) {
    std::string geometries, nodes;
    for (std::size_t k = 0; k < meshes.size(); ++k) {
        const auto &[points, triangles] = meshes[k];
        std::string id = "g" + std::to_string(k);
        // Values are counted by spaces, so they must be separated by single spaces with none at
        // the ends. "0 0 0 10 0 0 0 10 0" has 8, giving 9 floats and an accessor count of 3.
        std::size_t nf = std::count(points.begin(), points.end(), ' ') + 1;
        std::size_t nt = (std::count(triangles.begin(), triangles.end(), ' ') + 1) / 3;
        // Ids derive from the mesh's position, which keeps them distinct even for identical
        // meshes. References run from triangles to g0v, then g0p, then the array g0a.
        geometries +=
            "<geometry id=\"" + id +
            "\"><mesh>"
            "<source id=\"" +
            id + "p\"><float_array id=\"" + id + "a\" count=\"" + std::to_string(nf) + "\">" +
            points + "</float_array><technique_common><accessor source=\"#" + id + "a\" count=\"" +
            std::to_string(nf / 3) +
            "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
            "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
            "<vertices id=\"" +
            id + "v\"><input semantic=\"POSITION\" source=\"#" + id +
            "p\"/></vertices>"
            "<triangles count=\"" +
            std::to_string(nt) + "\"><input semantic=\"VERTEX\" source=\"#" + id +
            "v\" offset=\"0\"/><p>" + triangles + "</p></triangles></mesh></geometry>";
        nodes += "<node id=\"n" + std::to_string(k) + "\"><instance_geometry url=\"#" + id +
                 "\"/></node>";
    }
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit name="u" meter=")" +
           meter + R"("/><up_axis>Y_UP</up_axis></asset>
<library_geometries>)" +
           geometries + R"(</library_geometries>
<library_visual_scenes><visual_scene id="s">)" +
           nodes + R"(</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
}

} // namespace cv::mesh::test
