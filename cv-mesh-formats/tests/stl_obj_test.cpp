// STL, binary and ASCII, and Wavefront OBJ.

#include <cmath>

#include <gtest/gtest.h>

#include "cv/mesh/formats.hpp"
#include "helpers.hpp"

namespace cv::mesh::formats {
namespace {

using test::Bytes;

// A binary STL of `count` records, the count word saying `said`.
std::string binary_stl(std::uint32_t count, std::uint32_t said, std::string_view header = "") {
    // A record takes 50 bytes: 12 for the normal, 36 for the corners and 2 at the end. With the
    // 80-byte header and the 4-byte count word, the file is 84 + 50 * count bytes long.
    Bytes b;
    // The header must not exceed 80 bytes: beyond that the unsigned subtraction wraps and
    // std::string throws.
    b.raw(header).raw(std::string(80 - header.size(), ' ')).le32(said);
    for (std::uint32_t i = 0; i < count; ++i) {
        b.lef(0).lef(0).lef(1); // the normal, skipped
        // Every coordinate differs and is exact in a 32-bit float, so the tests can compare with
        // ==. Record 1 starts at 10 * 1 + 0 + 0.5 = 10.5.
        for (int k = 0; k < 9; ++k)
            b.lef(static_cast<float>(10 * i + k) + 0.5f);
        b.le16(0);
    }
    return b.s;
}

TEST(StlReader, BinaryByLengthAlone) {
    // Even a header that begins "solid" is binary when the length fits.
    std::string one = binary_stl(1, 1, "solid looks like text");
    // 80 + 4 + 50: the length by which the reader knows one binary record.
    ASSERT_EQ(one.size(), 134u);
    auto m = read_stl(one);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->triangles, (std::vector<Triangle>{{0, 1, 2}}));
    EXPECT_EQ(m->points, (std::vector<Point>{{0.5, 1.5, 2.5}, {3.5, 4.5, 5.5}, {6.5, 7.5, 8.5}}));

    auto two = read_stl(binary_stl(2, 2));
    ASSERT_TRUE(two.ok());
    // Corners are numbered in file order across records, so the second record owns points 3, 4 and
    // 5.
    EXPECT_EQ(two->triangles[1], (Triangle{3, 4, 5}));
    EXPECT_EQ(two->points[3][0], 10.5);

    // One byte more, and it is ASCII: no vertex line, so no points.
    auto text = read_stl(one + " ");
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_TRUE(text->points.empty());

    // A count of zero still fits the length rule (84 bytes), and a model without triangles is no
    // error.
    auto empty = read_stl(binary_stl(0, 0));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->points.empty() && empty->triangles.empty());
}

TEST(StlReader, AsciiLoops) {
    // Line ends are mixed on purpose, CRLF first and LF later. The word "x" between the numbers of
    // a vertex is passed over, so "1 2 x 3" reads as (1, 2, 3).
    const std::string text =
        "solid s\r\n"
        "facet normal 0 0 1\r\n outer loop\r\n"
        "  vertex 0 0 0\r\n  vertex 1 0 0\r\n  vertex 1 1 0\r\n  vertex 0 1 0\r\n"
        " endloop\r\nendfacet\r\n"
        "facet normal 0 0 1\nouter loop\nvertex 1 2 x 3\nvertex 4 5 6\nendloop\n"
        "outer loop\nvertex 7 8 9\n"
        "endsolid s\n";
    auto m = read_stl(text);
    ASSERT_TRUE(m.ok()) << m.error();
    // The quadrilateral is a fan; the two-corner loop adds nothing; the
    // loop that never ends keeps its point.
    EXPECT_EQ(m->triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}}));
    // Four corners, two corners and one corner: points are kept even where their loop gives no
    // triangle.
    ASSERT_EQ(m->points.size(), 7u);
    EXPECT_EQ(m->points[4], (Point{1, 2, 3}));
    EXPECT_EQ(m->points[6], (Point{7, 8, 9}));
}

TEST(StlReader, AsciiErrors) {
    struct Case {
        std::string text, error;
    };
    // A vertex needs exactly three numbers, so four fail as two do. The message quotes the line
    // without its line end, and a byte that is not UTF-8 appears as U+FFFD.
    const Case cases[] = {
        {"solid\nvertex 1 2 3 4\r\n", "STL: a vertex without three numbers: vertex 1 2 3 4"},
        {"vertex 1 2\n", "STL: a vertex without three numbers: vertex 1 2"},
        {"vertex 1 2 \xff\n", "STL: a vertex without three numbers: vertex 1 2 \xef\xbf\xbd"},
    };
    for (const Case &c : cases) {
        auto m = read_stl(c.text);
        ASSERT_FALSE(m.ok()) << c.text;
        EXPECT_EQ(m.error(), c.error);
    }
}

