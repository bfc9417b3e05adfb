// FBX and COLLADA through Assimp, from files the tests write, and the scan
// that keeps from Assimp what would overflow its stack or its memory.

#include <cstring>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "cv/mesh/formats.hpp"
#include "helpers.hpp"

namespace cv::mesh::formats {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string kTriangle = "0,0,0,10,0,0,0,10,0";

TEST(AssimpReader, FbxUnitScaleFactor) {
    TempDir dir;
    struct Case {
        const char *name, *unit;
        double to_mm;
    };
    const Case cases[] = {
        {"cm.fbx", "1", 10},        {"m.fbx", "100", 1000},     {"none.fbx", "", 10},
        {"MODEL.FBX", "100", 1000}, {"inch.fbx", "2.54", 25.4},
    };
    for (const Case &c : cases) {
        test::write_file(dir / c.name, test::ascii_fbx(kTriangle, "0,1,-3", c.unit));
        auto r = read_with_assimp(dir / c.name);
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
        EXPECT_NEAR(r->to_mm, c.to_mm, 1e-5) << c.name;
        ASSERT_EQ(r->mesh.triangles.size(), 1u) << c.name;
        // The vertices are the file's own numbers, not scaled by the unit.
        Point size = r->mesh.size();
        EXPECT_NEAR(std::max({size[0], size[1], size[2]}), 10, 1e-5) << c.name;
    }
}

TEST(AssimpReader, FbxPolygonsAreFanned) {
    TempDir dir;
    // A square and a triangle: three triangles over five points.
    test::write_file(dir / "q.fbx",
                     test::ascii_fbx("0,0,0,10,0,0,10,10,0,0,10,0,5,5,5", "0,1,2,-4,0,1,-5", "1"));
    auto r = read_with_assimp(dir / "q.fbx");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->mesh.triangles.size(), 3u);
    EXPECT_TRUE(check_indices(r->mesh).ok());
}

TEST(AssimpReader, ColladaIsInMetres) {
    TempDir dir;
    // A unit edge in centimetres arrives as 0.01 m, which is 10 mm.
    test::write_file(dir / "cm.dae", test::collada("0.01", {{"0 0 0 1 0 0 0 1 0", "0 1 2"}}));
    auto r = read_with_assimp(dir / "cm.dae");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->to_mm, 1000);
    Mesh mm = r->mesh.to_z_up_mm(UpAxis::YUp, r->to_mm);
    Point size = mm.size();
    EXPECT_NEAR(std::max({size[0], size[1], size[2]}), 10, 1e-4);
}

TEST(AssimpReader, TwoMeshesJoinedWithOffsetIndices) {
    TempDir dir;
    test::write_file(dir / "two.dae",
                     test::collada("1", {{"0 0 0 1 0 0 0 1 0", "0 1 2"},
                                         {"5 0 0 6 0 0 5 1 0 6 1 0", "0 1 2 1 3 2"}}));
    auto r = read_with_assimp(dir / "two.dae");
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->mesh.points.size(), 7u);
    ASSERT_EQ(r->mesh.triangles.size(), 3u);
    // The second mesh's corners lie past the first's three points.
    for (std::size_t t = 1; t < 3; ++t)
        for (std::uint32_t i : r->mesh.triangles[t])
            EXPECT_GE(i, 3u);
    EXPECT_TRUE(check_indices(r->mesh).ok());
}

TEST(AssimpReader, UnreadableFileNamesItsPath) {
    TempDir dir;
    test::write_file(dir / "junk.fbx", "this is no FBX file");
    auto r = read_with_assimp(dir / "junk.fbx");
    ASSERT_FALSE(r.ok());
    const std::string prefix = (dir / "junk.fbx").string() + ": ";
    EXPECT_EQ(r.error().substr(0, prefix.size()), prefix) << r.error();
    EXPECT_GT(r.error().size(), prefix.size());
}

// COLLADA with `levels` elements nested inside its scene's one node.
std::string nested_collada(int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<node id=\"d" + std::to_string(i) + "\">";
        close += "</node>";
    }
    std::string doc = test::collada("1", {{"0 0 0 1 0 0 0 1 0", "0 1 2"}});
    const std::string at = "<visual_scene id=\"s\">";
    doc.insert(doc.find(at) + at.size(), open + close);
    return doc;
}

