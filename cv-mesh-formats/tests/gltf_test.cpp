// glTF 2.0 in both forms: buffers from the binary chunk, data URIs and
// files beside the model; the node walk; the accessors.

#include <openssl/evp.h>

#include <cmath>
#include <fstream>
#include <tuple>

#include <gtest/gtest.h>

#include "cv/mesh/formats.hpp"
#include "cv/mesh/glb.hpp"
#include "helpers.hpp"

namespace cv::mesh::formats {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;

// Standard base64 with padding. EVP_EncodeBlock writes four characters for every three bytes begun
// and then a NUL, which the extra byte of `out` holds; its return value leaves the NUL out, so the
// resize drops it. For 84 bytes the string is made 4 * 28 + 1 = 113 long and cut to 112.
std::string base64(std::string_view s) {
    std::string out(4 * ((s.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()),
                            reinterpret_cast<const unsigned char *>(s.data()),
                            static_cast<int>(s.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// A GLB file: a 12-byte header, the JSON chunk and, when `bin` is given, the binary chunk. Without
// `bin` no chunk is written at all, which is how the tests get a GLB with no binary data.
std::string glb(const std::string &json, const std::optional<std::string> &bin) {
    std::string j = json;
    // A JSON chunk must end on a multiple of four and is padded with spaces, which JSON ignores:
    // 241 characters become 244. It has to come before `total` is worked out, since both the
    // file's length and the chunk's length count the padding.
    j.resize((j.size() + 3) / 4 * 4, ' ');
    Bytes b;
    std::size_t total = 12 + 8 + j.size() + (bin ? 8 + bin->size() : 0);
    b.raw("glTF").le32(2).le32(static_cast<std::uint32_t>(total));
    b.le32(static_cast<std::uint32_t>(j.size())).le32(0x4E4F534A).raw(j);
    // The binary chunk goes in as it stands, with no padding, and its length is the length of
    // `bin`; tests that append indices may therefore give a chunk that is no multiple of four.
    if (bin)
        b.le32(static_cast<std::uint32_t>(bin->size())).le32(0x004E4942).raw(*bin);
    return b.s;
}

// The bytes of a buffer of 32-bit floats, four to a number: three numbers are one point of 12
// bytes, so the 21 numbers of seven points make the 84 bytes that the byteLengths below name.
std::string floats(std::initializer_list<float> v) {
    Bytes b;
    for (float f : v)
        b.lef(f);
    return b.s;
}

// Seven points: a triangle at x 0..1, one at x 10..11, and one left over.
const std::string kSeven =
    floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 10, 0, 0, 11, 0, 0, 10, 1, 0, 5, 5, 5});

// A document of one mesh over accessor 0 (the positions of buffer view 0),
// placed by `nodes` in `scenes`, with the given buffers.
std::string document(const std::string &buffers, const std::string &nodes = R"([{"mesh":0}])",
                     const std::string &scenes = R"("scene":0,"scenes":[{"nodes":[0]}])",
                     const std::string &primitive = R"({"attributes":{"POSITION":0}})",
                     std::size_t count = 7, const std::string &more = "") {
    // The view's length follows `count`, not the buffer: 7 gives 84 bytes, while 8 gives 96 and
    // runs past a buffer of 84. `more` lands behind accessor 0 and must begin with a comma;
    // `primitive` may be several, parted by commas. Tests edit the finished text by searching for
    // pieces such as `}],"buffers"` and `"count":7`, so a change of key order or spacing here
    // breaks them.
    return R"({"asset":{"version":"2.0"},)" + scenes + R"(,"nodes":)" + nodes +
           R"(,"meshes":[{"primitives":[)" + primitive +
           R"(]}],"accessors":[{"bufferView":0,"componentType":5126,"count":)" +
           std::to_string(count) + R"(,"type":"VEC3"})" + more +
           R"(],"bufferViews":[{"buffer":0,"byteLength":)" + std::to_string(12 * count) +
           R"(}],"buffers":)" + buffers + "}";
}

// With no folder the reader has nowhere to look for buffer files, and a uri that names one is an
// error; tests about such files pass the folder.
Result<Mesh> read(const std::string &bytes, const std::optional<fs::path> &folder = std::nullopt) {
    return read_gltf(bytes, folder);
}

TEST(GltfReader, ReadsTheWritersFiles) {
    const Mesh box = Mesh::prism(40, 20, 10, false);
    auto bytes = glb::write_glb(box, glb::kPlaceholderGrey);
    ASSERT_TRUE(bytes.ok());
    auto m = read(*bytes);
    ASSERT_TRUE(m.ok()) << m.error();
    ASSERT_EQ(m->triangles.size(), 16u);
    // Three points for each of the 16 triangles: the count holds only while neither the writer nor
    // the reader joins equal corners.
    ASSERT_EQ(m->points.size(), 48u);
    // Back in mm with z up, the first corner is the box's first point.
    Mesh mm = m->to_z_up_mm(UpAxis::YUp, 1000);
    // The writer's file is in metres with y up, hence the factor 1000 and the turn back to z up.
    // Comparing a single point also pins the order of the points; the tolerance takes up the
    // rounding to 32-bit floats.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(mm.points[0][k], box.points[0][k], 1e-4);
    // The size over all points shows a swapped axis or a wrong scale that the first point alone
    // might not.
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(mm.size()[k], box.size()[k], 1e-4);
}

TEST(GltfReader, ReadsTheKitModels) {
    std::size_t files = 0;
    // The iterator throws when the folder is missing, which fails the test; a folder without any
    // GLB file is caught by the count after the loop.
    for (const auto &e : fs::recursive_directory_iterator(CV_KIT_MODELS)) {
        if (e.path().extension() != ".glb")
            continue;
        ++files;
        // The model's own folder goes along, so that a buffer kept in a file beside it can be
        // found.
        auto m = read(test::read_file(e.path()), e.path().parent_path());
        ASSERT_TRUE(m.ok()) << e.path() << ": " << m.error();
        EXPECT_GT(m->triangles.size(), 0u) << e.path();
    }
    // Without this the test would pass having read nothing.
    EXPECT_GT(files, 0u);
}

// The same seven points by every way a document can hold its buffer, so one expected mesh serves
// all the cases. None of them needs a folder.
TEST(GltfReader, BufferSources) {
    const std::string data = base64(kSeven);
    struct Case {
        const char *name;
        std::string bytes;
    };
    // The media type of a data URI plays no part, and what follows the comma is decoded as base64
    // even where no `;base64` says so. For a data URI the decoded bytes count and not the
    // byteLength: the last case says 1, yet its view of 84 bytes is read.
    const Case cases[] = {
        {"binary chunk", glb(document(R"([{"byteLength":84}])"), kSeven)},
        {"empty uri, binary chunk", glb(document(R"([{"byteLength":84,"uri":""}])"), kSeven)},
        {"octet stream",
         document(R"([{"byteLength":84,"uri":"data:application/octet-stream;base64,)" + data +
                  "\"}]")},
        {"no media type", document(R"([{"byteLength":84,"uri":"data:;base64,)" + data + "\"}]")},
        {"no marker either", document(R"([{"byteLength":84,"uri":"data:,)" + data + "\"}]")},
        {"another media type",
         document(R"([{"byteLength":84,"uri":"data:model/x-whatever;base64,)" + data + "\"}]")},
        {"data URI in a GLB",
         glb(document(R"([{"byteLength":84,"uri":"data:;base64,)" + data + "\"}]"), std::nullopt)},
        {"byteLength that is wrong",
         document(R"([{"byteLength":1,"uri":"data:;base64,)" + data + "\"}]")},
    };
    for (const Case &c : cases) {
        auto m = read(c.bytes);
        ASSERT_TRUE(m.ok()) << c.name << ": " << m.error();
        // Without indices the points are taken three at a time, so the seventh begins no triangle;
        // it still stays in the list of points.
        EXPECT_EQ(m->points.size(), 7u) << c.name;
        EXPECT_EQ(m->triangles, (std::vector<Triangle>{{0, 1, 2}, {3, 4, 5}})) << c.name;
    }
}

