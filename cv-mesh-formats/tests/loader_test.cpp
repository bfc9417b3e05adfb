// The loader by file extension: every format's axes and unit, and the
// errors it gives in place of a reader.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <stop_token>

#include <gtest/gtest.h>

#include "cv/mesh/formats.hpp"
#include "helpers.hpp"

namespace cv::mesh::formats {
namespace {

using test::TempDir;

TEST(ModelLoader, EachFormatsAxesAndUnit) {
    TempDir dir;
    struct Case {
        std::string name, bytes;
        UpAxis up;
        double to_mm;
    };
    const Case cases[] = {
        {"a.stl", test::tiny_stl(), UpAxis::ZUp, 1},
        {"Model.STL", test::tiny_stl(), UpAxis::ZUp, 1},
        {"a.obj", test::tiny_obj(), UpAxis::YUp, 1},
        {"a.ply", test::tiny_ply(), UpAxis::ZUp, 1},
        {"a.3mf", test::tiny_3mf(), UpAxis::ZUp, 1},
        {"cm.3mf", test::tiny_3mf("centimeter"), UpAxis::ZUp, 10},
        {"a.gltf", test::tiny_gltf(), UpAxis::YUp, 1000},
        {"a.GlB", test::tiny_gltf(), UpAxis::YUp,
         1000}, // a glTF by its extension, whatever its form
        {"a.lwo", test::tiny_lwo(), UpAxis::YUpLeftHanded, 1000},
        {"a.3ds", test::tiny_3ds(), UpAxis::ZUp, 1},
        {"a.fbx", test::ascii_fbx("0,0,0,10,0,0,0,10,0", "0,1,-3", "100"), UpAxis::YUp, 1000},
        {"a.dae", test::collada("1", {{"0 0 0 10 0 0 0 10 0", "0 1 2"}}), UpAxis::YUp, 1000},
        {"a.b.c.stl", test::tiny_stl(), UpAxis::ZUp, 1},
    };
    for (const Case &c : cases) {
        test::write_file(dir / c.name, c.bytes);
        auto m = load_model(dir / c.name);
        ASSERT_TRUE(m.ok()) << c.name << ": " << m.error();
        EXPECT_EQ(m->up, c.up) << c.name;
        EXPECT_NEAR(m->to_mm, c.to_mm, 1e-5) << c.name;
        ASSERT_EQ(m->mesh.triangles.size(), 1u) << c.name;
        // Brought to mm with z up, every one is the same triangle of 10 units.
        Point size = m->mesh.to_z_up_mm(m->up, 1).size();
        EXPECT_NEAR(size[0], 10, 1e-4) << c.name;
    }
}

TEST(ModelLoader, ErrorsInPlaceOfAReader) {
    TempDir dir;
    const std::string list =
        "not a model file this reads (stl, obj, ply, 3mf, gltf, glb, lwo, 3ds, fbx, dae): ";
    test::write_file(dir / "model.stl.bak", test::tiny_stl());
    test::write_file(dir / ".stl", test::tiny_stl());
    test::write_file(dir / "noext", test::tiny_stl());
    test::write_file(dir / "model.st\xff", test::tiny_stl());
    test::write_file(dir / "empty.stl", "solid nothing\nendsolid nothing\n");
    test::write_file(dir / "points.obj", "v 1 2 3\nv 4 5 6\n");
    test::write_file(dir / "bad.obj", "v 0 0 0\nf a\n");
    // A negative unit would mirror the model.
    test::write_file(dir / "mirror.fbx", test::ascii_fbx("0,0,0,10,0,0,0,10,0", "0,1,-3", "-2"));
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    const Case cases[] = {
        {dir / "model.stl.bak", list + (dir / "model.stl.bak").string()},
        {dir / ".stl", list + (dir / ".stl").string()},
        {dir / "noext", list + (dir / "noext").string()},
        {dir / "model.st\xff", list + (dir / "model.st\xef\xbf\xbd").string()},
        {dir / "missing.xyz",
         (dir / "missing.xyz").string() + ": No such file or directory (os error 2)"},
        {dir / "empty.stl", "no triangles in " + (dir / "empty.stl").string()},
        {dir / "points.obj", "no triangles in " + (dir / "points.obj").string()},
        {dir / "bad.obj", "OBJ: a bad face: f a"},
        {dir / "mirror.fbx", (dir / "mirror.fbx").string() + ": its unit of -20 mm is not a positive length"},
        {"model.gltf", "model.gltf: No such file or directory (os error 2)"},
    };
    for (const Case &c : cases) {
        auto m = load_model(c.path);
        ASSERT_FALSE(m.ok()) << c.path;
        EXPECT_EQ(m.error(), c.error);
    }
}

TEST(ModelLoader, GltfBufferBesideTheModel) {
    TempDir dir;
    std::string doc = test::tiny_gltf();
    doc.replace(doc.find("data:"), doc.find('"', doc.find("data:")) - doc.find("data:"), "tri.bin");
    test::write_file(dir / "tri.gltf", doc);
    test::write_file(
        dir / "tri.bin",
        test::Bytes().lef(0).lef(0).lef(0).lef(10).lef(0).lef(0).lef(0).lef(10).lef(0).s);
    auto m = load_model(dir / "tri.gltf");
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->mesh.triangles.size(), 1u);
}

TEST(ModelLoader, RefusesFilesOverOneGibibyte) {
    TempDir dir;
    const auto path = dir / "huge.stl";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // Sparse: the size without the blocks.
    ASSERT_EQ(::ftruncate(fd, (off_t{1} << 30) + 1), 0);
    ::close(fd);
    auto m = load_model(path);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), path.string() + ": larger than 1024 MB");
}

