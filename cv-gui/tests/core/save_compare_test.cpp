// What Save compares before it writes over the plan's file, in the real
// window under Xvfb with a zenity that a script stands in for: another
// program's rewrite that puts size and modification time back, and a
// version put in place while the save is being written.

#include <fstream>

#include <gtest/gtest.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/file_text.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/testing/write_pause.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;
using cv::test::TempDir;

using cv::test::file_text;

Layout plan_in(const fs::path &p) {
    auto l = load_layout_file(p);
    EXPECT_TRUE(l.ok()) << p << ": " << l.error();
    return l.ok() ? *l : Layout{};
}

class SaveCompare : public ::testing::Test {
  protected:
    fs::path plan() const { return dir.path() / "p.cv-layout.json"; }
    fs::path asked() const { return dir.path() / "asked.txt"; }
    fs::path answer() const { return dir.path() / "answer.txt"; }
    // zenity: each question's arguments go after the others into
    // asked.txt, and it answers once answer.txt is there.
    void put_zenity() {
        put_script(dir.path() / "bin", "zenity",
                   "printf '%s\\n' \"$@\" >> " + asked().string() + "\nwhile [ ! -f " +
                       answer().string() + " ]; do sleep 0.05; done\ncat " + answer().string() +
                       "\n");
    }
    std::size_t questions() const {
        const std::string text = file_text(asked());
        std::size_t n = 0;
        for (auto at = text.find("--question\n"); at != std::string::npos;
             at = text.find("--question\n", at + 1))
            ++n;
        return n;
    }
    std::unique_ptr<GuiProcess> start(std::uint16_t port) {
        const char *path = std::getenv("PATH");
        return std::make_unique<GuiProcess>(
            std::vector<std::string>{plan().string(), "--port", std::to_string(port)},
            dir.path() / "config",
            std::vector<std::string>{"PATH=" + (dir.path() / "bin").string() + ":" +
                                     (path ? path : "/usr/bin:/bin")});
    }
    bool shows_plan(GuiProcess &g, bool unsaved = false) {
        const std::string title =
            unsaved ? "p.cv-layout.json • — Corvane" : "p.cv-layout.json — Corvane";
        return wait_until([&] { return g.window_name() == title; });
    }
    std::string question_text() const {
        return "--text=p.cv-layout.json in " + dir.path().string() +
               " was changed by another program since it was opened or saved here.";
    }

    TempDir dir;
};

// Ctrl+S after another program rewrote the plan with bytes of the same
// length and put its modification time back, in place and by rename: the
// question comes each time.
TEST_F(SaveCompare, ARewriteThatKeepsSizeAndTimeIsAskedAbout) {
    put_zenity();
    std::ofstream(answer()) << "Keep mine\n";
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Mine")).ok());
    const std::uint16_t port = free_port();
    auto g = start(port);
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(shows_plan(*g)) << g->window_name();

    const struct {
        const char *what;
        bool by_rename;
    } cases[] = {{"in place", false}, {"by rename", true}};
    std::size_t n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(lay_piece(port, static_cast<int>(500 * n)));
        ASSERT_TRUE(shows_plan(*g, true));
        std::string theirs = file_text(plan());
        const auto at = theirs.find("\"Mine\"");
        ASSERT_NE(at, std::string::npos);
        theirs.replace(at, 6, "\"Mind\"");
        const auto time = fs::last_write_time(plan());
        if (c.by_rename) {
            const fs::path other = dir.path() / "theirs.tmp";
            std::ofstream(other, std::ios::binary) << theirs;
            fs::last_write_time(other, time);
            fs::rename(other, plan());
        } else {
            std::fstream(plan(), std::ios::binary | std::ios::in | std::ios::out) << theirs;
            fs::last_write_time(plan(), time);
        }
        ASSERT_EQ(plan_in(plan()).name, "Mind");
        ++n;

        ASSERT_TRUE(g->keys("ctrl+s").ok());
        ASSERT_TRUE(wait_until([&] { return questions() == n; }))
            << probed_value(*g, "status-line");
        EXPECT_NE(file_text(asked()).find(question_text()), std::string::npos)
            << file_text(asked());
        // Keep mine: this version over theirs.
        ASSERT_TRUE(wait_until([&] { return plan_in(plan()).name == "Mine"; }))
            << probed_value(*g, "status-line");
        EXPECT_EQ(plan_in(plan()).edges.size(), n);
    }
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
}

// Another program renames its version onto the plan while the editor's
// save is being written: the save writes nothing, says nothing of
// "Saved", and asks; Keep mine then writes this version.
TEST_F(SaveCompare, AVersionPutInPlaceDuringTheSaveIsAskedAbout) {
    put_zenity();
    Layout mine = new_layout("Mine");
    // Text enough that writing it takes milliseconds, not microseconds.
    mine.notes = std::string(std::size_t{24} << 20, 'n');
    ASSERT_TRUE(save_layout_file(plan(), mine).ok());
    const std::uint16_t port = free_port();
    auto g = start(port);
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(shows_plan(*g)) << g->window_name();

    // The editor is stopped within microseconds of making its temporary
    // file; a stop that came after its save ended is tried again.
    bool during = false;
    int saves = 0;
    for (; saves < 5 && !during; ++saves) {
        ASSERT_TRUE(lay_piece(port, 500 * saves));
        ASSERT_TRUE(shows_plan(*g, true));
        cv::test::WritePause pause(plan(), g->pid());
        ASSERT_TRUE(g->keys("ctrl+s").ok());
        during = pause.during_write(
            [&] { ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs")).ok()); });
        if (!during) {
            ASSERT_TRUE(shows_plan(*g)) << probed_value(*g, "status-line");
        }
    }
    ASSERT_TRUE(during) << "each save ended before the editor was stopped";

    ASSERT_TRUE(wait_until([&] { return questions() == 1; })) << probed_value(*g, "status-line");
    EXPECT_NE(file_text(asked()).find(question_text()), std::string::npos) << file_text(asked());
    // While the question waits: theirs on disk, this version unsaved.
    EXPECT_EQ(plan_in(plan()).name, "Theirs");
    EXPECT_TRUE(shows_plan(*g, true)) << g->window_name();
    if (saves == 1) {
        EXPECT_FALSE(probed_value(*g, "status-line").starts_with("Saved"))
            << probed_value(*g, "status-line");
    }

    std::ofstream(answer()) << "Keep mine\n";
    ASSERT_TRUE(wait_until([&] {
        return probed_value(*g, "status-line") == "Saved " + plan().string();
    })) << probed_value(*g, "status-line");
    const Layout kept = plan_in(plan());
    EXPECT_EQ(kept.name, "Mine");
    EXPECT_EQ(kept.edges.size(), static_cast<std::size_t>(saves));
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
}

} // namespace
} // namespace cv::gui::test