TEST(GltfReader, BufferErrors) {
    struct Case {
        std::string bytes, error;
    };
    // The three broken base64 texts fail in different ways: padding before the end, a length that
    // is no multiple of four, and a space inside. `data:abc` has no comma and gets as far as the
    // view, which then finds too few bytes.
    const Case cases[] = {
        {document(R"([{"byteLength":84}])"), "glTF: no binary chunk"},
        {glb(document(R"([{"byteLength":84}])"), std::nullopt), "glTF: no binary chunk"},
        {document(R"([{"byteLength":84,"uri":"data:abc"}])"),
         "glTF: buffer view 0 runs past the end of buffer 0"},
        {document(R"([{"byteLength":84,"uri":"data:;base64,AA=A"}])"),
         "glTF: buffer 0: its data is not base64"},
        {document(R"([{"byteLength":84,"uri":"data:;base64,AAA"}])"),
         "glTF: buffer 0: its data is not base64"},
        {document(R"([{"byteLength":84,"uri":"data:;base64,AA AA"}])"),
         "glTF: buffer 0: its data is not base64"},
        {document(R"([{"byteLength":84,"uri":"model.bin"}])"), "glTF: a buffer in another file"},
        {document(R"([{"byteLength":84,"uri":7}])"), "glTF: buffer 0: its uri is not text"},
    };
    // No folder is passed, so `model.bin` is refused for being another file, whether or not there
    // is one of that name.
    for (const Case &c : cases) {
        auto m = read(c.bytes);
        ASSERT_FALSE(m.ok()) << c.error;
        EXPECT_EQ(m.error(), c.error);
    }
}

