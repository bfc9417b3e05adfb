// Reading and writing the program's own files.

#include <gtest/gtest.h>

#include "cv/sim/fixtures.hpp"
#include "process.hpp"
#include "program/files.hpp"

namespace cv::program::test {
namespace {

TEST(ProgramFiles, LayoutAndTrainsRoundTrip) {
    TempDir dir;
    const Layout layout = sim::demo::layout();
    const TrainsFile trains = sim::demo::trains();
    ASSERT_TRUE(save_layout(dir / "l.cv-layout.json", layout).ok());
    ASSERT_TRUE(save_trains(dir / "t.cv-trains.json", trains).ok());
    const std::string text = slurp(dir / "l.cv-layout.json");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text[text.size() - 2], '\n');
    auto l = load_layout(dir / "l.cv-layout.json");
    auto t = load_trains(dir / "t.cv-trains.json");
    ASSERT_TRUE(l.ok()) << l.error();
    ASSERT_TRUE(t.ok()) << t.error();
    EXPECT_EQ(*l, layout);
    EXPECT_EQ(*t, trains);
}

TEST(ProgramFiles, WriteAtomicallyFailuresLeaveNothing) {
    TempDir dir;
    for (const char *bad : {"..", "sub/", "."}) {
        auto st = write_atomically(dir / bad, "x");
        ASSERT_FALSE(st.ok()) << bad;
        EXPECT_EQ(st.error(), (dir / bad).string() + " is not a file name");
    }
    EXPECT_FALSE(write_atomically(dir / "no" / "such" / "f.json", "x").ok());
    ASSERT_TRUE(write_atomically(dir / "f.json", "old").ok());
    // A NUL ends the name the system sees, so the first would replace f.json.
    const std::pair<std::string, const char *> named[] = {{std::string("f.json\0.svg", 10), "U+0000"},
                                                          {"f\n.json", "U+000A"}};
    for (const auto &[bad, c] : named) {
        auto st = write_atomically(dir / bad, "x");
        ASSERT_FALSE(st.ok()) << c;
        EXPECT_TRUE(st.error().ends_with(std::string(": a file name cannot hold the control character ") + c))
            << st.error();
    }
    // A failed replacement (the target is a folder now) keeps what was there.
    std::filesystem::create_directory(dir / "d.json");
    EXPECT_FALSE(write_atomically(dir / "d.json", "new").ok());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "d.json"));
    std::size_t files = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        EXPECT_EQ(e.path().extension(), ".json") << e.path();
    }
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(slurp(dir / "f.json"), "old");
}

TEST(ProgramFiles, LoadErrorsNameTheCause) {
    TempDir dir;
    std::ofstream(dir / "bad.json") << "{";
    auto missing = load_layout(dir / "missing.json");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().rfind("i/o: ", 0), 0u) << missing.error();
    auto bad = load_trains(dir / "bad.json");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().rfind("json: ", 0), 0u) << bad.error();
}

// Saving goes through the layout library: a file that cannot be written is
// an i/o error, as in every other place that saves one.
TEST(ProgramFiles, SaveErrorsAreInputOutputErrors) {
    TempDir dir;
    const std::filesystem::path missing = dir / "no" / "such";
    const Status failed[] = {
        save_layout(missing / "l.cv-layout.json", sim::demo::layout()),
        save_trains(missing / "t.cv-trains.json", sim::demo::trains()),
        save_layout(dir / "..", sim::demo::layout()),
    };
    for (const Status &st : failed) {
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error().rfind("i/o: ", 0), 0u) << st.error();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
    // A line feed in the name is refused before anything is written.
    const Status named[] = {
        save_layout(dir / "l\n.cv-layout.json", sim::demo::layout()),
        save_trains(dir / "t\n.cv-trains.json", sim::demo::trains()),
    };
    for (const Status &st : named) {
        ASSERT_FALSE(st.ok());
        EXPECT_TRUE(st.error().ends_with(": a file name cannot hold the control character U+000A")) << st.error();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

} // namespace
} // namespace cv::program::test
