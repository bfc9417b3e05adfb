// FBX and COLLADA read in the model reader's child process: the mesh as
// the reader in this process reads it, and each way a child can stop
// (a crash, a limit, no end, a broken answer) an error naming the file.
// Stand-in readers are shell scripts that behave as a crashed or stuck
// reader would.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <stop_token>

#include <gtest/gtest.h>

#include "cv/mesh/formats.hpp"
#include "cv/testing/process_group.hpp"
#include "helpers.hpp"

namespace cv::mesh::formats {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// This program is not beside the reader: every test of it reads FBX and
// COLLADA through the reader of this build, whichever test runs alone.
class BuiltReader : public ::testing::Environment {
  public:
    void SetUp() override { set_model_reader(CV_MODEL_READER); }
};
[[maybe_unused]] const ::testing::Environment *const built_reader =
    ::testing::AddGlobalTestEnvironment(new BuiltReader);

class ChildRead : public ::testing::Test {
  protected:
    void SetUp() override { set_model_reader(CV_MODEL_READER); }
    void TearDown() override { set_model_reader(CV_MODEL_READER); }
    TempDir dir;

    // A stand-in reader: `body` as a shell script.
    fs::path reader(const std::string &name, const std::string &body) {
        const fs::path p = dir / name;
        std::ofstream(p) << "#!/bin/sh\n" << body;
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }
    fs::path triangle_fbx() {
        const fs::path p = dir / "tri.fbx";
        test::write_file(p, test::ascii_fbx("0,0,0,10,0,0,0,10,0", "0,1,-3", "100"));
        return p;
    }
};

TEST_F(ChildRead, TheChildsMeshIsTheMeshReadHere) {
    const fs::path fbx = triangle_fbx(), dae = dir / "two.dae";
    test::write_file(dae, test::collada("0.01", {{"0 0 0 1 0 0 0 1 0", "0 1 2"},
                                                 {"5 0 0 6 0 0 5 1 0 6 1 0", "0 1 2 1 3 2"}}));
    for (const fs::path &p : {fbx, dae}) {
        auto here = read_with_assimp(p);
        ASSERT_TRUE(here.ok()) << here.error();
        auto child = read_with_assimp_in_child(p);
        ASSERT_TRUE(child.ok()) << child.error();
        EXPECT_EQ(child->mesh, here->mesh) << p;
        EXPECT_EQ(child->to_mm, here->to_mm) << p;
        auto loaded = load_model(p);
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        EXPECT_EQ(loaded->mesh, here->mesh);
        EXPECT_EQ(loaded->up, UpAxis::YUp);
    }
    // The reader's own error comes back as it stands.
    test::write_file(dir / "junk.fbx", "this is no FBX file");
    auto junk = read_with_assimp_in_child(dir / "junk.fbx");
    ASSERT_FALSE(junk.ok());
    EXPECT_EQ(junk.error(), read_with_assimp(dir / "junk.fbx").error());
}

TEST_F(ChildRead, AChildThatStopsIsAnErrorNamingTheFile) {
    const fs::path file = triangle_fbx();
    // Each limit kept apart from the other: a spinning child gets the time
    // it takes to use its CPU second on a busy machine.
    const ReaderLimits quick{64, 1, 1}, cpu_only{64, 1, 60};
    struct Case {
        const char *name, *script;
        ReaderLimits limits;
        std::string why;
    };
    const Case cases[] = {
        {"crash", "kill -SEGV $$\n", quick, "SIGSEGV"},
        {"abort", "kill -ABRT $$\n", quick, "SIGABRT"},
        {"spin", "while :; do :; done\n", cpu_only, "over the CPU time limit of 1 s"},
        {"stuck", "exec sleep 20\n", quick, "it took longer than 1 s"},
        {"quiet", "exec sleep 20 >/dev/null\n", quick, "it took longer than 1 s"},
        {"status", "exit 5\n", quick, "exit status 5"},
    };
    for (const Case &c : cases) {
        set_model_reader(reader(c.name, c.script));
        auto r = read_with_assimp_in_child(file, c.limits);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), file.string() + ": the model reader stopped (" + c.why +
                                 "): the file is damaged or too large")
            << c.name;
    }

    // Answers that are not what a reader of this build writes.
    auto header = [](unsigned version, unsigned kind) {
        return test::Bytes().raw("CVMR").le32(version).u8(kind);
    };
    test::Bytes bad_corner = header(1, 0).led(1.0).le32(1).le32(0).le32(1).le32(0);
    bad_corner.led(0).led(0).led(0).le32(0).le32(0).le32(1);
    const struct {
        const char *name;
        std::string answer, why;
    } answers[] = {
        {"nothing", "", "the answer is not the model reader's"},
        {"other", header(2, 0).s, "the answer is of version 2, not 1"},
        {"short", header(1, 0).led(1.0).le32(5).s, "the answer's mesh is cut short"},
        {"corner", bad_corner.s,
         "the answer's mesh is broken: a face names a point the file does not have"},
        {"memory", header(1, 2).s, "over the memory limit of 64 MB"},
    };
    for (const auto &a : answers) {
        const fs::path bytes = dir / (std::string(a.name) + ".answer");
        test::write_file(bytes, a.answer);
        set_model_reader(reader(a.name, "cat " + bytes.string() + "\n"));
        auto r = read_with_assimp_in_child(file, quick);
        ASSERT_FALSE(r.ok()) << a.name;
        EXPECT_EQ(r.error(), file.string() + ": the model reader stopped (" + a.why +
                                 "): the file is damaged or too large")
            << a.name;
    }

    // The reader's own error is shown as text, whatever bytes it sent, and
    // at most a notice's length of it.
    const struct {
        const char *name;
        std::string text, shown;
    } errors[] = {
        {"bytes", "m.fbx: bad name \xFF\xC3(", "m.fbx: bad name \uFFFD\uFFFD("},
        {"long", std::string(100000, 'e'), std::string(2000, 'e') + "\u2026"},
    };
    for (const auto &e : errors) {
        const fs::path bytes = dir / (std::string(e.name) + ".answer");
        test::write_file(bytes, header(1, 1).le32(static_cast<std::uint32_t>(e.text.size())).le32(0).raw(e.text).s);
        set_model_reader(reader(e.name, "cat " + bytes.string() + "\n"));
        auto r = read_with_assimp_in_child(file, quick);
        ASSERT_FALSE(r.ok()) << e.name;
        EXPECT_EQ(r.error(), e.shown) << e.name;
    }
}