TEST(GltfReader, BufferFilesInsideTheFolderOnly) {
    TempDir root;
    fs::create_directories(root / "model/sub");
    const fs::path folder = root / "model";
    test::write_file(folder / "model.bin", kSeven);
    // The percent sign is part of the file's name on disk. The uri `a%20b.bin` must find this
    // file, as there is none with a space in its name.
    test::write_file(folder / "a%20b.bin", kSeven);
    test::write_file(folder / "sub/part.bin", kSeven);
    // Holds good points, so a uri that wrongly reached it would give a mesh and fail the test,
    // instead of being refused for some other reason.
    test::write_file(root / "secret.bin", kSeven);
    fs::create_symlink(root / "secret.bin", folder / "link.bin");
    fs::create_directory_symlink(root.path(), folder / "up");
    // The target is relative to the link's own folder and so stays inside it. The uri is refused
    // all the same: a link is not followed, wherever it leads.
    fs::create_symlink("model.bin", folder / "inner-link.bin");

    for (const char *uri : {"model.bin", "a%20b.bin", "sub/part.bin", "./sub//part.bin"}) {
        auto m = read(document(std::string(R"([{"byteLength":84,"uri":")") + uri + "\"}]"), folder);
        ASSERT_TRUE(m.ok()) << uri << ": " << m.error();
        EXPECT_EQ(m->triangles.size(), 2u) << uri;
    }
    // Four backslashes in this source are two in the JSON text and one in the uri. Backslashes,
    // drive letters and server paths are refused on every platform, also where a backslash would
    // be an ordinary character of a file name.
    for (const char *uri :
         {"../secret.bin", "sub/../../secret.bin", "sub\\\\..\\\\..\\\\secret.bin", "/etc/hostname",
          "\\\\\\\\server\\\\share\\\\x.bin", "//server/share/x.bin", "C:/x.bin", "C:x.bin",
          "link.bin", "up/secret.bin", "inner-link.bin", "file:///etc/hostname"}) {
        auto m = read(document(std::string(R"([{"byteLength":84,"uri":")") + uri + "\"}]"), folder);
        ASSERT_FALSE(m.ok()) << uri;
        // The text as the document holds it, its escapes undone.
        std::string shown = uri;
        // Each pair of backslashes becomes one. The step past the one just kept matters: of the
        // four before `server` two must remain, and a search from the same place would pair them
        // again and leave one.
        for (std::size_t at = 0; (at = shown.find("\\\\", at)) != std::string::npos; ++at)
            shown.replace(at, 2, "\\");
        EXPECT_EQ(m.error(), "glTF: a buffer outside the model's folder: " + shown);
    }
    // A path that stays inside the folder but has no file gets the system's error with the full
    // path, not the refusal above.
    auto missing = read(document(R"([{"byteLength":84,"uri":"gone.bin"}])"), folder);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "glTF: " + (folder / "gone.bin").string() +
                                   ": No such file or directory (os error 2)");
    auto dir = read(document(R"([{"byteLength":84,"uri":"sub"}])"), folder);
    ASSERT_FALSE(dir.ok());
    // Only the start is compared, so the system's wording for reading a directory is left open.
    EXPECT_EQ(dir.error().rfind("glTF: " + (folder / "sub").string() + ": ", 0), 0u) << dir.error();
}

