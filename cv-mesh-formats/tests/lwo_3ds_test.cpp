// LightWave objects and 3D Studio meshes.

#include <gtest/gtest.h>

#include "cv/mesh/formats.hpp"
#include "helpers.hpp"

namespace cv::mesh::formats {
namespace {

using test::Bytes;
using test::chunk_3ds;

// Builds small LightWave and 3D Studio files in memory and compares what read_lwo and read_3ds
// make of them, meshes and error texts alike. Both formats nest chunks, so the helpers work from
// the inside out: the payload first, then the chunk around it, sized from the finished payload. An
// IFF chunk's size leaves out its eight-byte header and the zero that pads odd data, while a 3D
// Studio chunk's size counts its own six-byte header. Cases that need a wrong size write the
// header by hand.
std::string iff_chunk(std::string_view id, const std::string &data) {
    Bytes b;
    b.raw(id).be32(static_cast<std::uint32_t>(data.size())).raw(data);
    if (data.size() % 2 == 1)
        b.u8(0);
    return b.s;
}

// Point i is (first + i, 0, 1), so its x tells which list and place it came from.
std::string points(std::size_t n, float first = 0) {
    Bytes b;
    for (std::size_t i = 0; i < n; ++i)
        b.bef(first + static_cast<float>(i)).bef(0).bef(1);
    return b.s;
}

// The FORM size stays 0 whatever the chunks add up to, and these files still read, so no test
// rests on that field.
std::string lwo(char kind, const std::string &chunks) {
    return Bytes().raw("FORM").be32(0).raw("LWO").u8(kind).raw(chunks).s;
}

TEST(LwoReader, Lwo2Polygons) {
    // A corner word with flags above its 10 bits; indices of two and four
    // bytes; a polygon type other than FACE skipped; an odd chunk padded.
    Bytes pols;
    // 0x0403 is 3 corners in the low ten bits and one flag bit above them. A first byte of 0xFF
    // marks a four-byte index: FF 01 00 02 is 0x010002 = 65538, the last of the 65539 points made
    // below.
    pols.raw("FACE").be16(0x0403).be16(0).u8(0xFF).u8(0x01).be16(0x0002).be16(5);
    Bytes patch;
    patch.raw("PTCH").be16(3).be16(0).be16(1).be16(2);
    for (char kind : {'2', '3'}) {
        // TAGS holds three bytes, so a reader that missed the pad would look for the PNTS header
        // one byte early.
        std::string file = lwo(kind, iff_chunk("TAGS", "abc") + iff_chunk("PNTS", points(65539)) +
                                         iff_chunk("POLS", pols.s) + iff_chunk("POLS", patch.s));
        auto m = read_lwo(file);
        ASSERT_TRUE(m.ok()) << m.error();
        EXPECT_EQ(m->points.size(), 65539u);
        EXPECT_EQ(m->points[7], (Point{7, 0, 1}));
        EXPECT_EQ(m->triangles, (std::vector<Triangle>{{0, 65538, 5}})) << kind;
    }
}

TEST(LwoReader, EachPointListIsTheBaseOfTheNextPolygons) {
    // Both POLS chunks hold these same bytes. The second PNTS starts at mesh index 3, so there
    // corners 0, 1, 2 become {3, 4, 5}; corners must be resolved against the latest list as each
    // POLS is met.
    Bytes pols;
    pols.raw("FACE").be16(3).be16(0).be16(1).be16(2);
    auto m = read_lwo(lwo('2', iff_chunk("PNTS", points(3)) + iff_chunk("POLS", pols.s) +
                                   iff_chunk("PNTS", points(4, 10)) + iff_chunk("POLS", pols.s)));
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->triangles, (std::vector<Triangle>{{0, 1, 2}, {3, 4, 5}}));
    EXPECT_EQ(m->points[3], (Point{10, 0, 1}));
}

TEST(LwoReader, LwobPolygonsWithDetails) {
    // A square on surface 1; a triangle on surface -1 with one detail
    // polygon, which follows as an ordinary polygon.
    Bytes pols;
    pols.be16(4).be16(0).be16(1).be16(2).be16(3).be16(1);
    // 0xFFFF is -1 as a signed word, and a negative surface is followed by a count of detail
    // polygons. Left unread, that 1 would pass for the next record's corner count.
    pols.be16(3).be16(0).be16(1).be16(2).be16(0xFFFF).be16(1);
    pols.be16(3).be16(1).be16(2).be16(3).be16(1);
    auto m = read_lwo(lwo('B', iff_chunk("PNTS", points(4)) + iff_chunk("POLS", pols.s)));
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->triangles, (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}, {0, 1, 2}, {1, 2, 3}}));
}