TEST(ObjReader, PointsAndFaces) {
    // Numbers after the third on a "v" line are dropped, and of a corner such as 1/1/1 or 2//2 the
    // first index alone counts. Negative indices count back from the newest point: with four
    // points, -4 is point 0.
    const std::string text = "# a comment\nmtllib a.mtl\no thing\n"
                             "v 0 0 0\nv 1 0 0 0.5\nv 1 1 0 1 0 0\nvt 0 0\nvn 0 0 1\n"
                             "v\xc2\xa0"
                             "0 1 0\n" // a no-break space between words
                             "g side\nusemtl red\ns off\n"
                             "f 1/1/1 2//2 3\n"
                             "f -4 -3 -2\n"
                             "f +1 2 3 4\n"
                             "l 1 2\nf 1 2\n"
                             "vv 1 2 3\n";
    auto m = read_obj(text);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->points, (std::vector<Point>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    // The first three faces spell the same triangle in three ways; the last is a quadrilateral cut
    // into two. "f 1 2" has too few corners to add anything.
    EXPECT_EQ(m->triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 1, 2}, {0, 1, 2}, {0, 2, 3}}));

    auto five = read_obj("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 2 0\nf 1 2 3 4 5\n");
    ASSERT_TRUE(five.ok());
    // Five corners give 5 - 2 = 3 triangles, all sharing corner 0.
    EXPECT_EQ(five->triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
}

TEST(ObjReader, Errors) {
    const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    struct Case {
        std::string text, error;
    };
    // Indices start at 1, so 0 names nothing, and a face may use just the points read before it. A
    // word that is no number spoils a "v" line here, unlike in ASCII STL. The smallest 64-bit
    // integer still parses and names a missing point; twenty nines do not fit and make a bad face.
    const Case cases[] = {
        {"v 1 2\n", "OBJ: a point without three numbers: v 1 2"},
        {"v 1 x 2 3\r\n", "OBJ: a point without three numbers: v 1 x 2 3"},
        {three + "f 0 1 2\n", "OBJ: a face names a point it does not have: f 0 1 2"},
        {three + "f 1 2 4\n", "OBJ: a face names a point it does not have: f 1 2 4"},
        {three + "f -4 1 2\n", "OBJ: a face names a point it does not have: f -4 1 2"},
        {"f 1 2 3\n" + three, "OBJ: a face names a point it does not have: f 1 2 3"},
        {three + "f a 1 2\n", "OBJ: a bad face: f a 1 2"},
        {three + "f /1 2 3\n", "OBJ: a bad face: f /1 2 3"},
        {three + "f - 1 2\n", "OBJ: a bad face: f - 1 2"},
        {three + "f 1.0 2 3\n", "OBJ: a bad face: f 1.0 2 3"},
        {three + "f 99999999999999999999 1 2\n", "OBJ: a bad face: f 99999999999999999999 1 2"},
        {three + "f -9223372036854775808 1 2\n",
         "OBJ: a face names a point it does not have: f -9223372036854775808 1 2"},
    };
    for (const Case &c : cases) {
        auto m = read_obj(c.text);
        ASSERT_FALSE(m.ok()) << c.text;
        EXPECT_EQ(m.error(), c.error);
    }
}

TEST(TextNumbers, SpellingsOfNumbers) {
    struct Case {
        const char *word;
        bool number;
        double value;
    };
    // Too large a number becomes infinity and too small a one becomes 0, neither an error. A sign,
    // point or exponent without its digits is refused.
    const Case cases[] = {
        {"1", true, 1},
        {"+1.5", true, 1.5},
        {"-.5", true, -0.5},
        {"5.", true, 5},
        {"1e3", true, 1000},
        {"1E-3", true, 1e-3},
        {"inf", true, HUGE_VAL},
        {"-Infinity", true, -HUGE_VAL},
        {"1e999", true, HUGE_VAL},
        {"1e-999", true, 0},
        {".", false, 0},
        {"e5", false, 0},
        {"1e", false, 0},
        {"+-1", false, 0},
        {"0x10", false, 0},
        {"nan(1)", false, 0},
        {"1,5", false, 0},
        {"", false, 0},
    };
    for (const Case &c : cases) {
        // The word goes in as x. The empty word leaves just two numbers on the line, so it fails
        // for want of a third.
        std::string text = std::string("v ") + c.word + " 0 0\n";
        auto m = read_obj(text);
        EXPECT_EQ(m.ok(), c.number) << c.word;
        if (m.ok() && c.number) {
            EXPECT_EQ(m->points[0][0], c.value) << c.word;
        }
    }
    // Tested apart from the table because not-a-number never equals itself, so EXPECT_EQ could not
    // pass.
    auto nan = read_obj("v NaN 0 0\n");
    ASSERT_TRUE(nan.ok());
    EXPECT_TRUE(std::isnan(nan->points[0][0]));
}

} // namespace
} // namespace cv::mesh::formats