TEST(GltfReader, BufferFilesAreReadOnceWithinOneBudget) {
    TempDir dir;
    const fs::path folder = dir.path();
    // Longer than its buffers: only their bytes are read.
    test::write_file(folder / "model.bin", kSeven + std::string(100, '\x7f'));
    // Unused buffers are never gathered, whatever they name.
    auto unused = read(document(R"([{"byteLength":84,"uri":"model.bin"},)"
                                R"({"byteLength":5,"uri":"data:;base64,AA=A"},)"
                                R"({"byteLength":84,"uri":"gone.bin"}])"),
                       folder);
    // View 0 uses buffer 0 alone. Were the other two gathered, the bad base64 or the missing file
    // would be the error.
    ASSERT_TRUE(unused.ok()) << unused.error();
    EXPECT_EQ(unused->triangles.size(), 2u);

    // Buffer 0 ends at its byteLength even where the file goes on.
    std::string two = document(R"([{"byteLength":40,"uri":"model.bin"},)"
                               R"({"byteLength":184,"uri":"./model.bin"}])");
    // A second view makes buffer 1 a used one, so that both are gathered. The 28 is the length of
    // the view's text being replaced. The two buffers name one file in two spellings, with
    // different byteLengths.
    two.replace(two.find(R"({"buffer":0,"byteLength":84})"), 28,
                R"({"buffer":0,"byteLength":84},{"buffer":1,"byteLength":84})");
    // The file holds 184 bytes, but buffer 0 ends at 40 and its view wants 84. The longer buffer 1
    // on the same file must not lend it the rest.
    auto short_view = read(two, folder);
    ASSERT_FALSE(short_view.ok());
    EXPECT_EQ(short_view.error(), "glTF: buffer view 0 runs past the end of buffer 0");
    // With 84 in place of 40 the view fits exactly. The search finds buffer 0, since no length of
    // 40 stands earlier in the text.
    two.replace(two.find(R"("byteLength":40)"), 15, R"("byteLength":84)");
    auto both = read(two, folder);
    ASSERT_TRUE(both.ok()) << both.error();
    EXPECT_EQ(both->points[1], (Point{1, 0, 0}));

    struct Case {
        std::string buffers, error;
    };
    std::string four, thirty_one;
    // Each buffer is 1 GiB, exactly the whole budget, so the second one already exceeds it. Four
    // make 2^32 bytes, a sum that would come to 0 in a 32-bit counter and look as if it fitted.
    // Every buffer counts, though all name the same file.
    for (int i = 0; i < 31; ++i) {
        std::string b = std::string(i ? "," : "") + R"({"byteLength":1073741824,"uri":"huge.bin"})";
        thirty_one += b;
        if (i < 4)
            four += b;
    }
    // A sparse file of 1 GiB takes no room on the disk.
    {
        // The temporary stream is closed at the end of this statement, so the byte is written
        // before the file is resized. The shift is done in 64 bits.
        std::ofstream(folder / "huge.bin").put('\0');
        fs::resize_file(folder / "huge.bin", std::uint64_t{1} << 30);
    }
    const Case cases[] = {
        {R"([{"byteLength":200,"uri":"model.bin"}])",
         "glTF: buffer 0: " + (folder / "model.bin").string() +
             " holds 184 bytes, fewer than its byteLength 200"},
        {R"([{"uri":"model.bin"}])", "glTF: buffer 0 has no byteLength"},
        {R"([{"byteLength":0,"uri":"model.bin"}])", "glTF: buffer 0 has no byteLength"},
        {"[" + four + "]", "glTF: the buffers hold more than 1024 MB in all"},
        {"[" + thirty_one + "]", "glTF: the buffers hold more than 1024 MB in all"},
    };
    for (const Case &c : cases) {
        // Every buffer is used: each gets a view.
        std::string d = document(c.buffers);
        std::string views;
        for (std::size_t i = 1; i < 31 && c.buffers.find("huge") != std::string::npos; ++i)
            views += R"(,{"buffer":)" + std::to_string(i) + R"(,"byteLength":84})";
        // One past the match is just behind the last view's closing brace, so whole views with a
        // leading comma can go in. For the cases without `huge.bin` the inserted text is empty and
        // the document stays as it was.
        d.replace(d.find(R"(}],"buffers")") + 1, 0, views);
        auto m = read(d, folder);
        ASSERT_FALSE(m.ok()) << c.error;
        EXPECT_EQ(m.error(), c.error);
    }
}

// Only point 1 is checked: at (1, 0, 0) it shows scale, turn and shift at once, where the origin
// would show the shift alone.
TEST(GltfReader, NodeTransforms) {
    const std::string buffers =
        R"([{"byteLength":84,"uri":"data:;base64,)" + base64(kSeven) + "\"}]";
    struct Case {
        const char *name;
        std::string nodes;
        Point second; // where the point (1, 0, 0) lands
    };
    // A node scales first, then turns, then moves, and its parent's transform comes after its own.
    // First case: (1,0,0) is scaled to (2,0,0) by the child and moved to (2,1,0) by the parent.
    // Last case: (3,0,0), then (0,3,0), then (1,3,0). A matrix lists its columns one after the
    // other, so 5, 6, 7 near its end are the translation. Rotations are x, y, z, w.
    const Case cases[] = {
        {"translation over scale",
         R"([{"translation":[0,1,0],"children":[1]},{"scale":[2,2,2],"mesh":0}])",
         {2, 1, 0}},
        {"matrix", R"([{"matrix":[1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1],"mesh":0}])", {6, 6, 7}},
        {"quarter turn about z",
         R"([{"rotation":[0,0,0.70710678,0.70710678],"mesh":0}])",
         {0, 1, 0}},
        {"translation, rotation and scale",
         R"([{"translation":[1,0,0],"rotation":[0,0,0.70710678,0.70710678],"scale":[3,1,1],"mesh":0}])",
         {1, 3, 0}},
    };
    for (const Case &c : cases) {
        auto m = read(document(buffers, c.nodes));
        ASSERT_TRUE(m.ok()) << c.name << ": " << m.error();
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(m->points[1][k], c.second[k], 1e-6) << c.name;
    }
}

