// The command line: its fields as parsed, and the program's own answers to
// --help and to a bad command line, with no display needed.

#include <gtest/gtest.h>

#include "app/core/args.hpp"
#include "harness/gui_process.hpp"

namespace cv::gui::test {
namespace {

Args parsed(const std::vector<std::string> &words) {
    auto a = Args::parse_words(words);
    EXPECT_TRUE(a.ok()) << a.error();
    return a.ok() ? *a : Args{};
}

TEST(Args, FieldsAsGiven) {
    struct Case {
        std::vector<std::string> words;
        Args want;
    };
    Args defaults;
    Args file = defaults;
    file.file = "plan.cv-layout.json";
    Args imports = defaults;
    imports.import = {"a.layout", "b.layout:z=300"};
    Args listener = defaults;
    listener.bind = "0.0.0.0";
    listener.port = 7300;
    Args bare_3d = defaults;
    bare_3d.with_3d = "";
    Args named_3d = defaults;
    named_3d.with_3d = "/opt/v/Corvane3D";
    Args flags = defaults;
    flags.demo = flags.run = flags.developer = flags.no_start = flags.no_3d = true;
    const Case cases[] = {
        {{}, defaults},
        {{"plan.cv-layout.json"}, file},
        {{"--import", "a.layout", "--import", "b.layout:z=300"}, imports},
        {{"--port", "7300", "--bind", "0.0.0.0"}, listener},
        {{"--with-3d"}, bare_3d},
        {{"--with-3d", "/opt/v/Corvane3D"}, named_3d},
        {{"--demo", "--run", "--developer", "--no-start", "--no-3d"}, flags},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const auto &w : c.words)
            line += w + " ";
        EXPECT_EQ(parsed(c.words), c.want) << line;
    }
    EXPECT_EQ(defaults.port, 7250);
}

TEST(Args, RefusesWhatIsNoCommandLine) {
    for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
             {"--port", "70000"}, {"--port", "x"}, {"--nope"}, {"--layout"}}) {
        EXPECT_FALSE(Args::parse_words(words).ok()) << words[0];
    }
}

TEST(ArgsProgram, HelpNeedsNoDisplay) {
    // No display and no configuration: --help answers before either is needed.
    Ran r = run_program({CV_GUI_EXE, "--help"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *text : {
             "Corvane editor and simulator",
             "Layout file (*.cv-layout.json)",
             "Trains file (*.cv-trains.json)",
             "Start with the built-in demo loop",
             "Open with an empty plan instead of the start screen",
             "Do not start the 3D view installed with the editor",
             "Show the mapping and debugging tools (Orvinta), ids on the plan",
             "Listener port for Orvinta, viewers and cv-mcp (default 7250)",
         })
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    // Both ways of importing say that this build has no importers yet.
    const std::string none = "This build has no importers of other programs' plans yet";
    const std::size_t first = r.out.find(none);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(none, first + 1), std::string::npos) << r.out;
    // The viewer option names no folder of a build tree.
    EXPECT_EQ(r.out.find("unity"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Build"), std::string::npos) << r.out;

    Ran v = run_program({CV_GUI_EXE, "--version"}, {"DISPLAY="});
    EXPECT_EQ(v.status, 0);
    EXPECT_NE(v.out.find("0.2.0"), std::string::npos) << v.out;

    Ran bad = run_program({CV_GUI_EXE, "--port", "banana"}, {"DISPLAY="});
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.err.find("--port"), std::string::npos) << bad.err;
}

TEST(ArgsProgram, NoDisplayFailsWithAMessage) {
    Ran r =
        run_program({CV_GUI_EXE, "--no-start", "--port", "0"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open a window"), std::string::npos) << r.err;
}

} // namespace
} // namespace cv::gui::test