// A name picked in a file dialog may be anything: only regular files are
// read, and a FIFO without a writer answers at once instead of waiting.
TEST(ModelLoader, ReadsRegularFilesOnly) {
    TempDir dir;
    const auto fifo = dir / "pipe.stl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.obj");
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    const Case cases[] = {
        {fifo, fifo.string() + ": not a regular file"},
        {dir / "folder.obj", (dir / "folder.obj").string() + ": Is a directory (os error 21)"},
        {dir / "line\nbreak.stl",
         (dir / "line\\u000abreak.stl").string() + ": No such file or directory (os error 2)"},
    };
    for (const Case &c : cases) {
        auto m = load_model(c.path);
        ASSERT_FALSE(m.ok()) << c.path;
        EXPECT_EQ(m.error(), c.error);
    }
}

// A read asked to stop ends part way with the cancelled text: each text
// and binary reader within its records, the loader before its reader or
// the model reader's child starts, and a large OBJ asked while it is read.
TEST(ModelLoader, AStoppedReadEndsAsCancelled) {
    std::string obj, stl = "solid s\n", ply;
    for (int i = 0; i < 20000; ++i) {
        obj += "v 1 2 3\n";
        stl += "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
               "endloop\nendfacet\n";
        ply += "0 0 0\n";
    }
    ply = "ply\nformat ascii 1.0\nelement vertex 20000\nproperty float x\nproperty float y\n"
          "property float z\nend_header\n" +
          ply;
    std::string binary_stl =
        std::string(80, ' ') + std::string("\x20\x4e\x00\x00", 4) + std::string(50 * 20000, '\0');
    std::stop_source stop;
    stop.request_stop();
    const struct {
        const char *format;
        Result<Mesh> read;
    } cases[] = {
        {"OBJ", read_obj(obj, stop.get_token())},
        {"STL", read_stl(stl, stop.get_token())},
        {"STL", read_stl(binary_stl, stop.get_token())},
        {"PLY", read_ply(ply, stop.get_token())},
    };
    for (const auto &c : cases) {
        ASSERT_FALSE(c.read.ok()) << c.format;
        EXPECT_EQ(c.read.error(), std::string(c.format) + ": the read was cancelled");
    }

    TempDir dir;
    test::write_file(dir / "m.dae", test::collada("1", {{"0 0 0 10 0 0 0 10 0", "0 1 2"}}));
    test::write_file(dir / "m.3mf", test::tiny_3mf());
    set_model_reader(dir / "no-reader-is-started");
    for (const char *name : {"m.dae", "m.3mf"}) {
        auto r = load_model(dir / name, stop.get_token());
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_EQ(r.error(), (dir / name).string() + ": the read was cancelled");
    }
    set_model_reader(CV_MODEL_READER);

    // 2 million points, which take a while to read: the read is asked to
    // stop as it runs and gives up.
    std::string big;
    for (int i = 0; i < 2'000'000; ++i)
        big += "v 1.25 2.5 3.75\n";
    test::write_file(dir / "big.obj", big);
    std::stop_source later;
    std::promise<void> started;
    auto read = std::async(std::launch::async, [&] {
        started.set_value();
        return load_model(dir / "big.obj", later.get_token());
    });
    started.get_future().wait();
    later.request_stop();
    auto r = read.get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), (dir / "big.obj").string() + ": the read was cancelled");
}

} // namespace
} // namespace cv::mesh::formats