TEST(GltfReader, WalkOrderScenesAndPrimitives) {
    const std::string buffers =
        R"([{"byteLength":84,"uri":"data:;base64,)" + base64(kSeven) + "\"}]";
    // One mesh under two nodes is added twice; the last root pushed comes
    // first.
    auto twice = read(document(buffers, R"([{"mesh":0},{"mesh":0,"translation":[0,0,100]}])",
                               R"("scene":0,"scenes":[{"nodes":[0,1]}])"));
    ASSERT_TRUE(twice.ok()) << twice.error();
    ASSERT_EQ(twice->points.size(), 14u);
    // Only the second node is moved by 100 in z, so its copy stands first in the points.
    EXPECT_EQ(twice->points[0][2], 100);
    // Each copy gives two triangles, so number 2 is the first of the second copy: corners 0, 1, 2
    // moved up by the 7 points already there.
    EXPECT_EQ(twice->triangles[2], (Triangle{7, 8, 9}));

    // Without a default scene the first is read, and only it.
    auto first = read(document(buffers, R"([{"mesh":0},{"mesh":0}])",
                               R"("scenes":[{"nodes":[0]},{"nodes":[1,1]}])"));
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->points.size(), 7u);
    // Scene 1 lists its node twice and gives 14 points, scene 0 gives 7, so the count tells which
    // scene was read. A node listed twice is added twice.
    auto second = read(document(buffers, R"([{"mesh":0},{"mesh":0}])",
                                R"("scene":1,"scenes":[{"nodes":[0]},{"nodes":[1,1]}])"));
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second->points.size(), 14u);

    struct Case {
        const char *name;
        std::string primitive;
        std::size_t points, triangles;
    };
    // Primitives that are no triangles, or have no positions, are passed over without an error and
    // leave no points behind. Mode 4 is what a primitive without a mode means.
    const Case cases[] = {
        {"lines", R"({"attributes":{"POSITION":0},"mode":1})", 0, 0},
        {"no positions", R"({"attributes":{"NORMAL":0}})", 0, 0},
        {"triangles said", R"({"attributes":{"POSITION":0},"mode":4})", 7, 2},
    };
    for (const Case &c : cases) {
        auto m = read(document(buffers, R"([{"mesh":0}])", R"("scene":0,"scenes":[{"nodes":[0]}])",
                               c.primitive));
        ASSERT_TRUE(m.ok()) << c.name << ": " << m.error();
        EXPECT_EQ(m->points.size(), c.points) << c.name;
        EXPECT_EQ(m->triangles.size(), c.triangles) << c.name;
    }
}

TEST(GltfReader, StripsAndFansAsGltfDefinesThem) {
    const std::string buffers =
        R"([{"byteLength":84,"uri":"data:;base64,)" + base64(kSeven) + "\"}]";
    // Every other triangle of a strip turned back, so that all face one way.
    const std::vector<Triangle> strip{{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4}, {4, 5, 6}};
    // The shared corner 0 comes last in each triangle. As with a strip, n corners give n - 2
    // triangles: five from seven. The comparison is exact, so a turned order of the same corners
    // would fail too.
    const std::vector<Triangle> fan{{1, 2, 0}, {2, 3, 0}, {3, 4, 0}, {4, 5, 0}, {5, 6, 0}};
    for (auto [mode, want] : {std::pair{5, strip}, std::pair{6, fan}}) {
        auto m = read(document(buffers, R"([{"mesh":0}])", R"("scene":0,"scenes":[{"nodes":[0]}])",
                               R"({"attributes":{"POSITION":0},"mode":)" + std::to_string(mode) +
                                   "}"));
        ASSERT_TRUE(m.ok()) << mode << ": " << m.error();
        EXPECT_EQ(m->triangles, want) << mode;
    }
    // With indices the same over the listed corners; two corners make none.
    for (auto [mode, corners, want] :
         {std::tuple{5, std::vector<unsigned>{6, 5, 4, 3}, std::vector<Triangle>{{6, 5, 4}, {5, 3, 4}}},
          std::tuple{6, std::vector<unsigned>{6, 5, 4, 3}, std::vector<Triangle>{{5, 4, 6}, {4, 3, 6}}},
          std::tuple{5, std::vector<unsigned>{6, 5}, std::vector<Triangle>{}},
          std::tuple{6, std::vector<unsigned>{6}, std::vector<Triangle>{}}}) {
        // One byte for each index, to go with component type 5121. The lists of two and one
        // corners must give an empty mesh and no error; with one, the number of corners less two
        // would fall below zero.
        Bytes idx;
        for (unsigned c : corners)
            idx.u8(c);
        const std::string bin = kSeven + idx.s;
        const std::string more = R"(,{"bufferView":1,"componentType":5121,"count":)" +
                                 std::to_string(corners.size()) + R"(,"type":"SCALAR"})";
        std::string json = document(R"([{"byteLength":)" + std::to_string(bin.size()) + "}]",
                                    R"([{"mesh":0}])", R"("scene":0,"scenes":[{"nodes":[0]}])",
                                    R"({"attributes":{"POSITION":0},"indices":1,"mode":)" +
                                        std::to_string(mode) + "}",
                                    7, more);
        // The insertion point is just before the last view's closing brace. The new text therefore
        // begins with the brace that closes view 0 and leaves its own view open for the brace
        // already there. The indices begin at byte 84, right behind the points.
        json.replace(json.find(R"(}],"buffers")"), 0,
                     R"(},{"buffer":0,"byteOffset":84,"byteLength":)" +
                         std::to_string(corners.size()));
        auto m = read(glb(json, bin));
        ASSERT_TRUE(m.ok()) << mode << ": " << m.error();
        EXPECT_EQ(m->triangles, want) << mode << " over " << corners.size();
    }
}

