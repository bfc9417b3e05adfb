// The module commands applied through the frame, as a session applies them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "arm_fixtures.hpp"
#include "cv/edit/command.hpp"
#include "module_fixtures.hpp"

namespace cv::edit {
namespace {

using test::expect_label;
using test::expect_refused;
using test::one_module;

// m2's board shares the side x = 1300 with m1's board and carries no track, so whatever edges a
// command reports belong to m1 unless a test adds more.
Layout two_modules() {
    Layout l = one_module();
    l.boards.push_back(test::module_board("m2", 1300, -250, 2600, 250));
    l.modules.push_back(test::module_record("m2", "H0-B96"));
    return l;
}

TEST(ModuleArms, RefusalsNameTheProblemAndChangeNothing) {
    const double inf = std::numeric_limits<double>::infinity();
    AddModule twice;
    twice.id = "m1";
    // The cases run against a fresh two_modules() with boards 0 and 1. Board 2 is therefore one
    // past the end, and "m1" is an id already taken. Where a list of modules is given, the message
    // names the unknown one; where a number is infinite or NaN, it names the command and the
    // field.
    const std::pair<EditCommand, std::string> cases[] = {
        {AddModule{}, "a module needs an id of its own"},
        {twice, "a module needs an id of its own"},
        {UpdateModule{}, "no such module"},
        {SetBoardModule{0, "nope"}, "no such module"},
        {SetBoardModule{2, ""}, "no such board"},
        {FindPlates{"nope"}, "no such module"},
        {MoveModules{{"m1", "nope", "m2"}, 10, 0, 0, {}}, "no such module: nope"},
        {MoveModule{"nope", 0, 0, 0, {}}, "no such module"},
        {MoveModules{{"m1"}, inf, 0, 0, {}}, "move_modules: dx is not a finite number"},
        {MoveModule{"m1", 0, 0, std::nan(""), {}}, "move_module: rot_deg is not a finite number"},
        {MoveModule{"m1", 0, 0, 0, {0, inf}}, "move_module: about is not a finite number"},
        {ImportModule{Layout{}, {0, 0}}, "the file holds no module"},
        {ImportModule{one_module(), {inf, 0}}, "import_module: at is not a finite number"},
    };
    for (const auto &[c, message] : cases)
        expect_refused(two_modules(), c, message);
    // A file with a module record but no boards is refused with a message of its own, distinct
    // from the one for a file without modules. Import centres the boards on the given point, so it
    // needs at least one.
    Layout boardless;
    boardless.modules.push_back(test::module_record("x"));
    expect_refused(two_modules(), ImportModule{boardless, {0, 0}}, "the module has no boards");
}

// The commands run one after another on the same layout, so their order matters: m3 must exist
// before a board can go to it, and m1 is removed last because the plates and the move still need
// it.
TEST(ModuleArms, LabelsKeysAndChangedIds) {
    Layout l = two_modules();
    AddModule add;
    add.id = "m3";
    add.name = "Yard";
    auto out = test::run(l, add);
    expect_label(out, "New module Yard", "ed-new-module");
    EXPECT_EQ(out->args, (IssueArgs{{"name", IssueText{"Yard"}}}));

    UpdateModule up;
    // The cast copies the whole record into the Module part of the command. Its id stays m1, which
    // is how the command finds the module to change.
    static_cast<Module &>(up) = l.modules[0];
    up.name = "Renamed";
    expect_label(test::run(l, up), "Change module", "ed-change-module");
    EXPECT_EQ(l.modules[0].name, "Renamed") << "kept in its place";

    expect_label(test::run(l, SetBoardModule{1, "m3"}), "Board to module", "ed-board-module");
    EXPECT_EQ(l.boards[1].module, "m3");
    // An empty module id is valid here and takes the board off its module.
    expect_label(test::run(l, SetBoardModule{1, ""}), "Board to module", "ed-board-module");
    EXPECT_EQ(l.boards[1].module, "");

    // t1 runs from x = 0 to x = 1300, so it meets both short sides of m1's board and gives two
    // plates.
    out = test::run(l, FindPlates{"m1"});
    expect_label(out, "2 end plates", "ed-end-plates");
    EXPECT_EQ(l.modules[0].plates.size(), 2u);

    out = test::run(l, MoveModule{"m1", 5, 0, 0, {}});
    expect_label(out, "Move module", "ed-move-module");
    EXPECT_EQ(out->changed, (std::vector<std::string>{"t1.1"}));
    // An empty list of modules is no error, unlike a list with an unknown id in it.
    out = test::run(l, MoveModules{{}, 5, 0, 0, {}});
    expect_label(out, "Move modules", "ed-move-module");

    // JoinPlates and RemoveOnModule accept an unknown module and report a count of 0, whereas
    // FindPlates and the moves refuse one.
    out = test::run(l, JoinPlates{"nope"});
    expect_label(out, "Join 0 tracks at the end plates", "ed-join-plates");
    EXPECT_EQ(out->args, (IssueArgs{{"n", IssueNum{0, 0}}}));

    out = test::run(l, RemoveOnModule{"nope"});
    expect_label(out, "0 removed", "ed-remove-on-module");

    expect_label(test::run(l, RemoveModule{"m1"}), "Remove module", "ed-remove-module");
    EXPECT_EQ(l.boards[0].module, "") << "the board stays, without module";
}

TEST(ModuleArms, MoveThenJoinAtThePlates) {
    Layout l = two_modules();
    // t2.1 starts at the point where t1.1 ends, but at node c instead of b, so the two tracks
    // touch without being connected. Index 2 makes it a separate piece from t1, which keeps it
    // from moving or staying together with t1.
    test::add_straight(l, "t2.1", "c", "d", {1300, 0}, {2600, 0}).source.index = 2;
    l.edges.back().source.part_no = "24130";
    l.track_ends = {{"a", false}, {"b", false}, {"c", false}, {"d", false}};
    // Half a millimetre apart: joined; 3 mm apart: not.
    Layout near = l;
    // Both distances start from a copy of the same layout; otherwise the second move would add to
    // the first, and the first join would already have tied the tracks together.
    ASSERT_TRUE(test::run(near, MoveModule{"m2", 0.5, 0, 0, {}}).ok());
    auto joined = test::run(near, JoinPlates{"m2"});
    expect_label(joined, "Join 1 tracks at the end plates", "ed-join-plates");
    Layout far = l;
    ASSERT_TRUE(test::run(far, MoveModule{"m2", 3, 0, 0, {}}).ok());
    expect_label(test::run(far, JoinPlates{"m2"}), "Join 0 tracks at the end plates", "ed-join-plates");
}

TEST(ModuleArms, RemovingABoardFindsThePlatesAgain) {
    Layout l = two_modules();
    // m1 now owns both boards, which turns x = 1300 into an inner side. Once board 1 is gone it is
    // an outer side again, where t1 ends, and the plates stored on the module must reflect that
    // although nobody asked for them to be found.
    l.boards[1].module = "m1";
    l.modules.pop_back();
    ASSERT_TRUE(test::run(l, RemoveBoard{1}).ok());
    EXPECT_EQ(l.modules[0].plates.size(), 2u) << "the track crosses both short sides";
    // Removing the last board takes the module's record with it.
    ASSERT_TRUE(test::run(l, RemoveBoard{0}).ok());
    EXPECT_TRUE(l.modules.empty()) << "no boards left";
}

} // namespace
} // namespace cv::edit