// COLLADA whose library nodes each instantiate the next `fan` times, down
// `levels` levels, the last holding the triangle; the scene places the
// first.
std::string instancing_collada(int levels, int fan) {
    std::string library = "<library_nodes>";
    for (int i = 0; i < levels; ++i) {
        library += "<node id=\"l" + std::to_string(i) + "\">";
        if (i + 1 == levels)
            library += "<instance_geometry url=\"#g0\"/>";
        else
            for (int k = 0; k < fan; ++k)
                library += "<instance_node url=\"#l" + std::to_string(i + 1) + "\"/>";
        library += "</node>";
    }
    library += "</library_nodes>";
    std::string doc = test::collada("1", {{"0 0 0 1 0 0 0 1 0", "0 1 2"}});
    doc.insert(doc.find("<library_visual_scenes>"), library);
    const std::string at = "<visual_scene id=\"s\">";
    doc.insert(doc.find(at) + at.size(), "<node id=\"top\"><instance_node url=\"#l0\"/></node>");
    return doc;
}

// ASCII FBX with `levels` scopes nested inside its objects.
std::string nested_fbx_text(int levels) {
    std::string doc = test::ascii_fbx(kTriangle, "0,1,-3", "1");
    std::string deep;
    for (int i = 0; i < levels; ++i)
        deep += "N: {";
    deep += std::string(static_cast<std::size_t>(levels), '}') + "\n";
    doc.insert(doc.find("Objects:  {\n") + 12, deep);
    return doc;
}

// Binary FBX 7.4 (32-bit offsets) of `levels` records named "N", each
// inside the one before, each closed by its 13 zero bytes.
std::string nested_fbx_binary(int levels) {
    test::Bytes b;
    b.raw(std::string("Kaydara FBX Binary  \0\x1a\0", 23)).le32(7400);
    const auto n = static_cast<std::uint32_t>(levels);
    for (std::uint32_t d = 0; d < n; ++d) {
        // 14 bytes of header and name per record, 13 closing each but the
        // innermost.
        const std::uint32_t end = 27 + 14 * n + 13 * (n - 1 - d);
        b.le32(end).le32(0).le32(0).u8(1).raw("N");
    }
    b.raw(std::string(13 * (n - 1) + 13, '\0'));
    return b.s;
}