TEST(GltfReader, VersionOneAndRequiredExtensions) {
    const std::string buffers =
        R"([{"byteLength":84,"uri":"data:;base64,)" + base64(kSeven) + "\"}]";
    const std::string ok = document(buffers);
    // Changes the first match in a copy of the good document, so each case differs from it in one
    // place. `from` must occur: otherwise find gives npos and replace throws.
    auto with = [&](const std::string &from, const std::string &to) {
        std::string d = ok;
        d.replace(d.find(from), from.size(), to);
        return d;
    };
    const std::string v1 = "glTF: glTF 1.0 files are not supported: save the model as glTF 2.0";
    struct Case {
        std::string bytes, error;
    };
    // Any version 1 is refused alike, be it longer text or a plain number. In the last case the
    // material extension comes first in the list and is passed over; the error names the one that
    // stops the read.
    const Case cases[] = {
        {with(R"("version":"2.0")", R"("version":"1.0")"), v1},
        {with(R"("version":"2.0")", R"("version":"1.0.3")"), v1},
        {with(R"("version":"2.0")", R"("version":1)"), v1},
        {with(R"({"asset")", R"({"extensionsRequired":["KHR_draco_mesh_compression"],"asset")"),
         "glTF: the file requires the extension KHR_draco_mesh_compression, which is not "
         "supported here"},
        {with(R"({"asset")",
              R"({"extensionsRequired":["KHR_materials_unlit","EXT_meshopt_compression"],"asset")"),
         "glTF: the file requires the extension EXT_meshopt_compression, which is not supported "
         "here"},
    };
    for (const Case &c : cases) {
        auto m = read(c.bytes);
        ASSERT_FALSE(m.ok()) << c.bytes;
        EXPECT_EQ(m.error(), c.error);
    }
    // Extensions of materials and textures leave the geometry as it is.
    auto m = read(with(R"({"asset")",
                       R"({"extensionsRequired":["KHR_materials_pbrSpecularGlossiness",)"
                       R"("KHR_texture_transform"],"asset")"));
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->triangles.size(), 2u);
}

TEST(GltfReader, Indices) {
    // Indices of each unsigned type after the seven points, one or two left
    // over dropped.
    struct Case {
        int type;
        std::string bytes;
        std::size_t count;
    };
    // The counts leave one, two and no indices over after the first three. The left-over ones, 0
    // and 1, are valid points, so they are dropped for not making a triangle and not for being out
    // of range.
    const Case cases[] = {
        {5121, Bytes().u8(6).u8(5).u8(4).u8(0).s, 4},
        {5123, Bytes().le16(6).le16(5).le16(4).le16(0).le16(1).s, 5},
        {5125, Bytes().le32(6).le32(5).le32(4).s, 3},
    };
    for (const Case &c : cases) {
        const std::string bin = kSeven + c.bytes;
        const std::string more = R"(,{"bufferView":1,"componentType":)" + std::to_string(c.type) +
                                 R"(,"count":)" + std::to_string(c.count) + R"(,"type":"SCALAR"})";
        std::string json = document(R"([{"byteLength":)" + std::to_string(bin.size()) + "}]",
                                    R"([{"mesh":0}])", R"("scene":0,"scenes":[{"nodes":[0]}])",
                                    R"({"attributes":{"POSITION":0},"indices":1})", 7, more);
        json.replace(json.find(R"(}],"buffers")"), 0,
                     R"(},{"buffer":0,"byteOffset":84,"byteLength":)" +
                         std::to_string(c.bytes.size()));
        auto m = read(glb(json, bin));
        ASSERT_TRUE(m.ok()) << c.type << ": " << m.error();
        EXPECT_EQ(m->triangles, (std::vector<Triangle>{{6, 5, 4}})) << c.type;
    }
}

