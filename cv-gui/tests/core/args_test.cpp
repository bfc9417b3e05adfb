// The command line: its fields as parsed, and the program's own answers to
// --help and to a bad command line, with no display needed.

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/args.hpp"
#include "cv/server/plan_loader.hpp"
#include "cv/testing/temp_dir.hpp"
#include "harness/gui_process.hpp"

namespace cv::gui::test {
namespace {

// Checks the command line at two levels. The Args tests parse word lists in process and compare
// the fields, while the ArgsProgram tests start the built editor with no display and read its exit
// status and output: 0 for help and version, 2 for a bad command line, 1 when no window can be
// opened. parsed() serves the first kind: a refusal is recorded as a failure with the parser's
// error, and default Args are returned so that the caller's comparison can still run.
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
    // Each expected value is a copy of the defaults with only the named fields changed. Comparing
    // whole structs therefore also catches an option that disturbs a field it should not touch.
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
    // The table compares defaults with defaults and would agree on whatever port they held, so the
    // number itself is pinned here; the help text checked below states it too.
    EXPECT_EQ(defaults.port, 7250);
}

TEST(Args, RefusesWhatIsNoCommandLine) {
    // In turn: a port above 65535, a port that is no number, an unknown option, and an option
    // without its value.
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
             "Open with an empty plan instead of the start page",
             "Start no 3D viewer, not even a Corvane3D found beside the editor (none comes with this "
             "build)",
             "Show the mapping and debugging tools (Orvinta), ids on the plan",
             "Listener port for Orvinta, viewers and cv-mcp (default 7250)",
         })
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    // That this build has no importers is said once, in the words of
    // `cv-sim import --help`.
    const std::size_t said = r.out.find(server::kImportFormatsHelp);
    // Must stop the test on failure: the next search starts behind the text found, and npos plus a
    // length would wrap round to a small, meaningless offset.
    ASSERT_NE(said, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("no importers", said + server::kImportFormatsHelp.size()), std::string::npos)
        << r.out;
    // The plan is named once, as the usage line names it.
    EXPECT_NE(r.out.find("\n  FILE "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("FILE FILE"), std::string::npos) << r.out;
    // The viewer options name no folder of a build tree, nor a viewer this
    // build does not have; nothing names a particular device.
    for (const char *text : {"unity", "Build", "player", "iPad", "installed with the editor"})
        EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n" << r.out;

    for (const char *flag : {"--version", "-V"}) {
        Ran v = run_program({CV_GUI_EXE, flag}, {"DISPLAY="});
        EXPECT_EQ(v.status, 0);
        // Compared whole, newline included, so a change of version has to be made here as well.
        EXPECT_EQ(v.out, "cv-gui 0.2.0\n");
    }
}

TEST(ArgsProgram, ABadCommandLinePrintsTheErrorAndTheUsage) {
    // The last case is two plain words: only one FILE is accepted, so the second is an error.
    for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
             {"--port", "banana"}, {"--port", "99999"}, {"--nope"}, {"a", "b"}}) {
        std::vector<std::string> argv{CV_GUI_EXE};
        argv.insert(argv.end(), words.begin(), words.end());
        Ran bad = run_program(argv, {"DISPLAY=", "WAYLAND_DISPLAY="});
        EXPECT_EQ(bad.status, 2) << words[0];
        EXPECT_TRUE(bad.err.starts_with("error: ")) << bad.err;
        EXPECT_NE(bad.err.find("\n\nUsage: cv-gui [OPTIONS] [FILE]"), std::string::npos) << bad.err;
        // The usage already follows the error after a blank line, so a pointer to --help must not
        // appear as well. Everything goes to the error stream, and standard output stays empty.
        EXPECT_EQ(bad.err.find("Could not convert"), std::string::npos) << bad.err;
        EXPECT_EQ(bad.err.find("Run with --help"), std::string::npos) << bad.err;
        EXPECT_EQ(bad.out, "");
    }
    // The message has to name the option, the value as typed and the permitted range, not merely
    // refuse.
    Ran port = run_program({CV_GUI_EXE, "--port", "99999"}, {"DISPLAY="});
    EXPECT_NE(port.err.find("--port: '99999' is not a port number: ports run from 0 to 65535"),
              std::string::npos)
        << port.err;
}

TEST(ArgsProgram, NoDisplayFailsWithAMessage) {
    // Port 0 lies within the permitted range, so parsing succeeds and the failure comes from the
    // missing display, hence status 1 and not 2. By socket convention 0 asks the system for a free
    // port, which avoids a clash with an editor on the default one.
    Ran r =
        run_program({CV_GUI_EXE, "--no-start", "--port", "0"}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot open a window"), std::string::npos) << r.err;
}

// The library's messages reach the log before the window is needed.
TEST(ArgsProgram, TrackLibraryMessagesAreLoggedAsSuch) {
    cv::test::TempDir dir;
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the program starts. A lone brace is unfinished JSON and cannot be parsed.
    std::ofstream(dir / "broken.json") << "{";
    // Library and configuration folders both point into the temporary folder, which keeps the run
    // away from the user's own. The exit status is left unchecked, since the run has no display
    // either.
    Ran r = run_program({CV_GUI_EXE, "--no-start", "--port", "0"},
                        {"DISPLAY=", "WAYLAND_DISPLAY=", "CV_LIBRARY_DIR=" + dir.path().string(),
                         "CV_CONFIG_DIR=" + (dir / "config").string()});
    // Begins at the closing bracket and ends after the path, so neither what the log puts in front
    // nor the wording of the parse error is fixed by this test.
    const std::string line = "] track library: " + (dir / "broken.json").string() + ": ";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
}

} // namespace
} // namespace cv::gui::test