TEST(LwoReader, Errors) {
    // The first lacks its third corner; the second has all three but not the surface word that
    // ends an LWOB record.
    Bytes face_short, lwob_short;
    face_short.raw("FACE").be16(3).be16(0).be16(1);
    lwob_short.be16(3).be16(0).be16(1).be16(2);
    struct Case {
        std::string file, error;
    };
    const Case cases[] = {
        {"FORM\0\0\0\0LWO", "LightWave: not an IFF file"},
        {"RIFF\0\0\0\0LWO2", "LightWave: not an IFF file"},
        {std::string("FORM\0\0\0\0LWO4", 12), "LightWave: neither LWO2 nor LWOB"},
        {std::string("FORM\0\0\0\0ILBM", 12), "LightWave: neither LWO2 nor LWOB"},
        {lwo('2', Bytes().raw("PNTS").be32(100).raw(points(1)).s),
         "LightWave: the file ends too soon"},
        {lwo('2', iff_chunk("PNTS", points(3)) + iff_chunk("POLS", face_short.s)),
         "LightWave: a polygon runs past its chunk"},
        {lwo('B', iff_chunk("PNTS", points(3)) + iff_chunk("POLS", lwob_short.s)),
         "LightWave: a polygon runs past its chunk"},
        {lwo('2', iff_chunk("POLS", Bytes().raw("FACE").be16(3).be16(0).be16(1).be16(2).s)),
         "a face names a point the file does not have"},
    };
    for (const Case &c : cases) {
        auto m = read_lwo(c.file);
        ASSERT_FALSE(m.ok()) << c.error;
        EXPECT_EQ(m.error(), c.error);
    }
    // Fewer than eight bytes after the last chunk end the file.
    auto tail = read_lwo(lwo('2', iff_chunk("PNTS", points(1)) + "1234567"));
    // Seven bytes cannot hold a chunk's four-byte id and four-byte size.
    ASSERT_TRUE(tail.ok()) << tail.error();
}

std::string point_list(std::initializer_list<float> xyz) {
    Bytes b;
    b.le16(static_cast<unsigned>(xyz.size() / 3));
    for (float v : xyz)
        b.lef(v);
    return chunk_3ds(0x4110, b.s);
}
// A fourth word, 7 here, follows every three corners: {0, 1, 2} is written as 1, 0, 1, 2, 7.
// Reading three words a face would start the next face on the 7.
std::string face_list(std::initializer_list<unsigned> corners) {
    Bytes b;
    b.le16(static_cast<unsigned>(corners.size() / 3));
    std::size_t k = 0;
    for (unsigned c : corners) {
        b.le16(c);
        if (++k % 3 == 0)
            b.le16(7);
    }
    // The nested chunk lies within the face list's size, so the faces end by their count and not
    // at the chunk's end.
    return chunk_3ds(0x4120, b.s + chunk_3ds(0x4130, "material groups, not read"));
}
std::string object(const std::string &name, const std::string &mesh) {
    return chunk_3ds(0x4000, name + std::string(1, '\0') + chunk_3ds(0x4100, mesh));
}
std::string file_3ds(const std::string &objects) {
    return chunk_3ds(0x4D4D, chunk_3ds(0x0002, "\3\0\0\0") + chunk_3ds(0x3D3D, objects));
}

TEST(TdsReader, ObjectsAndTheirMeshes) {
    std::string f =
        file_3ds(object("a", point_list({0, 0, 0, 1, 0, 0, 0, 1, 0}) + face_list({0, 1, 2})) +
                 object("b", point_list({5, 0, 0, 6, 0, 0, 5, 1, 0, 6, 1, 0}) +
                                 face_list({0, 1, 2, 1, 3, 2})));
    auto m = read_3ds(f + "xyz"); // three bytes after the last chunk
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->points.size(), 7u);
    EXPECT_EQ(m->points[3], (Point{5, 0, 0}));
    // Corners count from 0 in each object, so the second object's move up by the first one's three
    // points: {1, 3, 2} becomes {4, 6, 5}.
    EXPECT_EQ(m->triangles, (std::vector<Triangle>{{0, 1, 2}, {3, 4, 5}, {4, 6, 5}}));
}

TEST(TdsReader, Errors) {
    Bytes too_many;
    too_many.le16(2).lef(0).lef(0).lef(0);
    Bytes faces_short;
    // The second of two faces stops after two corners, which is an error; last_flag_missing lacks
    // only the word after its corners and still reads.
    faces_short.le16(2).le16(0).le16(1).le16(2).le16(0).le16(0).le16(1);
    Bytes last_flag_missing;
    last_flag_missing.le16(1).le16(0).le16(1).le16(2);
    struct Case {
        std::string file, error;
    };
    // A size of 5 is less than the header it has to count, and gives the same error as a size of
    // 100 over ten bytes.
    const Case cases[] = {
        {"MM\0\0\0", "3DS: not a 3D Studio file"},
        {std::string("\x4d\x4e\x06\0\0\0", 6), "3DS: not a 3D Studio file"},
        {Bytes().le16(0x4D4D).le32(5).s, "3DS: a chunk runs past the file's end"},
        {Bytes().le16(0x4D4D).le32(100).raw("abcd").s, "3DS: a chunk runs past the file's end"},
        {file_3ds(chunk_3ds(0x4000, "no end")), "3DS: an object without a name's end"},
        {file_3ds(object("a", chunk_3ds(0x4110, ""))), "3DS: no point count"},
        {file_3ds(object("a", chunk_3ds(0x4110, too_many.s))),
         "3DS: the points run past their chunk"},
        {file_3ds(object("a", chunk_3ds(0x4120, "\1"))), "3DS: no face count"},
        {file_3ds(object("a", point_list({0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                                  chunk_3ds(0x4120, faces_short.s))),
         "3DS: the faces run past their chunk"},
        {file_3ds(object("a", point_list({0, 0, 0, 1, 0, 0}) + face_list({0, 1, 2}))),
         "a face names a point the file does not have"},
    };
    for (const Case &c : cases) {
        auto m = read_3ds(c.file);
        ASSERT_FALSE(m.ok()) << c.error;
        EXPECT_EQ(m.error(), c.error);
    }
    auto flagless = read_3ds(file_3ds(object("a", point_list({0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                                                      chunk_3ds(0x4120, last_flag_missing.s))));
    ASSERT_TRUE(flagless.ok()) << flagless.error();
    EXPECT_EQ(flagless->triangles.size(), 1u);
}

} // namespace
} // namespace cv::mesh::formats
