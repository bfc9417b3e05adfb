// FBX and COLLADA through Assimp, from files the tests write.

#include <gtest/gtest.h>

#include "cv/mesh/formats.hpp"
#include "helpers.hpp"

namespace cv::mesh::formats {
namespace {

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

} // namespace
} // namespace cv::mesh::formats