// COLLADA whose array of 9 numbers says it holds 400 million: Assimp
// makes room for them all.
TEST_F(ChildRead, TheReaderStopsAtItsMemoryLimit) {
    std::string doc = test::collada("1", {{"0 0 0 1 0 0 0 1 0", "0 1 2"}});
    doc.replace(doc.find("count=\"9\""), 9, "count=\"400000000\"");
    test::write_file(dir / "big.dae", doc);
    auto r = read_with_assimp_in_child(dir / "big.dae", ReaderLimits{64, 20, 60});
    ASSERT_FALSE(r.ok());
    const std::string stopped = (dir / "big.dae").string() + ": the model reader stopped (";
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's allocator ends the program itself when memory runs
    // out, as its options say (an exit status, or SIGABRT).
    EXPECT_TRUE(r.error().starts_with(stopped)) << r.error();
    EXPECT_TRUE(r.error().ends_with("): the file is damaged or too large")) << r.error();
#else
    EXPECT_EQ(r.error(),
              stopped + "over the memory limit of 64 MB): the file is damaged or too large");
#endif
}

// The limit counts the memory the reader uses, not what it only reserves:
// an array of 9 numbers that says it holds 30 million has Assimp make room
// for 120 MB that it never fills.
TEST_F(ChildRead, TheMemoryLimitCountsMemoryInUse) {
    std::string doc = test::collada("1", {{"0 0 0 1 0 0 0 1 0", "0 1 2"}});
    doc.replace(doc.find("count=\"9\""), 9, "count=\"30000000\"");
    test::write_file(dir / "roomy.dae", doc);
    auto r = read_with_assimp_in_child(dir / "roomy.dae", ReaderLimits{64, 20, 60});
    ASSERT_FALSE(r.ok());
    // Assimp's own finding, as it reads the file here without limits.
    EXPECT_EQ(r.error(), read_with_assimp(dir / "roomy.dae").error());
    EXPECT_EQ(r.error().find("the model reader stopped"), std::string::npos) << r.error();
}