TEST(AssimpScan, NestingIsBoundedAt256) {
    EXPECT_EQ(kMaxNesting, 256);
    // The document's own elements around the scene's node: COLLADA,
    // library_visual_scenes, visual_scene.
    EXPECT_TRUE(scan_collada(nested_collada(kMaxNesting - 3)).ok());
    struct Case {
        const char *name;
        std::string bytes;
        bool fbx;
        std::string error;
    };
    const Case cases[] = {
        {"COLLADA one past", nested_collada(kMaxNesting - 2), false,
         "COLLADA elements nested deeper than 256"},
        {"COLLADA 10,000 deep", nested_collada(10'000), false,
         "COLLADA elements nested deeper than 256"},
        {"ASCII FBX one past", nested_fbx_text(256), true, "FBX scopes nested deeper than 256"},
        {"ASCII FBX 30,000 deep", nested_fbx_text(30'000), true,
         "FBX scopes nested deeper than 256"},
        {"binary FBX one past", nested_fbx_binary(257), true,
         "FBX node records nested deeper than 256"},
        {"binary FBX 30,000 deep", nested_fbx_binary(30'000), true,
         "FBX node records nested deeper than 256"},
    };
    for (const Case &c : cases) {
        Status st = c.fbx ? scan_fbx(c.bytes) : scan_collada(c.bytes);
        ASSERT_FALSE(st.ok()) << c.name;
        EXPECT_EQ(st.error(), c.error) << c.name;
    }
    // Inside the bound: Objects holds the 255 scopes, and Assimp reads past them.
    EXPECT_TRUE(scan_fbx(nested_fbx_text(255)).ok());
    EXPECT_TRUE(scan_fbx(nested_fbx_binary(256)).ok());
}

TEST(AssimpScan, InstancesThatLoopChainOrMultiplyAreRefused) {
    struct Case {
        const char *name;
        std::string bytes;
        std::string error;
    };
    const Case cases[] = {
        {"a chain one past", instancing_collada(256, 1),
         "COLLADA node \"top\" has nodes nested deeper than 256 below it, counting its "
         "instance_node"},
        {"doubling 30 times", instancing_collada(31, 2),
         "the COLLADA scene places more than 100000 nodes"},
        {"tripling 11 times", instancing_collada(12, 3),
         "the COLLADA scene places more than 100000 nodes"},
    };
    for (const Case &c : cases) {
        Status st = scan_collada(c.bytes);
        ASSERT_FALSE(st.ok()) << c.name;
        EXPECT_EQ(st.error(), c.error) << c.name;
    }
    // The same within bounds reads, each instance a copy of the triangle,
    // beside the scene's own node that holds it once.
    TempDir dir;
    test::write_file(dir / "chain.dae", instancing_collada(255, 1));
    test::write_file(dir / "fan.dae", instancing_collada(5, 3));
    auto chain = read_with_assimp(dir / "chain.dae");
    ASSERT_TRUE(chain.ok()) << chain.error();
    EXPECT_EQ(chain->mesh.triangles.size(), 2u);
    auto fan = read_with_assimp(dir / "fan.dae");
    ASSERT_TRUE(fan.ok()) << fan.error();
    EXPECT_EQ(fan->mesh.triangles.size(), 1u + 81u);
}

TEST(AssimpScan, ProbeFilesEndInAnErrorNamingTheFile) {
    TempDir dir;
    const fs::path data = CV_MESH_DATA;
    struct Case {
        fs::path file;
        std::string error;
    };
    test::write_file(dir / "deep.dae", nested_collada(10'000));
    test::write_file(dir / "deep.fbx", nested_fbx_text(30'000));
    test::write_file(dir / "deep-binary.fbx", nested_fbx_binary(30'000));
    const Case cases[] = {
        {data / "self-instancing.dae",
         "COLLADA node \"n\" lies inside its own instance_node"},
        {data / "parent-loop.fbx", "FBX object 200 is connected below itself"},
        {dir / "deep.dae", "COLLADA elements nested deeper than 256"},
        {dir / "deep.fbx", "FBX scopes nested deeper than 256"},
        {dir / "deep-binary.fbx", "FBX node records nested deeper than 256"},
    };
    for (const Case &c : cases) {
        auto r = load_model(c.file);
        ASSERT_FALSE(r.ok()) << c.file;
        EXPECT_EQ(r.error(), c.file.string() + ": " + c.error);
    }
}

// Files that passed an earlier scan and then overflowed Assimp's stack or
// memory: the scan reads them as Assimp does, or refuses what it cannot
// read alike.
TEST(AssimpScan, EvasionsOfTheScanAreRefused) {
    const fs::path data = CV_MESH_DATA;
    struct Case {
        const char *file;
        std::string error;
    };
    const Case cases[] = {
        // instance_node names a visual scene, by its id or its name.
        {"scene-by-id.dae", R"(COLLADA visual scene "s" lies inside its own instance_node)"},
        {"scene-by-name.dae", R"(COLLADA visual scene "s" lies inside its own instance_node)"},
        // Two scenes name a node "x"; Assimp may find either.
        {"shared-node-name.dae", R"(COLLADA node "b" lies inside its own instance_node)"},
        // A UTF-16 byte order mark before UTF-8 text.
        {"utf16-bom.dae", "COLLADA text in UTF-16 or UTF-32, which is not read here: save it as "
                          "UTF-8"},
        // Library nodes each placing the next twice, 30 levels down.
        {"dag.dae", "the COLLADA scene places more than 100000 nodes"},
        // A comment ended by CR or form feed, with scopes 300 deep after it.
        {"comment-cr.fbx", "FBX scopes nested deeper than 256"},
        {"comment-ff.fbx", "FBX scopes nested deeper than 256"},
        {"nul.fbx", "FBX text with a NUL byte at byte 138"},
        // Ids the reader reads as 200 and 300, and an id past 2^63.
        {"id-1x.fbx", "FBX object 200 is connected below itself"},
        {"id-2p63.fbx", "FBX object 200 is connected below itself"},
        // Two models in each of 17 layers, each below both of the layer
        // above: 2^17 laid out, from 2 KB.
        {"dag.fbx", "the FBX scene places more than 100000 objects"},
    };
    for (const Case &c : cases) {
        const fs::path file = data / c.file;
        auto r = load_model(file);
        ASSERT_FALSE(r.ok()) << c.file;
        EXPECT_EQ(r.error(), file.string() + ": " + c.error) << c.file;
    }
    // UTF-8 with its byte order mark is read as any UTF-8.
    EXPECT_TRUE(
        scan_collada("\xEF\xBB\xBF" + test::collada("1", {{"0 0 0 1 0 0 0 1 0", "0 1 2"}})).ok());
    // An id of more than 64 bits is no id Assimp reads.
    std::string big = test::ascii_fbx(kTriangle, "0,1,-3", "1");
    big.insert(big.find("\tC: \"OO\",200,0"), "\tC: \"OO\",200,18446744073709551616\n");
    Status st = scan_fbx(big);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "FBX object id 18446744073709551616 is larger than 64 bits");
}

TEST(AssimpScan, PlacedNodesAreBoundedAlikeForBothFormats) {
    EXPECT_EQ(kMaxPlacedNodes, 100'000u);
    // A binary FBX of the same layers as the DAG above, 2^17 laid out.
    // FBX 7.4: 32-bit offsets; a record C holding "OO" and two ids.
    auto record = [](test::Bytes &b, std::uint64_t child, std::uint64_t parent) {
        const auto at = static_cast<std::uint32_t>(b.size());
        const std::uint32_t props = 1 + 4 + 2 + 2 * 9;
        b.le32(at + 13 + 1 + props).le32(3).le32(props).u8(1).raw("C");
        b.raw("S").le32(2).raw("OO");
        for (std::uint64_t id : {child, parent})
            b.raw("L")
                .le32(static_cast<std::uint32_t>(id))
                .le32(static_cast<std::uint32_t>(id >> 32));
    };
    test::Bytes b;
    b.raw(std::string("Kaydara FBX Binary  \0\x1a\0", 23)).le32(7400);
    const std::size_t open = b.size();
    b.le32(0).le32(0).le32(0).u8(11).raw("Connections");
    record(b, 1000, 0);
    record(b, 1001, 0);
    for (std::uint64_t l = 0; l + 1 < 17; ++l)
        for (std::uint64_t k = 0; k < 2; ++k)
            for (std::uint64_t j = 0; j < 2; ++j)
                record(b, 1000 + 2 * (l + 1) + k, 1000 + 2 * l + j);
    b.raw(std::string(13, '\0'));
    const auto end = static_cast<std::uint32_t>(b.size());
    std::memcpy(b.s.data() + open, &end, 4);
    Status st = scan_fbx(b.s);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "the FBX scene places more than 100000 objects");
    // 15 layers from two roots, 2 × (2^15 − 1) laid out: within the bound.
    std::string fewer = test::ascii_fbx(kTriangle, "0,1,-3", "1");
    std::string links;
    for (int l = 0; l + 1 < 15; ++l)
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                links +=
                    fmt::format("\tC: \"OO\",{},{}\n", 1000 + 2 * (l + 1) + k, 1000 + 2 * l + j);
    fewer.insert(fewer.find("\tC: \"OO\",200,0"), links);
    EXPECT_TRUE(scan_fbx(fewer).ok()) << scan_fbx(fewer).error();
}

TEST(AssimpScan, ColladaUnitMustBeAPositiveFiniteNumber) {
    for (const char *meter : {"0", "-1", "inf", "nan", "1e999", "abc", ""}) {
        Status st = scan_collada(test::collada(meter, {{"0 0 0 1 0 0 0 1 0", "0 1 2"}}));
        ASSERT_FALSE(st.ok()) << meter;
        EXPECT_EQ(st.error(), std::string("the COLLADA unit of \"") + meter +
                                  "\" metres is not a positive finite number");
    }
    EXPECT_TRUE(scan_collada(test::collada("0.0254", {{"0 0 0 1 0 0 0 1 0", "0 1 2"}})).ok());
}

TEST(AssimpScan, WhatIsNoXmlDocumentIsRefused) {
    const std::string zipped = test::zip_of({{"a.dae", test::collada("1", {})}});
    Status zip = scan_collada(zipped);
    ASSERT_FALSE(zip.ok());
    EXPECT_EQ(zip.error(), "a ZIP archive, not a COLLADA document");
    Status text = scan_collada("<COLLADA><asset></COLLADA>");
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().substr(0, 21), "not an XML document: ") << text.error();
}

} // namespace
} // namespace cv::mesh::formats
