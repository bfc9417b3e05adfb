// Files made to take a reader's time or memory: each ends with an error or
// at the bound on the mesh a file may make.

#include <gtest/gtest.h>

#include "cv/mesh/formats.hpp"
#include "helpers.hpp"

namespace cv::mesh::formats {
namespace {

using test::Bytes;

TEST(ReaderLimits, ElementLimitPerInputByte) {
    const std::pair<std::size_t, std::size_t> cases[] = {
        {0, 1'000'000},        {15'625, 1'000'000},     {20'000, 1'280'000},
        {156'250, 10'000'000}, {1'000'000, 10'000'000}, {SIZE_MAX, 10'000'000},
    };
    for (const auto &[bytes, n] : cases)
        EXPECT_EQ(element_limit(bytes), n) << bytes;
}

TEST(ReaderLimits, PlyCountsPastTheBody) {
    const std::string ascii = "ply\nformat ascii 1.0\n";
    const std::string little = "ply\nformat binary_little_endian 1.0\n";
    struct Case {
        const char *name;
        std::string file, error;
    };
    const Case cases[] = {
        {"property-less vertices, 2^64 - 1 of them",
         ascii + "element vertex 18446744073709551615\nend_header\n" + std::string(900, ' '),
         "PLY: a bad element count"},
        {"property-less element past the body",
         little + "element vertex 3\nelement nothing 100\nend_header\n" + std::string(99, '\0'),
         "PLY: a bad element count"},
        {"binary vertices past the body",
         little + "element vertex 1000000000000\nproperty float x\nend_header\n" +
             std::string(400, '\0'),
         "PLY: the file ends too soon"},
        {"ASCII vertices past the body",
         ascii + "element vertex 300\nproperty float x\nproperty float y\nend_header\n" +
             std::string(1000, '1'),
         "PLY: the file ends too soon"},
        {"a list longer than the body",
         little + "element face 1\nproperty list uint int vertex_index\nend_header\n" +
             Bytes().le32(4'000'000'000u).s + std::string(64, '\0'),
         "PLY: the file ends too soon"},
    };
    for (const Case &c : cases) {
        auto m = read_ply(c.file);
        ASSERT_FALSE(m.ok()) << c.name;
        EXPECT_EQ(m.error(), c.error) << c.name;
    }
    // Within the body's length a property-less vertex is a point at the origin.
    auto m = read_ply(ascii + "element vertex 5\nend_header\n" + std::string(10, ' '));
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->points, std::vector<Point>(5, Point{0, 0, 0}));
}

std::string nested_3ds(int levels) {
    Bytes points;
    points.le16(1).lef(1).lef(2).lef(3);
    const std::string inner = test::chunk_3ds(0x4110, points.s);
    // The headers from the outside in, each counting all inside it.
    Bytes b;
    for (int i = 0; i < levels; ++i)
        b.le16(0x4D4D).le32(static_cast<std::uint32_t>(6 * (levels - i) + inner.size()));
    return b.raw(inner).s;
}

TEST(ReaderLimits, ThreeDsNesting) {
    // The point list's chunk lies in the content of the innermost level.
    auto deep = read_3ds(nested_3ds(64));
    ASSERT_TRUE(deep.ok()) << deep.error();
    EXPECT_EQ(deep->points.size(), 1u);
    for (int levels : {65, 20'000}) {
        auto m = read_3ds(nested_3ds(levels));
        ASSERT_FALSE(m.ok()) << levels;
        EXPECT_EQ(m.error(), "3DS: chunks nested too deep");
    }
}

// A glTF of `nodes` over one mesh of one triangle (points in a data URI).
std::string gltf(const std::string &nodes, const std::string &roots = "[0]") {
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":)" + roots +
           R"(}],"nodes":)" + nodes +
           R"(,"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
           R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
           R"("buffers":[{"byteLength":36,"uri":"data:;base64,AAAAAAAAAAAAAAAAAAAgQQAAAAAAAAAAAAAAAAAAIEEAAAAA"}]})";
}

// Node i has two children, both node i + 1; the last has the mesh when asked.
std::string doubling(int levels, bool mesh) {
    std::string nodes = "[";
    for (int i = 0; i < levels; ++i)
        nodes += R"({"children":[)" + std::to_string(i + 1) + "," + std::to_string(i + 1) + "]},";
    return nodes + (mesh ? R"({"mesh":0}])" : "{}]");
}

TEST(ReaderLimits, GltfNodeGraphs) {
    struct Case {
        const char *name;
        std::string file, error;
    };
    const Case cases[] = {
        {"a node its own child", gltf(R"([{"mesh":0,"children":[0]}])"),
         "glTF: node 0 is its own descendant"},
        {"a cycle of three",
         gltf(R"([{"children":[1]},{"children":[2]},{"mesh":0,"children":[1]}])"),
         "glTF: node 1 is its own descendant"},
        {"a cycle off the first root",
         gltf(R"([{"mesh":0},{"children":[2]},{"children":[1]}])", "[0,1]"),
         "glTF: node 1 is its own descendant"},
        {"paths doubling without a mesh", gltf(doubling(40, false)),
         "glTF: the scene reaches more than 1000000 nodes"},
        {"paths doubling onto a mesh", gltf(doubling(40, true)), "glTF: more than 1000000 points"},
    };
    for (const Case &c : cases) {
        auto m = read_gltf(c.file, std::nullopt);
        ASSERT_FALSE(m.ok()) << c.name;
        EXPECT_EQ(m.error(), c.error) << c.name;
    }
    // A node reached twice, without a cycle, is read twice.
    auto twice = read_gltf(gltf(doubling(3, true)), std::nullopt);
    ASSERT_TRUE(twice.ok()) << twice.error();
    EXPECT_EQ(twice->triangles.size(), 8u);
}

std::string self_components(int copies, bool mesh) {
    std::string components;
    for (int i = 0; i < copies; ++i)
        components += R"(<component objectid="1" transform="1 0 0 0 1 0 0 0 1 0 0 1"/>)";
    const std::string triangle =
        mesh
            ? R"(<mesh><vertices><vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/>)"
              R"(<vertex x="0" y="1" z="0"/></vertices><triangles><triangle v1="0" v2="1" v3="2"/>)"
              R"(</triangles></mesh>)"
            : "";
    return test::three_mf(
        R"(<model unit="millimeter"><resources><object id="1">)" + triangle + "<components>" +
        components +
        R"(</components></object></resources><build><item objectid="1"/></build></model>)");
}

TEST(ReaderLimits, ThreeMfComponents) {
    // Two components naming their own object: every level doubles the
    // copies, 2^17 - 1 in all, within the bound.
    auto two = read_3mf(self_components(2, true));
    ASSERT_TRUE(two.ok()) << two.error();
    EXPECT_EQ(two->mesh.triangles.size(), 131'071u);
    struct Case {
        const char *name;
        std::string file, error;
    };
    const Case cases[] = {
        {"three self-components", self_components(3, true), "3MF: more than 1000000 points"},
        {"ten self-components without a mesh", self_components(10, false),
         "3MF: more than 1000000 objects placed"},
    };
    for (const Case &c : cases) {
        auto r = read_3mf(c.file);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
}

TEST(ReaderLimits, ThreeMfDocumentFarLargerThanItsArchive) {
    // Two million spaces deflate to a few kB: far past a hundred times the
    // archive.
    const std::string model =
        R"(<model unit="millimeter">)" + std::string(2'000'000, ' ') + "</model>";
    const std::string archive = test::three_mf(model);
    ASSERT_LT(archive.size() * 100, model.size());
    auto r = read_3mf(archive);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "3MF: the model document is too large");
    // In an archive padded past a hundredth of the document (with bytes
    // that do not deflate), the same document reads.
    std::string noise(25'000, '\0');
    std::uint32_t x = 12345;
    for (char &c : noise) {
        x = x * 1103515245 + 12345;
        c = static_cast<char>(x >> 24);
    }
    auto padded = read_3mf(test::zip_of({{"noise.bin", noise}, {"3D/3dmodel.model", model}}));
    EXPECT_TRUE(padded.ok()) << padded.error();
}

} // namespace
} // namespace cv::mesh::formats
