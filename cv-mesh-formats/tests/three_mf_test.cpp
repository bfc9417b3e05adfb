// 3MF archives made with libzip.

#include <gtest/gtest.h>

#include "cv/mesh/formats.hpp"
#include "helpers.hpp"

namespace cv::mesh::formats {
namespace {

using test::three_mf;

// A right triangle with legs of length 1 in the plane z = 0, so a transform's effect can be read
// straight from the resulting points.
const std::string kTriangleObject =
    R"(<object id="1" type="model"><mesh><vertices><vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/>)"
    R"(<vertex x="0" y="1" z="0"/></vertices><triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh></object>)";

// The arguments are pasted in as raw XML. The unit is the whole attribute, such as unit="inch", or
// nothing at all.
std::string model(const std::string &resources, const std::string &build,
                  const std::string &unit = "") {
    return R"(<?xml version="1.0" encoding="UTF-8"?><model )" + unit +
           R"( xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02"><resources>)" +
           resources + "</resources><build>" + build + "</build></model>";
}

TEST(ThreeMfReader, Units) {
    struct Case {
        std::string unit;
        double mm;
    };
    // The empty name stands for a model without the attribute, which is read as millimetres.
    const Case cases[] = {{"micron", 0.001}, {"millimeter", 1}, {"centimeter", 10}, {"inch", 25.4},
                          {"foot", 304.8},   {"meter", 1000},   {"", 1}};
    for (const Case &c : cases) {
        std::string unit = c.unit.empty() ? "" : "unit=\"" + c.unit + "\"";
        auto r = read_3mf(three_mf(model(kTriangleObject, R"(<item objectid="1"/>)", unit)));
        ASSERT_TRUE(r.ok()) << c.unit << ": " << r.error();
        EXPECT_EQ(r->to_mm, c.mm) << c.unit;
        EXPECT_EQ(r->mesh.triangles.size(), 1u);
    }
    // A name the format does not have is no unit: the model's size is unknown.
    for (const char *unit : {"Inch", "mm", ""}) {
        // Names are matched with their case, and an attribute that is present but empty fails,
        // although a missing one does not.
        auto r = read_3mf(three_mf(
            model(kTriangleObject, R"(<item objectid="1"/>)", "unit=\"" + std::string(unit) + "\"")));
        ASSERT_FALSE(r.ok()) << unit;
        EXPECT_EQ(r.error(), "3MF: the unit \"" + std::string(unit) +
                                 "\" is not one of micron, millimeter, centimeter, inch, foot, meter");
    }
}

TEST(ThreeMfReader, ItemsAndTransforms) {
    // Two items of one object, each with its own transform and base; an
    // item of eleven numbers is untransformed; an unknown object and an
    // item without objectid add nothing.
    const std::string build = R"(<item objectid="1" transform="1 0 0 0 1 0 0 0 1 10 20 30"/>)"
                              R"(<item objectid="1" transform="0 1 0 -1 0 0 0 0 1 0 0 5"/>)"
                              R"(<item objectid="1" transform="1 0 0 0 1 0 0 0 1 10 20"/>)"
                              R"(<item objectid="7"/><item/>)";
    // The model is found although its name is not the usual one and its ending is in capitals. A
    // transform is three rows of a matrix and then the offset, applied to a point as a row: the
    // second item takes (1, 0, 0) to its first row (0, 1, 0) plus (0, 0, 5), which is (0, 1, 5).
    auto r = read_3mf(test::zip_of({{"3D/Part.MODEL", model(kTriangleObject, build)}}));
    ASSERT_TRUE(r.ok()) << r.error();
    const std::vector<Point> want{{10, 20, 30}, {11, 20, 30}, {10, 21, 30}, {0, 0, 5}, {0, 1, 5},
                                  {-1, 0, 5},   {0, 0, 0},    {1, 0, 0},    {0, 1, 0}};
    EXPECT_EQ(r->mesh.points, want);
    // An item gets its own copy of the object's points, so its corner indices are shifted by the
    // points already there: 0, 3 and 6.
    EXPECT_EQ(r->mesh.triangles, (std::vector<Triangle>{{0, 1, 2}, {3, 4, 5}, {6, 7, 8}}));
}

TEST(ThreeMfReader, ComponentsComposeTheirTransforms) {
    // Object 2 holds object 1 moved by (1, 0, 0); the item turns object 2
    // a quarter about z and lifts it: the component's move comes first.
    const std::string resources = kTriangleObject +
                                  R"(<object id="2"><components><component objectid="1" )"
                                  R"(transform="1 0 0 0 1 0 0 0 1 1 0 0"/></components></object>)";
    auto r = read_3mf(
        three_mf(model(resources, R"(<item objectid="2" transform="0 1 0 -1 0 0 0 0 1 0 0 5"/>)")));
    ASSERT_TRUE(r.ok()) << r.error();
    // The origin moves to (1, 0, 0) and then turns and rises to (0, 1, 5). In the opposite order
    // it would end at (1, 0, 5).
    EXPECT_EQ(r->mesh.points, (std::vector<Point>{{0, 1, 5}, {0, 2, 5}, {-1, 1, 5}}));
}

TEST(ThreeMfReader, SelfComponentStopsAfterSeventeenLevels) {
    // The object contains itself, one unit higher each time, so without a limit on depth the
    // reader would never finish.
    const std::string resources =
        R"(<object id="1"><mesh><vertices><vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/>)"
        R"(<vertex x="0" y="1" z="0"/></vertices><triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh>)"
        R"(<components><component objectid="1" transform="1 0 0 0 1 0 0 0 1 0 0 1"/></components></object>)";
    auto r = read_3mf(three_mf(model(resources, R"(<item objectid="1"/>)")));
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->mesh.triangles.size(), 17u);
    // Levels 0 to 16 make 17 copies. The deepest copy comes last, and its third corner (0, 1, 0)
    // has been lifted 16 times.
    EXPECT_EQ(r->mesh.points.back(), (Point{0, 1, 16}));
}