TEST(GltfReader, SparsePositions) {
    // Point 1 replaced by (9, 9, 9) through a sparse part.
    const std::string bin = kSeven + Bytes().u8(1).u8(0).u8(0).u8(0).s + floats({9, 9, 9});
    std::string json = document(R"([{"byteLength":)" + std::to_string(bin.size()) + "}]");
    // Goes into accessor 0 ahead of its type, with a comma at its end. Views 1 and 2, which it
    // names, are added next, in that order.
    json.replace(
        json.find(R"("type":"VEC3"})"), 0,
        R"("sparse":{"count":1,"indices":{"bufferView":1,"componentType":5121},"values":{"bufferView":2}},)");
    json.replace(
        json.find(R"(}],"buffers")"), 0,
        R"(},{"buffer":0,"byteOffset":84,"byteLength":1},{"buffer":0,"byteOffset":88,"byteLength":12)");
    auto m = read(glb(json, bin));
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->points[1], (Point{9, 9, 9}));
    // The point after the replaced one must be as it was: a wrong offset or stride would spill
    // into it.
    EXPECT_EQ(m->points[2], (Point{0, 1, 0}));
}

TEST(GltfReader, DocumentErrors) {
    const std::string buffers =
        R"([{"byteLength":84,"uri":"data:;base64,)" + base64(kSeven) + "\"}]";
    struct Case {
        std::string bytes, error;
    };
    // The GLB headers are built with an explicit length because they contain NULs, which would
    // otherwise end the string after five bytes. Where the expected text is only `glTF: `, the
    // rest of the message is left open.
    const Case cases[] = {
        {document(buffers, R"([{"mesh":0}])", R"("scenes":[])"), "glTF: no scene"},
        {document(buffers, R"([{"mesh":0}])", R"("scene":3,"scenes":[{"nodes":[0]}])"),
         "glTF: the default scene 3 is not in the file"},
        {document(buffers, R"([{"mesh":0,"children":[4]}])"),
         "glTF: node 0 names child 4, which the file does not have"},
        {document(buffers, R"([{"mesh":2}])"),
         "glTF: node 0 names mesh 2, which the file does not have"},
        {document(buffers, R"([{"mesh":0}])", R"("scene":0,"scenes":[{"nodes":[0]}])",
                  R"({"attributes":{"POSITION":0}})", 8),
         "glTF: buffer view 0 runs past the end of buffer 0"},
        {"{\"asset\":", "glTF: "},
        {"[1,2]", "glTF: the document is not a JSON object"},
        {R"({"scenes":[{"nodes":[0]}]})", "glTF: "},
        {std::string("glTF\x01\0\0\0", 8) + std::string(12, '\0'),
         "glTF: glTF 1.0 files are not supported: save the model as glTF 2.0"},
        {std::string("glTF\x03\0\0\0", 8) + std::string(12, '\0'), "glTF: GLB version 3, not 2"},
        {"glTF", "glTF: the GLB file ends within its header"},
    };
    for (const Case &c : cases) {
        auto m = read(c.bytes);
        ASSERT_FALSE(m.ok()) << c.error;
        EXPECT_EQ(m.error().substr(0, c.error.size()), c.error) << m.error();
    }
    // An accessor that reaches past its view, and positions of another type.
    std::string past = document(buffers);
    // The accessor needs 84 bytes and now starts at 4, so it ends at 88 in a view of 84. The view
    // itself still fits its buffer, which makes this the accessor's error.
    past.replace(past.find(R"("count":7)"), 9, R"("count":7,"byteOffset":4)");
    auto m = read(past);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), "glTF: accessor 0 runs past the end of buffer view 0");
    std::string ints = document(buffers);
    // 5125 is as wide as 5126, four bytes, so all sizes still fit and only the type can be at
    // fault.
    ints.replace(ints.find("5126"), 4, "5125");
    auto n = read(ints);
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(n.error(), "glTF: accessor 0 holds positions that are not three 32-bit floats");
}

