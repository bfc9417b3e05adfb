// The module commands and the end-plate check of the real program on a file.
#include <gtest/gtest.h>

#include <filesystem>

#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/module_plan.hpp"
#include "cv/testing/temp_config.hpp"
#include "mcp_calls.hpp"

namespace cv::mcp {
namespace {

using test::call;
using test::McpProcess;

// Runs module edits and the plan check through one server process on a saved plan, then reads the
// file back to see what the edits left there. The helper wraps a command, which must already be
// valid JSON because it is inserted as it stands, into the arguments of the edit tool. Refused and
// empty edits come first, then the check, then two edits that change the plan.
std::string edit_args(const std::string &command) { return R"({"command":)" + command + "}"; }

TEST(ModuleTools, EditsAndTheEndPlateCheckOnAFile) {
    cv::test::TempConfig cfg;
    // Written before the process starts; the 480 mm limit expected from the check comes from this
    // profile, not from the plan.
    cfg.write("profiles/x.cv-profiles.json", cv::test::kNarrowB96Profiles);
    const std::string path = (cfg.dir() / "modules.cv-layout.json").string();
    ASSERT_TRUE(save_layout_file(path, cv::test::module_plan()).ok());
    McpProcess p({"--layout", path});

    // m1 exists, so this shows that a single unknown id is enough to refuse the whole command.
    auto refused = call(p, 1, "edit", edit_args(R"({"op":"move_modules","ids":["m1","nope"],"dx":10})"));
    EXPECT_TRUE(refused.is_error);
    EXPECT_NE(refused.text.find("no such module: nope"), std::string::npos) << refused.text;
    // Unlike the move, joining plates with an unknown id is no error: it succeeds and reports 0
    // tracks.
    auto none = call(p, 2, "edit", edit_args(R"({"op":"join_plates","id":"nope"})"));
    ASSERT_FALSE(none.is_error) << none.text;
    EXPECT_NE(none.text.find("Join 0 tracks at the end plates"), std::string::npos) << none.text;
    auto empty = call(p, 3, "edit", edit_args(R"({"op":"import_module","at":{"x":0,"y":0},"module":{"format_version":1,"name":"x","nodes":[],"edges":[]}})"));
    EXPECT_TRUE(empty.is_error);
    EXPECT_NE(empty.text.find("the file holds no module"), std::string::npos) << empty.text;

    // The user's profile makes H0-B96 480 mm wide: the 500 mm plate is too
    // wide; H0-B96 facing H0-E96 fits the track, not the landscape.
    auto checked = call(p, 4, "check");
    ASSERT_FALSE(checked.is_error) << checked.text;
    std::vector<std::string> found;
    for (const json::Value &i : checked.value.find("problems")->as_array())
        if (i.find("check")->as_string() == "modules")
            found.push_back(i.find("message")->as_string());
    // Findings of other checks are filtered out above, but the order of these two still counts.
    EXPECT_EQ(found, (std::vector<std::string>{"end plate A of Bf is 500 mm wide, H0-B96 is 480 mm",
                                               "end plates A of Bf (H0-B96) and B of Yard (H0-E96) do not fit"}));

    auto plates = call(p, 5, "edit", edit_args(R"({"op":"find_plates","id":"m1"})"));
    ASSERT_FALSE(plates.is_error) << plates.text;
    EXPECT_NE(plates.text.find("2 end plates"), std::string::npos) << plates.text;
    auto moved = call(p, 6, "edit", edit_args(R"({"op":"move_module","id":"m2","dx":100})"));
    ASSERT_FALSE(moved.is_error) << moved.text;
    EXPECT_NE(moved.text.find("Move module"), std::string::npos) << moved.text;
    // No save was requested, so the file on disk shows that edits are written as they are made.
    // The corner at x 1400 already includes the 100 mm shift, and the two plates found for m1 are
    // stored with its module.
    auto saved = load_layout_file(path);
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->boards[1].outline[0], (Vec2{1400, -250}));
    EXPECT_EQ(saved->modules[0].plates.size(), 2u);
}

} // namespace
} // namespace cv::mcp
