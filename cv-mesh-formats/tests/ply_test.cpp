// PLY in its three encodings.

#include <gtest/gtest.h>

#include "cv/mesh/formats.hpp"
#include "helpers.hpp"

namespace cv::mesh::formats {
namespace {

using test::Bytes;

// Writes PLY files as strings, a text header and then a body, and checks the mesh or error that
// read_ply returns. The header's elements and properties set the body's layout, as text or as
// binary of either byte order, so a body has to match its header value for value, even for values
// the mesh drops. One test goes below read_ply and decodes single numbers with ply_binary_value.
// This helper puts a comment line into each header it makes, so those reads have to pass over it
// too.
std::string header(const std::string &format, const std::string &elements) {
    return "ply\nformat " + format + " 1.0\ncomment made by hand\n" + elements + "end_header\n";
}

TEST(PlyReader, AsciiWithCarriageReturns) {
    // Values of one vertex over two lines read like one line; the face
    // list's other list and the colour are read past.
    const std::string text = "ply\r\nformat ascii 1.0\r\nelement vertex 4\r\nproperty float x\r\n"
                             "property float y\r\nproperty float z\r\nproperty uchar red\r\n"
                             "element face 2\r\nproperty list uchar int vertex_index\r\n"
                             "property list uchar float texcoord\r\nend_header\r\n"
                             "0 0 0 255\n1 0\n0 9\n1 1 0 9\n0 1 0 9\n"
                             "4 0 1 2 3 2 0.5 0.5\n"
                             "2 0 1 0\n";
    auto m = read_ply(text);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->points, (std::vector<Point>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    // Both triangles come from the square, cut as a fan from its first corner. The second face has
    // two corners, too few for a triangle, and an empty texcoord list.
    EXPECT_EQ(m->triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}}));
}

TEST(PlyReader, BinaryLittleEndian) {
    // double x, y, z and a uchar: 25 bytes a vertex; faces with a uchar
    // count and int indices, named vertex_indices; an element of no
    // interest between them.
    Bytes b;
    b.raw(header("binary_little_endian",
                 "element vertex 3\nproperty double x\nproperty double y\nproperty double "
                 "z\nproperty uchar red\n"
                 "element edge 1\nproperty int vertex1\nproperty int vertex2\n"
                 "element face 1\nproperty list uchar int vertex_indices\n"));
    for (double v : {1.5, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0})
        b.led(v);
    // The nine doubles were appended only to get their bytes. These 9 * 8 = 72 bytes come off the
    // end again, because each vertex needs its colour right after its own 24.
    std::string vertices = b.s.substr(b.s.size() - 72);
    b.s.resize(b.s.size() - 72);
    // Interleave the colours: 24 bytes of coordinates, then one byte.
    for (int i = 0; i < 3; ++i)
        b.raw(vertices.substr(24 * static_cast<std::size_t>(i), 24)).u8(200);
    // The edge's two ints. They have to be stepped over by their declared types, or the face's
    // count would be read from the wrong place.
    b.le32(0).le32(1);
    b.u8(3).le32(2).le32(1).le32(0);
    auto m = read_ply(b.s);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->points, (std::vector<Point>{{1.5, 2, 3}, {4, 5, 6}, {7, 8, 9}}));
    // Corners keep the file's order, which decides the side the triangle faces.
    EXPECT_EQ(m->triangles, (std::vector<Triangle>{{2, 1, 0}}));
}

TEST(PlyReader, ByteOrders) {
    const std::string elements = "element vertex 3\nproperty float x\nproperty float y\n"
                                 "element face 1\nproperty list uchar ushort vertex_index\n";
    struct Case {
        std::string format;
        bool big;
    };
    // An unknown format name is read as little-endian binary and not refused, so the third case
    // expects the same mesh as the others.
    for (const Case &c : {Case{"binary_big_endian", true}, Case{"binary_little_endian", false},
                          Case{"binary_sideways", false}}) {
        Bytes b;
        b.raw(header(c.format, elements));
        for (float v : {1.f, 2.f, 3.f, 4.f, 5.f, 6.f})
            c.big ? b.bef(v) : b.lef(v);
        b.u8(3);
        for (unsigned i : {0u, 1u, 2u})
            c.big ? b.be16(i) : b.le16(i);
        auto m = read_ply(b.s);
        ASSERT_TRUE(m.ok()) << c.format << ": " << m.error();
        // No z property: z is 0.
        EXPECT_EQ(m->points, (std::vector<Point>{{1, 2, 0}, {3, 4, 0}, {5, 6, 0}})) << c.format;
        EXPECT_EQ(m->triangles.size(), 1u);
    }
}