// Lists past their bound are refused from the text, before anything is
// parsed, with their count; within the bound the model reads.
TEST(GltfReader, ListsAreBoundedBeforeTheyAreParsed) {
    const std::string buffers =
        R"([{"byteLength":84,"uri":"data:;base64,)" + base64(kSeven) + "\"}]";
    // `document` puts its own brackets around the primitives, so a list made by `repeated` has to
    // lose its pair first.
    auto unbracketed = [](const std::string &list) { return list.substr(1, list.size() - 2); };
    auto repeated = [](const std::string &item, std::size_t n) {
        std::string s = "[";
        for (std::size_t i = 0; i < n; ++i)
            s += (i ? "," : "") + item;
        return s + "]";
    };
    // Exactly at the bound, which is still allowed. The scene names only node 0, so the other
    // 99,999 add no points.
    const std::string many_nodes = repeated(R"({"mesh":0})", 100'000);
    EXPECT_TRUE(read(document(buffers, many_nodes)).ok());
    struct Case {
        const char *name;
        std::string bytes, error;
    };
    const std::string accessor =
        R"(,{"bufferView":0,"componentType":5126,"count":1,"type":"VEC3"})";
    // These follow the accessor that `document` writes itself: 200,000 here make the 200,001 of
    // the error. Each begins with the comma that `more` needs.
    std::string accessors;
    for (int i = 0; i < 200'000; ++i)
        accessors += accessor;
    // Every list but that of the accessors is one item over its bound by itself. The children all
    // name node 0, their own parent, a loop that is never walked because the count is refused
    // first. Lists without a bound of their own, such as extras, fall under the general one of
    // 1,000,000 and are named by their path.
    const Case cases[] = {
        {"nodes", document(buffers, repeated("{}", 100'001)),
         "glTF: the file lists 100001 nodes, more than the 100000 read here"},
        {"children",
         document(buffers, "[{\"mesh\":0,\"children\":" + repeated("0", 100'001) + "}]"),
         "glTF: the file lists 100001 children of nodes, more than the 100000 read here"},
        {"primitives",
         document(buffers, R"([{"mesh":0}])", R"("scene":0,"scenes":[{"nodes":[0]}])",
                  unbracketed(repeated(R"({"attributes":{"POSITION":0}})", 100'001))),
         "glTF: the file lists 100001 primitives, more than the 100000 read here"},
        {"accessors",
         document(buffers, R"([{"mesh":0}])", R"("scene":0,"scenes":[{"nodes":[0]}])",
                  R"({"attributes":{"POSITION":0}})", 7, accessors),
         "glTF: the file lists 200001 accessors, more than the 200000 read here"},
        {"extras", document(buffers, R"([{"mesh":0,"extras":)" + repeated("1", 1'000'001) + "}]"),
         "glTF: the file lists 1000001 values in \"nodes.extras\", more than the 1000000 read "
         "here"},
    };
    for (const Case &c : cases) {
        auto m = read(c.bytes);
        ASSERT_FALSE(m.ok()) << c.name;
        EXPECT_EQ(m.error(), c.error) << c.name;
    }
    // Lists each within their bound, more values than the bound in all.
    const std::string ones = repeated("1", 900'000);
    // Four lists of 900,000 would make 3.6 million and pass; the fifth brings 4.5 million, over
    // the 4 million for the whole file.
    auto values =
        read(document(buffers, R"([{"mesh":0,"extras":{"a":)" + ones + ",\"b\":" + ones +
                                   ",\"c\":" + ones + ",\"d\":" + ones + ",\"e\":" + ones + "}}]"));
    ASSERT_FALSE(values.ok());
    // The last digits are left open, since the document's other values are counted along with the
    // 4,500,000 of the lists.
    EXPECT_TRUE(values.error().starts_with("glTF: the file holds 45000")) << values.error();
    EXPECT_TRUE(values.error().ends_with(" JSON values, more than the 4000000 read here"))
        << values.error();
}

// 48 MB of empty nodes, which tinygltf would take many gigabytes for.
TEST(GltfReader, AFileOfEmptyNodesIsRefusedByCount) {
    TempDir dir;
    std::string doc = R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0]}],"nodes":[{})";
    // Room for the whole text at once: 16 million nodes of three characters are 48,000,000 bytes,
    // a little below the 50,331,648 reserved, so the string is not copied as it grows.
    doc.reserve(48u << 20);
    const std::size_t n = 16'000'000;
    // Starts at 1 because the first node is already in the opening text, which has no comma before
    // it.
    for (std::size_t i = 1; i < n; ++i)
        doc += ",{}";
    doc += "]}";
    test::write_file(dir / "empty.gltf", doc);
    // Through `load_model` and a file on disk, so the bound is shown to hold on the way a user's
    // model takes, not only in `read_gltf`.
    auto m = load_model(dir / "empty.gltf");
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), "glTF: the file lists 16000000 nodes, more than the 100000 read here");
}

} // namespace
} // namespace cv::mesh::formats
