// The 3D viewer: which one the editor starts and with what, the window
// arrangements the viewers are told, and the viewer ended with the editor.

#include "app/core/desktop/viewer.hpp"

#include <sys/stat.h>

#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "app/core/desktop/desktop.hpp"
#include "app_fixture.hpp"
#include "cv/testing/file_text.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

void make_program(const fs::path &p, std::string_view body) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so the script is written and closed by the end of this statement;
    // Linux refuses to execute a file that is still open for writing.
    std::ofstream(p) << "#!/bin/sh\n" << body;
    ::chmod(p.c_str(), 0755);
}

using cv::test::file_text;

using Viewer = AppTest;

TEST_F(Viewer, WhichViewerStarts) {
    const fs::path bin = dir.path() / "bin";
    const fs::path installed = bin / "Corvane3D";
    // An empty status means that the editor's status must not mention 3D, not that it must be
    // empty.
    struct Case {
        std::vector<std::string> words;
        bool install;
        std::optional<std::string> program; // none: nothing started
        std::string status;
    };
    // Just Corvane3D is ever created here, so a named program such as /opt/v is checked as the
    // words handed to the platform. The last row shows that a program named after --with-3d wins
    // over both --no-3d and the installed viewer.
    const Case cases[] = {
        {{"--with-3d", "./argv-logger"}, false, "./argv-logger", ""},
        {{"--with-3d"}, false, std::nullopt, "No 3D view is installed"},
        {{"--with-3d"}, true, installed.string(), ""},
        {{}, true, installed.string(), ""},
        {{}, false, std::nullopt, ""},
        {{"--no-3d"}, true, std::nullopt, ""},
        {{"--no-3d", "--with-3d", "/opt/v"}, true, "/opt/v", ""},
    };
    for (const Case &c : cases) {
        // Without this, the viewer installed for the fourth row would still be found in the fifth,
        // which expects none.
        fs::remove_all(bin);
        fs::create_directories(bin);
        if (c.install)
            make_program(installed, "exit 0\n");
        platform.exe = bin;
        platform.spawned.clear();
        std::vector<std::string> words = c.words;
        // Appended last, this directly follows a bare --with-3d, so those rows also show that the
        // option does not take the next flag as its program.
        words.push_back("--no-start");
        App &a = start(words);
        const std::string port = std::to_string(a.sim_server->listen_addr->port);
        if (!c.program) {
            EXPECT_TRUE(platform.spawned.empty()) << c.words.size();
            EXPECT_EQ(a.viewer_process, std::nullopt);
        } else {
            ASSERT_EQ(platform.spawned.size(), 1u) << *c.program;
            EXPECT_EQ(platform.spawned[0],
                      (std::vector<std::string>{*c.program, "--port", port, "-screen-fullscreen", "0",
                                                "-screen-width", "1200", "-screen-height", "800"}));
            EXPECT_TRUE(a.viewer_process.has_value());
        }
        if (!c.status.empty())
            EXPECT_EQ(a.status, c.status);
        else
            EXPECT_EQ(a.status.find("3D"), std::string::npos) << a.status;
        // The editor ends before the next row replaces the folder and clears the spawn record; the
        // reference a is dangling from here on.
        app.reset();
    }
}

TEST_F(Viewer, StartedByArgvWithTheRealDesktop) {
    // Just the window and clipboard calls are stubbed, so launch and collect below work on a real
    // process.
    struct Windowless final : DesktopServices {
        std::string clipboard_text() override { return {}; }
        void set_clipboard_text(std::string_view) override {}
        void set_title(std::string_view) override {}
        void repaint_after(std::chrono::milliseconds) override {}
        void cancel_close() override {}
        void close_window() override {}
        void place_window(const WindowPlacement &) override {}
    } desktop;
    // The space in the name would split the path if it went through a shell command line.
    const fs::path logger = dir.path() / "argv logger";
    make_program(logger, "printf '%s\\n' \"$@\" > '" + (dir.path() / "args.txt").string() + "'\n");
    auto p = viewer::launch(desktop, logger, 7251, viewer::kStartSize);
    ASSERT_TRUE(p.ok()) << p.error();
    // Waiting for exit status 0 ensures that the script has finished writing args.txt before it is
    // read.
    EXPECT_TRUE(wait_until([&] { return desktop.collect(*p) == std::optional<int>(0); }));
    EXPECT_EQ(file_text(dir.path() / "args.txt"),
              "--port\n7251\n-screen-fullscreen\n0\n-screen-width\n1200\n-screen-height\n800\n");

    // A path that is not there fails to start, in the viewer's own words.
    auto missing = viewer::launch(desktop, "/no/such/viewer", 7251, std::nullopt);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "cannot start the 3D view /no/such/viewer: No such file or directory");
}