// The reader runs in a process group of its own, and nothing of the
// group outlives the read: not what it started when it is cancelled, nor
// something it started that holds the answer's pipe after it has answered.
TEST_F(ChildRead, NoProcessOfTheReaderOutlivesTheRead) {
    const fs::path file = triangle_fbx(), pid = dir / "reader.pid";
    // A reader that starts a process holding the pipe, then hangs.
    set_model_reader(reader("hang", "echo $$ > " + pid.string() + ".part\nmv " + pid.string() +
                                        ".part " + pid.string() + "\nsleep 60 &\nexec sleep 60\n"));
    std::stop_source stop;
    auto read = std::async(std::launch::async, [&] {
        return read_with_assimp_in_child(file, ReaderLimits{64, 60, 60}, stop.get_token());
    });
    long group = 0;
    for (int i = 0; i < 2000 && group == 0; ++i) {
        std::ifstream in(pid);
        if (!(in >> group) || cv::test::processes_in_group(group).size() < 2)
            group = 0, std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(group, 0) << "the reader and its child did not start";
    stop.request_stop();
    ASSERT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto r = read.get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), file.string() + ": the read was cancelled");
    EXPECT_TRUE(cv::test::group_ends(group));

    // The real reader, behind a process that holds its pipe: its answer is
    // taken once it has ended, well before the 60 s it may take.
    fs::remove(pid);
    set_model_reader(reader("held", "echo $$ > " + pid.string() + "\nsleep 60 &\nexec " +
                                        std::string(CV_MODEL_READER) + " \"$@\"\n"));
    auto held = read_with_assimp_in_child(file, ReaderLimits{64, 60, 60});
    ASSERT_TRUE(held.ok()) << held.error();
    EXPECT_EQ(held->mesh, read_with_assimp(file)->mesh);
    std::ifstream in(pid);
    ASSERT_TRUE(in >> group);
    EXPECT_TRUE(cv::test::group_ends(group));
}

TEST_F(ChildRead, AMissingReaderIsNamed) {
    const fs::path file = triangle_fbx();
    set_model_reader(dir / "nowhere" / "cv-model-read");
    auto r = load_model(file);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), file.string() +
                             ": the model reader cv-model-read is not installed beside "
                             "the program (" +
                             (dir / "nowhere" / "cv-model-read").string() + ")");
}

// A file gone between the loader's read and the child's: the reader says
// it cannot open it, not that the file is damaged.
TEST_F(ChildRead, AFileTheReaderCannotOpenIsSaidSo) {
    const fs::path gone = dir / "gone.fbx";
    auto r = read_with_assimp_in_child(gone, {64, 10, 20});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), gone.string() + ": the model reader cannot open it");
}

// A shell command's exit status (-1 when it did not exit) and standard
// output.
std::pair<int, std::string> shell(const std::string &command) {
    FILE *p = ::popen(command.c_str(), "r");
    if (!p)
        return {-1, ""};
    std::string out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    const int st = ::pclose(p);
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// The reader as a program a user may come across in bin/: it answers as
// the others do.
TEST(ModelReaderProgram, AnswersHelpAndVersion) {
    struct Case {
        std::string args;
        int status;
        std::string starts; // standard output and error together
    };
    const Case cases[] = {
        {"--help", 0, "Reads one FBX or COLLADA model for Corvane's programs"},
        {"-h", 0, "Reads one FBX or COLLADA model"},
        {"--version", 0, "cv-model-read 0.2.0\n"},
        {"-V", 0, "cv-model-read 0.2.0\n"},
        {"", 2, "error: it takes --memory-mb=<n>"},
        {"--memory-mb=0 a.fbx", 2, "error: "},
    };
    for (const Case &c : cases) {
        const auto [status, out] = shell(std::string("'") + CV_MODEL_READER + "' " + c.args + " 2>&1");
        EXPECT_EQ(status, c.status) << c.args << "\n" << out;
        EXPECT_TRUE(out.starts_with(c.starts)) << c.args << "\n" << out;
        if (c.args != "-V" && c.args != "--version") {
            EXPECT_NE(out.find("Usage: cv-model-read --memory-mb=<n> <file.fbx|file.dae>"), std::string::npos)
                << c.args << "\n" << out;
        }
    }
}

// A model file that is not there, or not a file, is named on standard
// error, with a status that is not success, and nothing is answered.
TEST(ModelReaderProgram, AFileItCannotReadIsNamed) {
    TempDir dir;
    const std::pair<fs::path, std::string> cases[] = {
        {dir / "missing.fbx", "error: cannot open " + (dir / "missing.fbx").string() + ": No such file or directory\n"},
        {dir.path(), "error: " + dir.path().string() + " is not a file\n"},
    };
    for (const auto &[file, said] : cases) {
        const auto [status, out] = shell(std::string("'") + CV_MODEL_READER + "' --memory-mb=64 '" +
                                         file.string() + "' 2>'" + (dir / "err.txt").string() + "'");
        EXPECT_EQ(status, 66) << file;
        EXPECT_EQ(out, "") << file;
        std::ifstream err(dir / "err.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}), said);
    }
}

} // namespace
} // namespace cv::mesh::formats
