// Finding the viewer, cv-mcp and an assistant's tool: the order of the
// search and which entries count as found.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/core/desktop/companions.hpp"
#include "app_fixture.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

void make_file(const fs::path &p, bool executable) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    ::chmod(p.c_str(), executable ? 0755 : 0644);
}

TEST(Companions, SearchOrderAndWhatCounts) {
    TempDir t;
    const fs::path a = t.path() / "a", b = t.path() / "b";
    make_file(a / "claude.cmd", true);
    make_file(b / "claude.exe", true);
    make_file(a / "plain", false);
    make_file(b / "plain", true);
    fs::create_directories(a / "Corvane3D");
    const std::vector<fs::path> dirs{a, b};
    const std::vector<std::string> claude{"claude.exe", "claude.cmd"};

    // The folder is the outer loop: the first folder's second name wins.
    EXPECT_EQ(ai_setup::first_file(dirs, claude), a / "claude.cmd");
    EXPECT_EQ(app::first_existing_path(dirs, claude), a / "claude.cmd");
    // A folder named like the program is no program, nor a file.
    const std::vector<std::string> viewer{"Corvane3D"};
    EXPECT_EQ(app::first_existing_path(dirs, viewer), std::nullopt);
    EXPECT_EQ(ai_setup::first_file(dirs, viewer), std::nullopt);
    // A program must be one the user may run; a file need not.
    const std::vector<std::string> plain{"plain"};
    EXPECT_EQ(app::first_existing_path(dirs, plain), b / "plain");
    EXPECT_EQ(ai_setup::first_file(dirs, plain), a / "plain");
    // Nothing to try.
    EXPECT_EQ(app::first_existing_path(std::vector<fs::path>{}, claude), std::nullopt);
    EXPECT_EQ(app::first_existing_path(dirs, std::vector<std::string>{}), std::nullopt);
}

TEST(Companions, NeverTheWorkingDirectory) {
    TempDir t;
    make_file(t.path() / "cv-mcp", true);
    const fs::path before = fs::current_path();
    fs::current_path(t.path());
    const std::vector<std::string> names{"cv-mcp"};
    // An empty PATH entry, "." and other relative folders are skipped.
    for (const fs::path &dir : {fs::path(), fs::path("."), fs::path("sub/..")}) {
        EXPECT_EQ(app::first_existing_path(dir, names), std::nullopt) << dir;
        EXPECT_EQ(ai_setup::first_file(dir, names), std::nullopt) << dir;
    }
    EXPECT_EQ(ai_setup::mcp_program(fs::path()), std::nullopt);
    EXPECT_EQ(ai_setup::mcp_program(t.path()), t.path() / "cv-mcp");
    fs::current_path(before);
}

TEST(Companions, ViewerOnlyBesideTheEditor) {
    TempDir t;
    const fs::path bin = t.path() / "bin";
    fs::create_directories(bin);
    EXPECT_EQ(viewer::search_dirs(bin),
              (std::vector<fs::path>{bin, t.path() / "Resources", t.path() / "lib" / "cv-gui"}));
    // A build tree's player beside the editor's folder is not looked for.
    make_file(t.path() / "unity" / "Build" / "Corvane3D", true);
    EXPECT_EQ(viewer::resolve("", bin), std::nullopt);
    EXPECT_EQ(viewer::resolve("", std::nullopt), std::nullopt);
    make_file(t.path() / "lib" / "cv-gui" / "Corvane3D", true);
    EXPECT_EQ(viewer::resolve("", bin), t.path() / "lib" / "cv-gui" / "Corvane3D");
    // A named viewer is taken as named, unchecked.
    EXPECT_EQ(viewer::resolve("/nowhere/v", bin), fs::path("/nowhere/v"));
    EXPECT_EQ(viewer::launch_args(7250, std::pair{1200, 800}),
              (std::vector<std::string>{"--port", "7250", "-screen-fullscreen", "0",
                                        "-screen-width", "1200", "-screen-height", "800"}));
}

TEST(Companions, AssistantEntry) {
    EXPECT_EQ(ai_setup::snippet("/opt/corvane/cv-mcp"),
              "{\n  \"mcpServers\": {\n    \"corvane\": {\n      \"args\": [],\n      \"command\": "
              "\"/opt/corvane/cv-mcp\"\n    }\n  }\n}");
}

} // namespace
} // namespace cv::gui::test