TEST(ViewerWindow, PixelsRoundAndSaturate) {
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    constexpr auto min = std::numeric_limits<std::int32_t>::min();
    // Halves round away from zero, infinities and values past the 32-bit range such as 1e12 stop
    // at its ends, and NaN gives 0. Converting such values directly to an integer would be
    // undefined behaviour.
    const std::pair<double, std::int32_t> cases[] = {
        {2.5, 3},   {-2.5, -3}, {2.4, 2},        {1e12, max},
        {-1e12, min}, {std::numeric_limits<double>::infinity(), max},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto &[v, want] : cases)
        EXPECT_EQ(viewer::pixels(v), want) << v;
}

TEST_F(Viewer, ViewModesArrangeTheWindows) {
    App &a = start({"--no-start"});
    platform.screen = Monitor{2560, 1440, 1.5};
    // No viewer connected or started: nothing moves.
    a.set_view_mode(1);
    EXPECT_EQ(a.status, "The 3D view is not running");
    EXPECT_TRUE(platform.placements.empty());

    LineClient viewer(a.sim_server->listen_addr->port);
    ASSERT_TRUE(viewer.ok());
    viewer.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})");
    // No frame loop runs in this test, so each poll calls logic() itself until the editor has
    // counted the viewer.
    ASSERT_TRUE(wait_until([&] {
        a.logic();
        return a.sim_server->viewer_count() == 1;
    }));
    // Lines until one of the type asked for.
    auto next_of = [&](std::string_view type) -> std::string {
        // Lines of other types are dropped and later matches stay queued for the next call. On a
        // timeout the line stays empty, which fails the caller's comparison.
        std::string line;
        wait_until([&] {
            a.logic();
            while (auto l = viewer.poll_line())
                if (l->find("\"type\":\"" + std::string(type) + "\"") != std::string::npos) {
                    line = *l;
                    return true;
                }
            return false;
        });
        return line;
    };

    // The editor's placement is in points and the viewer's in pixels: half of 2560 is 1280 points,
    // and at scale 1.5 the viewer starts at x 1920 and measures 1920 by 2160.
    a.run_action(Action::ViewBoth);
    EXPECT_EQ(platform.placements.back(), (WindowPlacement{0, 0, 1280, 1440, false, false, true}));
    EXPECT_EQ(next_of("Window"),
              R"({"type":"Window","x":1920,"y":0,"width":1920,"height":2160,"front":false})");

    a.set_view_mode(2);
    EXPECT_TRUE(platform.placements.back().minimised);
    EXPECT_EQ(next_of("Window"),
              R"({"type":"Window","x":0,"y":0,"width":3840,"height":2160,"front":true})");

    // Counted so that mode 0 is seen to place the window exactly once, and the call without a
    // monitor not at all.
    const std::size_t placed = platform.placements.size();
    a.set_view_mode(0);
    ASSERT_EQ(platform.placements.size(), placed + 1);
    EXPECT_TRUE(platform.placements.back().maximised);
    EXPECT_FALSE(platform.placements.back().minimised);

    // Without a known monitor nothing happens.
    platform.screen.reset();
    a.set_view_mode(1);
    EXPECT_EQ(platform.placements.size(), placed + 1);
}

TEST_F(Viewer, EndsWithTheEditor) {
    platform.exe = dir.path();
    make_program(dir.path() / "Corvane3D", "exit 0\n");
    App &a = start({"--no-start"});
    ASSERT_TRUE(a.viewer_process);
    // Copied out because the editor, and its viewer_process with it, is gone after the reset,
    // while the platform's record of kills remains.
    const ProcessId p = *a.viewer_process;
    EXPECT_TRUE(platform.killed.empty());
    app.reset();
    EXPECT_EQ(platform.killed, std::vector<ProcessId>{p});
}

} // namespace
} // namespace cv::gui::test
