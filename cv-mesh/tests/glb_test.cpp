// The GLB writer: the container, the document text, the buffer, and
// tinygltf reading what it wrote.

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include "cv/json/parse.hpp"
#include "cv/mesh/glb.hpp"

namespace cv::mesh::glb {
namespace {

// Copies the four bytes out with memcpy because `at` need not be aligned for a 32-bit read. The
// bytes are taken in the machine's own order, so the expected values hold on a little-endian
// machine, the order GLB uses. The caller keeps `at + 4` within the string.
std::uint32_t u32(const std::string &b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
float f32(const std::string &b, std::size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// The parts of a written file, its container checked on the way.
struct Parts {
    std::string json; // without its padding
    std::string bin;
};

// Walks the container by offsets: a 12-byte header, the JSON chunk's length and type at 12 and 16,
// its text at 20, then the second chunk's length at 20 + j, type at 24 + j and bytes at 28 + j.
// The checks are EXPECT, as gtest's ASSERT macros cannot be used in a function that returns a
// value.
Parts split(const std::string &glb) {
    // 28 is the header plus two 8-byte chunk headers, the size with both chunks empty.
    EXPECT_GE(glb.size(), 28u);
    EXPECT_EQ(glb.substr(0, 4), "glTF");
    EXPECT_EQ(u32(glb, 4), 2u);
    EXPECT_EQ(u32(glb, 8), glb.size());
    std::uint32_t j = u32(glb, 12);
    EXPECT_EQ(j % 4, 0u);
    // The chunk type is the four letters "JSON" read as a little-endian number; the one below is
    // "BIN" and a zero byte.
    EXPECT_EQ(u32(glb, 16), 0x4E4F534Au);
    std::string json = glb.substr(20, j);
    std::uint32_t b = u32(glb, 20 + j);
    EXPECT_EQ(b % 4, 0u);
    EXPECT_EQ(u32(glb, 24 + j), 0x004E4942u);
    // The two chunks must fill the file exactly, with nothing after the second.
    EXPECT_EQ(28 + j + b, glb.size());
    // The spaces that pad the chunk to a multiple of 4 go, so that callers can compare the text
    // exactly. The document ends in a brace, so no content is lost.
    while (!json.empty() && json.back() == ' ')
        json.pop_back();
    return {json, glb.substr(28 + j, b)};
}

std::string written(const Mesh &m, const Colour &c = kPlaceholderGrey) {
    auto glb = write_glb(m, c);
    EXPECT_TRUE(glb.ok()) << glb.error();
    return glb.ok() ? *glb : std::string();
}

// The input is in millimetres with z up, the file in metres with y up: (x, y, z) becomes (x, z,
// -y) / 1000, so (0, 1000, 0) is written as (0, 0, -1). Three corners of 12 bytes make 36 bytes of
// positions, followed by 36 of normals.
TEST(GlbWriter, OneTriangleDocumentAndBuffer) {
    const Mesh m{{{0, 1000, 0}, {1000, 1000, 0}, {0, 2000, 0}}, {{0, 1, 2}}};
    Parts p = split(written(m));
    // Comparing the whole text also pins the key order and the way numbers are printed, such as
    // 1.0 rather than 1.
    EXPECT_EQ(
        p.json,
        R"({"accessors":[{"bufferView":0,"componentType":5126,"count":3,"max":[1.0,0.0,-1.0],)"
        R"("min":[0.0,0.0,-2.0],"type":"VEC3"},{"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"}],)"
        R"("asset":{"generator":"Corvane","version":"2.0"},"bufferViews":[{"buffer":0,"byteLength":36,)"
        R"("byteOffset":0,"target":34962},{"buffer":0,"byteLength":36,"byteOffset":36,"target":34962}],)"
        R"("buffers":[{"byteLength":72}],"materials":[{"name":"model","pbrMetallicRoughness":)"
        R"({"baseColorFactor":[0.62,0.64,0.68,1.0],"metallicFactor":0.0,"roughnessFactor":0.8}}],)"
        R"("meshes":[{"primitives":[{"attributes":{"NORMAL":1,"POSITION":0},"material":0}]}],)"
        R"("nodes":[{"mesh":0,"name":"model"}],"scene":0,"scenes":[{"nodes":[0]}]})");
    // Stops here on a short buffer, since the reads below go up to byte 72.
    ASSERT_EQ(p.bin.size(), 72u);
    const float positions[9] = {0, 0, -1, 1, 0, -1, 0, 0, -2};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(f32(p.bin, 4 * k), positions[k]) << k;
    // The triangle lies flat and runs counter-clockwise seen from above, so its normal is up: z in
    // the mesh, y in the file, the middle one of every three floats.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(f32(p.bin, 36 + 4 * k), k % 3 == 1 ? 1.0f : 0.0f) << k;
}

TEST(GlbWriter, DegenerateTrianglesAreLeftOut) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // One point three times, a line along x, a corner that is not a number.
    Mesh m{{{1, 1, 1}, {0, 0, 0}, {5, 0, 0}, {9, 0, 0}, {0, 5, 0}, {nan, 0, 0}, {0, 0, 5}},
           {{0, 0, 0}, {1, 2, 3}, {1, 4, 5}}};
    // With nothing left there is no file: glTF has no accessor of nothing.
    auto none = glb::write_glb(m, glb::kPlaceholderGrey);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "GLB: no triangles left once the 3 without area are dropped");
    auto empty = glb::write_glb(Mesh{}, glb::kPlaceholderGrey);
    ASSERT_FALSE(empty.ok());
    // A mesh that had no triangles to begin with gets the text without the count of dropped ones.
    EXPECT_EQ(empty.error(), "GLB: no triangles left");
    // One real triangle among them is all the file holds.
    m.triangles.push_back({1, 2, 6});
    // Points 1, 2 and 6 span 5 mm along x and z. As 32-bit floats, 0.005 m widens to
    // 0.004999999888241291, and negating y = 0 gives the -0.0 in both bounds.
    Parts p = split(written(m));
    EXPECT_NE(p.json.find(R"("count":3,"max":[0.004999999888241291,0.004999999888241291,-0.0],)"
                          R"("min":[0.0,0.0,-0.0])"),
              std::string::npos)
        << p.json;
    EXPECT_EQ(p.bin.size(), 72u);
}

TEST(GlbWriter, ContainerLengthsForManyMeshes) {
    struct Case {
        const char *name;
        Mesh mesh;
    };
    const Case cases[] = {
        {"box", Mesh::prism(40, 20, 10, false)},
        {"round", Mesh::prism(40, 40, 120, true)},
        {"thin", Mesh::prism(0.001, 3, 7, false)},
    };
    for (const Case &c : cases) {
        // The checks sit inside the helpers, so a failure there would not say which mesh it was
        // about without this trace.
        SCOPED_TRACE(c.name);
        split(written(c.mesh));
    }
}

TEST(GlbWriter, PlaceholderBoxAndColours) {
    Parts box = split(written(Mesh::prism(40, 20, 10, false)));
    // The box has 16 triangles, so 48 corners, each with 12 bytes of position and 12 of normal: 48
    // * 24 = 1152.
    EXPECT_NE(box.json.find(R"("count":48,)"), std::string::npos);
    EXPECT_NE(box.json.find(R"("buffers":[{"byteLength":1152}])"), std::string::npos);
    EXPECT_NE(box.json.find(R"("baseColorFactor":[0.62,0.64,0.68,1.0])"), std::string::npos);
    // 0.1 as a 32-bit float, widened: the bounds of a 200 mm wide box.
    Parts wide = split(written(Mesh::prism(200, 20, 10, false)));
    EXPECT_NE(wide.json.find(R"("max":[0.10000000149011612,)"), std::string::npos) << wide.json;
    // A colour component that is not a number comes out as null, as JSON has no NaN; the fourth
    // component, 1.0, is added by the writer.
    Parts odd = split(written(Mesh::prism(1, 1, 1, false), {0.5, std::nan(""), 1}));
    EXPECT_NE(odd.json.find(R"("baseColorFactor":[0.5,null,1.0,1.0])"), std::string::npos)
        << odd.json;
}

TEST(GlbWriter, PointOrderDoesNotMatter) {
    const Mesh a{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {0, 0, 10}}, {{0, 1, 2}, {0, 3, 1}}};
    // The points of `a` in reverse, each index i turned into 3 - i. Every triangle keeps its
    // corners and their order, so the files must match byte for byte.
    const Mesh b{{{0, 0, 10}, {0, 10, 0}, {10, 0, 0}, {0, 0, 0}}, {{3, 2, 1}, {3, 0, 2}}};
    EXPECT_EQ(written(a), written(b));
}

TEST(GlbWriter, TriangleCornersInMetresYUp) {
    const Mesh m{{{1000, 2000, 3000}, {100, 0, 0}, {0, 0, -1}}, {}};
    auto c = triangle_corners({0, 1, 2}, m);
    const std::array<float, 9> want{1, 3, -2, 0.1f, 0, -0.0f, 0, -0.001f, -0.0f};
    // Float equality treats 0 and -0 as equal, so the signs of the zeros are not checked here.
    EXPECT_EQ(c, want);
}

TEST(GlbWriter, LengthPastWhatTheContainerHolds) {
    // Five bytes of JSON are padded to 8.
    EXPECT_EQ(container_length(5, 0), 12u + 8 + 8 + 8);
    EXPECT_EQ(container_length(1000, 72), 12u + 8 + 1000 + 8 + 72);
    const std::size_t max = std::numeric_limits<std::uint32_t>::max();
    // 1000 + (max - 1000) alone just fits in 32 bits; the 28 bytes of headers push it over. With
    // max - 1100 below there is room for them.
    EXPECT_FALSE(container_length(1000, max - 1000));
    EXPECT_FALSE(container_length(0, max));
    EXPECT_FALSE(container_length(max + 1, 0));
    EXPECT_TRUE(container_length(1000, max - 1100));
}

// tinygltf, an independent reader, takes the file and finds the corners.
TEST(GlbWriter, TinygltfReadsTheFile) {
    const Mesh m = Mesh::prism(40, 40, 120, true);
    const std::string glb = written(m);
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string err, warn;
    ASSERT_TRUE(loader.LoadBinaryFromMemory(&model, &err, &warn,
                                            reinterpret_cast<const unsigned char *>(glb.data()),
                                            static_cast<unsigned>(glb.size())))
        << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(warn, "");
    ASSERT_EQ(model.meshes.size(), 1u);
    const tinygltf::Primitive &prim = model.meshes[0].primitives[0];
    EXPECT_EQ(prim.mode, TINYGLTF_MODE_TRIANGLES);
    const tinygltf::Accessor &pos =
        model.accessors[static_cast<std::size_t>(prim.attributes.at("POSITION"))];
    // Corners are not shared between triangles, and none of the prism's triangles is dropped. The
    // copies below rely on this count to stay inside the buffer.
    ASSERT_EQ(pos.count, 3 * m.triangles.size());
    const tinygltf::BufferView &view = model.bufferViews[static_cast<std::size_t>(pos.bufferView)];
    const unsigned char *data = model.buffers[0].data.data() + view.byteOffset;
    // There are four triangles to each side of the prism, and 37 leaves a remainder of 1 when
    // divided by 4, so the samples cover both side triangles, the top and the bottom.
    for (std::size_t t = 0; t < m.triangles.size(); t += 37) {
        auto want = triangle_corners(m.triangles[t], m);
        float got[9];
        std::memcpy(got, data + 36 * t, 36);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(got[k], want[k]) << t;
    }
    EXPECT_NEAR(pos.maxValues[1], 0.12, 1e-7);
    EXPECT_EQ(model.materials[0].pbrMetallicRoughness.baseColorFactor,
              (std::vector<double>{0.62, 0.64, 0.68, 1.0}));
}

} // namespace
} // namespace cv::mesh::glb