TEST(ThreeMfReader, NoItemsAddsEveryObject) {
    const std::string second =
        R"(<object id="2"><mesh><vertices><vertex x="5" y="5" z="5"/></vertices></mesh></object>)";
    // With an empty build the objects are taken in document order: three points from the first and
    // one from the second, which has no triangles. The object without id or mesh adds nothing and
    // does not fail.
    auto r = read_3mf(three_mf(model(kTriangleObject + second + "<object/>", "")));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->mesh.points.size(), 4u);
    EXPECT_EQ(r->mesh.points[3], (Point{5, 5, 5}));
}

TEST(ThreeMfReader, MissingAndBadNumbers) {
    // A missing v3 is point 0; unreadable coordinates are 0.
    const std::string resources =
        R"(<object id="1"><mesh><vertices><vertex x="2" y="oops" z="3"/><vertex x=" 1" y="1"/>)"
        R"(<vertex x="+4" y="1e1" z="-0.5"/></vertices><triangles><triangle v1="2" v2="+1"/>)"
        R"(<triangle v1="-1" v2="1" v3="99999999999"/></triangles></mesh></object>)";
    auto r = read_3mf(three_mf(model(resources, R"(<item objectid="1"/>)")));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->mesh.points, (std::vector<Point>{{2, 0, 3}, {0, 1, 0}, {4, 10, -0.5}}));
    // The first triangle lacks v3 and gives {2, 1, 0}; in the second both v1 and v3 fall back to
    // 0.
    EXPECT_EQ(r->mesh.triangles, (std::vector<Triangle>{{2, 1, 0}, {0, 1, 0}}));
}

TEST(ThreeMfReader, Errors) {
    struct Case {
        std::string bytes, error;
    };
    // Object 3 has a single vertex, so v3="1" is one past the end. For the unclosed document just
    // the prefix is pinned, not the wording after it.
    const Case cases[] = {
        {test::zip_of({{"3D/readme.txt", "no model"}}), "3MF: no model in it"},
        {three_mf("<model><resources>"), "3MF: "},
        {three_mf("<model>\xff</model>"), "3MF: the model document is not UTF-8 text"},
        {three_mf(
             model(kTriangleObject +
                       R"(<object id="3"><mesh><vertices><vertex/></vertices>)"
                       R"(<triangles><triangle v1="0" v2="0" v3="1"/></triangles></mesh></object>)",
                   R"(<item objectid="3"/>)")),
         "a face names a point the file does not have"},
    };
    for (const Case &c : cases) {
        auto r = read_3mf(c.bytes);
        ASSERT_FALSE(r.ok()) << c.error;
        // Compares as many characters as the expected text has, so a message may go on after it.
        EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << r.error();
    }
    auto not_zip = read_3mf("just text, no archive");
    ASSERT_FALSE(not_zip.ok());
    // rfind from position 0 matches nowhere but at the start, which makes this a test of the
    // prefix.
    EXPECT_EQ(not_zip.error().rfind("3MF: not a zip file: ", 0), 0u) << not_zip.error();
}

} // namespace
} // namespace cv::mesh::formats