TEST(PlyReader, BinaryValueTypes) {
    struct Case {
        const char *type;
        std::string le;
        double value;
    };
    // Values that contain a zero byte are given with their length, since a string made from the
    // literal alone would end at that byte.
    const Case cases[] = {
        {"char", "\xff", -1},
        {"int8", "\x80", -128},
        {"uchar", "\xff", 255},
        {"uint8", "\x07", 7},
        {"short", "\xfe\xff", -2},
        {"int16", "\x01\x80", -32767},
        {"ushort", "\xfe\xff", 65534},
        {"uint16", "\x02\x01", 258},
        {"int", "\xff\xff\xff\xff", -1},
        {"int32", std::string("\x00\x00\x00\x80", 4), -2147483648.0},
        {"uint", "\xff\xff\xff\xff", 4294967295.0},
        {"uint32", std::string("\x01\x00\x00\x00", 4), 1},
        {"float", std::string("\x00\x00\xc0\x3f", 4), 1.5},
        {"float32", std::string("\x00\x00\x20\xc1", 4), -10},
        {"double", std::string("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8), 1.5},
        {"float64", std::string("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8), 1.5},
        {"half", std::string("\x00\x00\x00\x00\x00\x00\xf8\x3f", 8), 1.5}, // unknown names: 8 bytes
    };
    for (const Case &c : cases) {
        for (bool big : {false, true}) {
            // Reversed bytes are the big-endian form of the same value. With the tail behind it,
            // the cursor check shows that just the type's width was taken.
            std::string body = big ? std::string(c.le.rbegin(), c.le.rend()) : c.le;
            body += "tail";
            std::size_t cursor = 0;
            auto v = ply_binary_value(body, cursor, c.type, big);
            ASSERT_TRUE(v.ok()) << c.type;
            EXPECT_EQ(*v, c.value) << c.type << (big ? " big" : " little");
            EXPECT_EQ(cursor, c.le.size()) << c.type;
            // Three bytes remain from here, too few for types of four or eight bytes. Types of one
            // or two bytes still fit, so nothing is asserted of them.
            std::size_t near_end = body.size() - 3;
            auto short_read = ply_binary_value(body, near_end, c.type, big);
            if (c.le.size() > 3) {
                ASSERT_FALSE(short_read.ok());
                EXPECT_EQ(short_read.error(), "PLY: the file ends too soon");
            }
        }
    }
}

TEST(PlyReader, ListCountsAndIndicesSaturate) {
    // Counts and indices are read as floats and cut to integers: a
    // negative count is none; an index past 32 bits is the largest one
    // (not 1, as it would be if it wrapped).
    const std::string vertices = "element vertex 3\nproperty float x\n";
    // 4294967297 is 2^32 + 1. Wrapped to 1, it would make 0, 2, 1 a valid face; held at the
    // largest index, it names no point and the read fails.
    auto far = read_ply(
        header("ascii", vertices + "element face 1\nproperty list float double vertex_index\n") +
        "0\n1\n2\n3 0 2 4294967297\n");
    ASSERT_FALSE(far.ok());
    EXPECT_EQ(far.error(), "a face names a point the file does not have");
    // The count -2 takes no indices, so the next number starts the second face. There 3.9 is cut
    // to 3 corners, and 1.7 and 2.2 to points 1 and 2. In the third face -5 becomes 0, which gives
    // {2, 1, 0}.
    auto good = read_ply(
        header("ascii", vertices + "element face 3\nproperty list float double vertex_index\n") +
        "0\n1\n2\n-2\n3.9 0 1.7 2.2\n3 2 1 -5\n");
    ASSERT_TRUE(good.ok()) << good.error();
    EXPECT_EQ(good->triangles, (std::vector<Triangle>{{0, 1, 2}, {2, 1, 0}}));
}

TEST(PlyReader, Errors) {
    struct Case {
        std::string text, error;
    };
    const std::string vertex = "element vertex 1\nproperty float x\n";
    // 18446744073709551616 is 2^64, one more than 64 bits hold, and 1x shows that a count has to
    // be a number to its end. The binary body has two bytes of a four-byte float. In the last case
    // the only point is 0, so corner 1 is out of range.
    const Case cases[] = {
        {"ply\nformat ascii 1.0\n", "PLY: no end_header"},
        {"end_heade", "PLY: no end_header"},
        {header("ascii", "element vertex -1\n"), "PLY: a bad element count"},
        {header("ascii", "element vertex 18446744073709551616\n"), "PLY: a bad element count"},
        {header("ascii", "element vertex 1x\n"), "PLY: a bad element count"},
        {header("ascii", vertex), "PLY: the file ends too soon"},
        {header("ascii", vertex) + "abc\n", "PLY: not a number: abc"},
        {header("binary_little_endian", vertex) + "ab", "PLY: the file ends too soon"},
        {header("ascii", vertex + "element face 1\nproperty list uchar int vertex_index\n") +
             "0\n3 0 0 1\n",
         "a face names a point the file does not have"},
    };
    for (const Case &c : cases) {
        auto m = read_ply(c.text);
        ASSERT_FALSE(m.ok()) << c.text;
        EXPECT_EQ(m.error(), c.error) << c.text;
    }
    // A header line of other length is ignored, and so is a property
    // before any element; the body after the last element too.
    auto m = read_ply("ply\nproperty float x\nformat ascii\nelement vertex 1 extra\n" + vertex +
                      "property list uchar int\nend_header\n5 trailing words\n");
    // Had the four-word list property counted, "trailing" would have been read as its length and
    // failed as not a number. The format line is too short to count as well, and the body is still
    // read as text.
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->points, (std::vector<Point>{{5, 0, 0}}));
}

} // namespace
} // namespace cv::mesh::formats
