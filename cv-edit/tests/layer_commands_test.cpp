// Layer, height and grade, board, drawing and settings commands, applied
// through the frame as a session applies them.
#include <gtest/gtest.h>

#include <cmath>

#include <fmt/format.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/session.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/runs.hpp"
#include "cv/layout/terrain/grade.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

// The outline is a right triangle with 100 mm legs, so it has no side along x = 0. The name is
// built from the layer before the layer is moved out of the parameter; swapping the two lines
// would leave the name without it. A board on the default layer is named "board " with a trailing
// space.
Board board(std::string layer, std::string module = "") {
    Board b;
    b.name = "board " + layer;
    b.outline = {{0, 0}, {100, 0}, {100, 100}};
    b.layer = std::move(layer);
    b.module = std::move(module);
    return b;
}

// Point i lies at (10i, i²), so three points are (0,0), (10,1), (20,4). They curve away from a
// straight line, which gives a closed drawing real width and depth when it is turned into a board.
Drawing drawing(std::string layer, bool closed, std::size_t points) {
    Drawing d;
    d.layer = std::move(layer);
    d.closed = closed;
    for (std::size_t i = 0; i < points; ++i)
        d.points.push_back({10.0 * static_cast<double>(i), static_cast<double>(i * i)});
    return d;
}

// e1 (on layer A) … e3 along x; e3 comes from the imported plan "other";
// board 0 on A and board 1 on the default layer, both of module m1;
// drawings: 0 closed (3 points, on A), 1 open (2 points), 2 closed (4 points).
Layout plan() {
    // Edge indices are one below the ids: edges[0] is e1 and edges[2] is e3, while node n1 is
    // nodes[1]. The tests call this function again to get an untouched layout to compare with, so
    // it must return the same value on each call.
    Layout l = test::chain(3);
    l.edges[0].layer = "A";
    l.edges[2].source.plan = "other";
    l.boards = {board("A", "m1"), board("", "m1")};
    l.drawings = {drawing("A", true, 3), drawing("", false, 2), drawing("", true, 4)};
    Module m;
    m.id = "m1";
    // The plate runs up x = 0, where the boards' triangle has no side. A test below relies on this
    // to see the plate replaced when the plates are found again.
    m.plates.push_back(EndPlate{"west", {0, 0}, {0, 100}, "", false, std::nullopt});
    l.modules.push_back(m);
    return l;
}

// Applies the command to the layout in place, without a session and so without undo, and with an
// empty Extensions. The tests that apply a template call apply_command themselves with
// Extensions::make().
Result<EditOutcome> run(Layout &l, const EditCommand &c) {
    return apply_command(l, tracklib::Library::global(), Extensions{}, c);
}

// For commands expected to succeed. EXPECT is used because ASSERT needs a function returning void;
// a refused command is recorded as a failure and the caller goes on with an empty outcome. The
// error text is read only when the check has failed, since the streamed part runs only then.
EditOutcome applied(Layout &l, const EditCommand &c) {
    auto r = run(l, c);
    EXPECT_TRUE(r.ok()) << c.op_name() << ": " << r.error();
    return r.ok() ? *r : EditOutcome{};
}

// A command text that does not parse fails the test here and yields a default command, so the
// parser's message shows up ahead of whatever applying that command reports.
EditCommand from_text(std::string_view text) {
    auto c = EditCommand::from_text(text);
    EXPECT_TRUE(c.ok()) << text << ": " << c.error();
    return c.ok() ? *c : EditCommand{};
}

// Pins the exact refusal texts and that a refusal is all or nothing: in the first case e1 could
// move, but board 2 does not exist, so e1 stays where it is too.
TEST(LayerArms, FailuresNameTheProblemAndChangeNothing) {
    // Some rows fix which check comes first or what counts as bad. Renaming Q to A reports the
    // taken name A, not the missing Q. Names are trimmed, so " A " collides with A and blanks
    // alone are no name. For drawings_to_boards an open drawing (index 1) and a missing one (index
    // 3) give the same message. A board from x = -9000000 to 9000000 is 18000000 mm wide, over the
    // limit of 10000000.
    const struct {
        const char *command;
        const char *message;
    } cases[] = {
        {R"({"op":"set_layer","layer":"X","edges":["e1"],"boards":[2]})", "no such board"},
        {R"({"op":"set_layer","layer":"X","drawings":[3]})", "no such drawing"},
        {R"({"op":"set_layer","layer":"X","plan":"","edges":["e3"]})",
         "everything chosen belongs to another plan than layer X"},
        {R"({"op":"rename_layer","from":"A","to":"A"})", "the layer has that name already"},
        {R"({"op":"rename_layer","from":"Q","to":"R"})", "no layer Q"},
        {R"({"op":"rename_layer","from":"Q","to":"A"})", "there is a layer A already"},
        {R"({"op":"add_layer","name":" \t "})", "a layer needs a name"},
        {R"({"op":"add_layer","name":" A "})", "there is a layer A already"},
        {R"({"op":"delete_layer","name":""})", "the default layer cannot be deleted"},
        {R"({"op":"move_layer","name":"Q","index":0})", "no layer Q"},
        {R"({"op":"merge_layer","from":"A","into":"A"})", "a layer cannot be merged into itself"},
        {R"({"op":"split_layer","name":"A"})", "layer A is not merged"},
        {R"({"op":"set_grade","edge":"e9","end_z":5})", "no run at e9: the plan has no edge e9"},
        {R"({"op":"refit","edge":"e9"})", "no run at e9: the plan has no edge e9"},
        {R"({"op":"set_profile","points":[{"edge":"e1","end":"A","z":3},{"edge":"e9","end":"B"}]})",
         "no edge e9"},
        {R"({"op":"set_grade_between","from":"n0","to":"n9","start_z":0,"end_z":9})",
         "no track a train can follow between the two points"},
        {R"({"op":"turnout_grade","turnout":"t9","allowance_pct":2})", "no such turnout"},
        {R"({"op":"set_track_end","node":"n1","buffer":true})", "not a track end"},
        {R"({"op":"update_board","index":2,"board":{"outline":[]}})", "no such board"},
        {R"({"op":"add_board","name":"B","outline":[{"x":0,"y":0},{"x":500,"y":0},{"x":900,"y":0}]})",
         "board B: 900 × 0 mm: width and depth are each above 0 and at most 10000000 mm"},
        {R"({"op":"update_board","index":0,"board":{"outline":[{"x":-9000000,"y":0},{"x":9000000,"y":0},)"
         R"({"x":0,"y":5}]}})",
         "board without a name: 18000000 × 5 mm: width and depth are each above 0 and at most 10000000 mm"},
        {R"({"op":"remove_board","index":2})", "no such board"},
        {R"({"op":"board_to_drawing","index":7})", "no such board"},
        {R"({"op":"update_drawing","index":3,"drawing":{"layer":"","points":[]}})", "no such drawing"},
        {R"({"op":"remove_drawing","index":3})", "no such drawing"},
        {R"({"op":"add_drawing","layer":"","points":[{"x":1,"y":2}]})", "a drawing needs two points"},
        {R"({"op":"drawings_to_boards","indices":[2,1,0]})",
         "only closed drawings with three corners or more become boards"},
        {R"({"op":"drawings_to_boards","indices":[0,3]})",
         "only closed drawings with three corners or more become boards"},
    };
    for (const auto &c : cases) {
        // A new session for each row keeps the rows independent and lets the undo count be
        // compared with 0.
        EditSession s(tracklib::Library::global(), plan());
        auto r = s.apply(from_text(c.command));
        // ASSERT leaves the whole test, so the rows after a command that wrongly succeeds are not
        // run; the next line needs a result that holds an error.
        ASSERT_FALSE(r.ok()) << c.command;
        EXPECT_EQ(r.error(), c.message) << c.command;
        EXPECT_EQ(s.layout(), plan()) << c.command;
        // A refused command must not leave an undo step, or the user would undo something that
        // never happened.
        EXPECT_EQ(s.undo_steps(), 0u);
    }
}

// Pins the label shown for each command and its key. Each command must also succeed on the plan,
// including ones that find nothing to do, such as deleting the unknown layer Q or moving 0
// objects.
TEST(LayerArms, LabelsAndKeys) {
    // For set_layer_flags the label follows "hidden" whenever it is given, even beside "locked";
    // only without it do Lock and Unlock apply, and with neither flag the label is Unlock. Grades
    // are measured over the whole run of 300 mm: 30 mm gives 10.0 % and 15 mm gives 5.0 %,
    // although the first command names just e2. The set_heights count takes in zz, which is no
    // node. A negative raise is worded as Lower with the sign dropped.
    const struct {
        const char *command;
        const char *label;
        const char *key;
    } cases[] = {
        {R"({"op":"set_layer","layer":"B","edges":["e2"]})", "Move 1 object(s) to layer B", "ed-set-layer"},
        {R"({"op":"set_layer","layer":"B"})", "Move 0 object(s) to layer B", "ed-set-layer"},
        {R"({"op":"rename_layer","from":"A","to":"Z"})", "Rename layer A to Z", "ed-rename-layer"},
        {R"({"op":"add_layer","name":" New "})", "New layer New", "ed-new-layer"},
        {R"({"op":"delete_layer","name":"Q"})", "Delete layer Q", "ed-delete-layer"},
        {R"({"op":"move_layer","name":"A","index":3})", "Move layer A", "ed-move-layer"},
        {R"({"op":"set_layer_flags","name":"A","hidden":true,"locked":false})", "Hide layer A", "ed-hide-layer"},
        {R"({"op":"set_layer_flags","name":"A","hidden":false,"locked":true})", "Show layer A", "ed-show-layer"},
        {R"({"op":"set_layer_flags","name":"A","locked":true})", "Lock layer A", "ed-lock-layer"},
        {R"({"op":"set_layer_flags","name":"Q"})", "Unlock layer Q", "ed-unlock-layer"},
        {R"({"op":"merge_layer","from":"A","into":"B"})", "Merge layer A into B", "ed-merge-layer"},
        {R"({"op":"set_heights","nodes":[["n1",40],["zz",2]]})", "Set height of 2 node(s)", "ed-heights"},
        {R"({"op":"raise","edges":["e1"],"dz":2.5})", "Raise by 2.5 mm", "ed-raise"},
        {R"({"op":"raise","edges":["e1"],"dz":-5})", "Lower by 5 mm", "ed-lower"},
        {R"({"op":"set_grade","edge":"e2","end_z":30})", "Grade 10.0 %", "ed-grade"},
        {R"({"op":"set_grade_between","from":"n0","to":"n3","start_z":0,"end_z":15})", "Grade 5.0 %", "ed-grade"},
        {R"({"op":"set_profile","points":[{"edge":"e1","end":"A","z":0},{"edge":"e3","end":"B","z":15}]})",
         "Heights at 2 point(s), steepest 5.0 %", "ed-profile"},
        {R"({"op":"refit","edge":"e1"})", "Smooth grade", "ed-smooth"},
        {R"({"op":"lock_height","node":"n1","locked":true})", "Lock height", "ed-lock-height"},
        {R"({"op":"lock_height","node":"n1","locked":false,"tangent":0.1})", "Unlock height", "ed-unlock-height"},
        {R"({"op":"set_track_end","node":"n0","buffer":true})", "Buffer stop", "ed-buffer"},
        {R"({"op":"set_track_end","node":"n3","buffer":false})", "Open end", "ed-open-end"},
        {R"({"op":"add_board","outline":[{"x":0,"y":0},{"x":1,"y":0},{"x":1,"y":1}]})", "Add board", "ed-add-board"},
        {R"({"op":"update_board","index":1,"board":{"name":"x","outline":[]}})", "Change board", "ed-change-board"},
        {R"({"op":"remove_board","index":1})", "Remove board", "ed-remove-board"},
        {R"({"op":"add_drawing","layer":"","points":[{"x":1,"y":2},{"x":3,"y":4}]})", "Draw", "ed-draw"},
        {R"({"op":"update_drawing","index":0,"drawing":{"layer":"","points":[{"x":1,"y":2}]}})", "Change drawing",
         "ed-change-drawing"},
        {R"({"op":"remove_drawing","index":2})", "Remove drawing", "ed-remove-drawing"},
        {R"({"op":"drawings_to_boards","indices":[]})", "Make boards", "ed-make-boards"},
        {R"({"op":"board_to_drawing","index":0})", "Board to drawing", "ed-board-drawing"},
        {R"({"op":"set_settings","scale":160})", "Layout settings", "ed-settings"},
        {R"({"op":"set_properties","name":"Yard","notes":"n"})", "Layout properties", "ed-properties"},
    };
    for (const auto &c : cases) {
        // The commands change the layout, so each row starts from its own plan; otherwise a rename
        // or removal would alter what later rows refer to.
        Layout l = plan();
        EditOutcome o = applied(l, from_text(c.command));
        EXPECT_EQ(o.label, c.label) << c.command;
        EXPECT_EQ(o.key, c.key) << c.command;
    }
}

// An id that no node has changes nothing, and the answer names it; an
// edge's id names the edge's nodes.
TEST(LayerArms, SetHeightsNamesTheIdsThatAreNoNode) {
    Layout l = plan();
    const Edge *e1 = edge_by_id(l, "e1");
    // The pointer is dereferenced on the next line, so a missing edge has to end the test here.
    ASSERT_TRUE(e1);
    // Copies, not references: e1 points into the layout that the command is about to change.
    const std::string a = e1->a, b = e1->b;
    EditOutcome o = applied(l, from_text(R"({"op":"set_heights","nodes":[["n1",40],["zz",2],["e1",3]]})"));
    // The warnings come in the order of the ids in the command. The valid entry for n1 produces
    // none, and the bad entries do not stop it from being set.
    EXPECT_EQ(warning_texts(o.warnings),
              (std::vector<std::string>{"no node zz: its height was not set",
                                        "no node e1: its height was not set (e1 is an edge; its nodes are " + a +
                                            " and " + b + ")"}));
    // An edge's id gets its own key, because its text carries more than the one for an unknown id:
    // it also names the two nodes.
    EXPECT_EQ(o.warnings[1].key, "warn-heights-edge-not-node");
    EXPECT_EQ(node_by_id(l, "n1")->pos.z, 40);
}

// Choosing one leg of a piece has to move all its legs, since a piece split over two layers could
// be half hidden or half locked.
TEST(LayerArms, SetLayerWidensToPiecesAndCountsOtherPlans) {
    Layout l = plan();
    // e1 and e1.2 are one piece (the same plan piece index).
    Edge leg = l.edges[0];
    // The copy keeps e1's source index, which is what makes the two edges one piece. Its layer is
    // cleared so that the test can see it being moved along with e1.
    leg.id = "e1.2";
    leg.layer = "";
    // Inserting behind e1 shifts the later edges by one, so e3 is edges[3] from here on. The leg
    // is a copy made beforehand because the insert may move the vector's storage.
    l.edges.insert(l.edges.begin() + 1, leg);
    // Three things are chosen: e1, e3 and board 0. e3 comes from the plan "other" while the target
    // is layer B of the plan "", so it stays behind and is counted in the warning.
    EditOutcome o = applied(l, from_text(R"({"op":"set_layer","layer":"B","plan":"","edges":["e1","e3"],"boards":[0]})"));
    // The count is of chosen objects that move, e1 and board 0. The second leg e1.2 moves with its
    // piece but does not raise the number.
    EXPECT_EQ(o.label, "Move 2 object(s) to layer B");
    EXPECT_EQ(warning_texts(o.warnings), (std::vector<std::string>{"1 object(s) of other plans stay on their layers"}));
    // Only edges are listed as changed, including the leg that was not chosen; the moved board
    // does not appear.
    EXPECT_EQ(o.changed, (std::vector<std::string>{"e1", "e1.2"}));
    EXPECT_EQ(l.edges[0].layer, "B");
    EXPECT_EQ(l.edges[1].layer, "B");
    EXPECT_EQ(l.edges[3].layer, "");
    EXPECT_EQ(l.boards[0].layer, "B");

    // A locked layer refuses objects moved onto it; unlocking it is exempt.
    Layout locked = plan();
    // e1 lies on A, so once A is locked, taking it off to the default layer is refused.
    applied(locked, from_text(R"({"op":"set_layer_flags","name":"A","locked":true})"));
    auto refused = run(locked, from_text(R"({"op":"set_layer","layer":"","edges":["e1"]})"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "that would change something on a locked layer");
    Layout relock = plan();
    applied(relock, from_text(R"({"op":"set_layer_flags","name":"A","locked":true})"));
    // This changes A while A is still locked. If the lock check covered this command as well, a
    // locked layer could never be opened again.
    applied(relock, from_text(R"({"op":"set_layer_flags","name":"A","hidden":false,"locked":false})"));
    // The same command that was refused above goes through after unlocking.
    applied(relock, from_text(R"({"op":"set_layer","layer":"","edges":["e1"]})"));
    EXPECT_EQ(relock.edges[0].layer, "");
}

TEST(LayerArms, RenameAddMoveAndFlags) {
    Layout l = plan();
    l.buildings.push_back(Building{});
    l.buildings.back().id = "b1";
    l.buildings.back().layer = "A";
    // The fields are the merged plan and layer, then the plan and layer merged into, so here X is
    // shown in A. The rename has to follow the target side, or the merge would point to a layer
    // that no longer exists.
    l.settings.level_merges.push_back(LevelMerge{"", "X", "", "A"});
    applied(l, from_text(R"({"op":"rename_layer","from":"A","to":"Z"})"));
    EXPECT_EQ(l.edges[0].layer, "Z");
    EXPECT_EQ(l.boards[0].layer, "Z");
    EXPECT_EQ(l.drawings[0].layer, "Z");
    // Buildings keep their layer name through a rename; after it A exists only as the layer of
    // this building.
    EXPECT_EQ(l.buildings[0].layer, "A");
    EXPECT_EQ(l.settings.level_merges[0].into_layer, "Z");
    // Only buildings use A now: nothing to rename.
    auto only_buildings = run(l, from_text(R"({"op":"rename_layer","from":"A","to":"Y"})"));
    ASSERT_FALSE(only_buildings.ok());
    EXPECT_EQ(only_buildings.error(), "no layer A");
    // A name that is merged away is taken.
    auto merged = run(l, from_text(R"({"op":"rename_layer","from":"Z","to":"X"})"));
    ASSERT_FALSE(merged.ok());
    EXPECT_EQ(merged.error(), "there is a layer X already");

    Layout a = plan();
    // Without an index a new layer goes to the front; an index past the end, like 99, puts it last
    // instead of being refused.
    applied(a, from_text(R"({"op":"add_layer","name":"Top"})"));
    applied(a, from_text(R"({"op":"add_layer","name":"Bottom","index":99})"));
    // At least three, because A, which plan() only uses on its objects, is listed beside the two
    // new ones. The checks on the front and the back depend on these being separate entries.
    ASSERT_GE(a.layers.size(), 3u);
    EXPECT_EQ(a.layers.front().name, "Top");
    EXPECT_EQ(a.layers.back().name, "Bottom");
    // Moving takes the layer out and puts it in at the index, so Top slides from 0 to 1.
    applied(a, from_text(R"({"op":"move_layer","name":"Bottom","index":0})"));
    EXPECT_EQ(a.layers.front().name, "Bottom");
    EXPECT_EQ(a.layers[1].name, "Top");

    Layout f = plan();
    applied(f, from_text(R"({"op":"set_layer_flags","name":"A","hidden":false,"locked":true})"));
    const auto y = std::find_if(f.layers.begin(), f.layers.end(), [](const Layer &x) { return x.name == "A"; });
    ASSERT_NE(y, f.layers.end());
    EXPECT_FALSE(y->hidden);
    EXPECT_TRUE(y->locked);
    // A level that is nowhere yet is declared at the end.
    applied(f, from_text(R"({"op":"set_layer_flags","plan":"p","name":"New","hidden":true})"));
    // The fields are name, plan, hidden and locked. The command leaves out "locked", which then
    // counts as false.
    EXPECT_EQ(f.layers.back(), (Layer{"New", "p", true, false}));
}

TEST(LayerArms, MergeSplitAndDelete) {
    Layout l = plan();
    applied(l, from_text(R"({"op":"merge_layer","from":"A","into":"B"})"));
    // A is already merged into B, so B into A would close a circle. The target is followed through
    // the existing merge back to B, which is why the message speaks of merging into itself.
    auto back = run(l, from_text(R"({"op":"merge_layer","from":"B","into":"A"})"));
    ASSERT_FALSE(back.ok());
    EXPECT_EQ(back.error(), "a layer cannot be merged into itself");
    // A layer has at most one target: merging A again replaces the entry for B, and one merge is
    // left, not two.
    applied(l, from_text(R"({"op":"merge_layer","from":"A","into":"C"})"));
    EXPECT_EQ(l.settings.level_merges, (std::vector<LevelMerge>{{"", "A", "", "C"}}));
    applied(l, from_text(R"({"op":"split_layer","name":"A"})"));
    auto again = run(l, from_text(R"({"op":"split_layer","name":"A"})"));
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error(), "layer A is not merged");

    // Deleting a layer without track takes its boards and drawings and the
    // merges into it; buildings stay.
    Layout d = plan();
    // Takes the only track off A, leaving board 0 and drawing 0 there. The lines below add a
    // drawing, a merge into A and a declared entry, so that each kind of leftover is checked for
    // removal.
    d.edges[0].layer = "";
    d.drawings.push_back(drawing("A", false, 2));
    d.settings.level_merges.push_back(LevelMerge{"", "M", "", "A"});
    d.layers.push_back(Layer{"A", "", false, false});
    applied(d, from_text(R"({"op":"delete_layer","name":"A"})"));
    EXPECT_EQ(d.boards, (std::vector<Board>{board("", "m1")}));
    EXPECT_EQ(d.drawings, (std::vector<Drawing>{drawing("", false, 2), drawing("", true, 4)}));
    EXPECT_TRUE(d.settings.level_merges.empty());
    EXPECT_TRUE(std::none_of(d.layers.begin(), d.layers.end(), [](const Layer &y) { return y.name == "A"; }));

    // With track on it, the track goes as the delete command takes it.
    EditSession s(tracklib::Library::global(), plan());
    auto r = s.apply(from_text(R"({"op":"delete_layer","name":"A"})"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(edge_by_id(s.layout(), "e1"), nullptr);
    EXPECT_NE(edge_by_id(s.layout(), "e2"), nullptr);
}

TEST(HeightArms, HeightsRaiseAndLocks) {
    Layout l = plan();
    // A slope other than zero, to show that setting a height at the same end of the edge does not
    // reset the slope.
    l.edges[1].slope_a = 0.25;
    // The height of a point is stored at the node and again at each edge end that meets there. All
    // of them must change together: n1 is the end b of e1 and the end a of e2.
    applied(l, from_text(R"({"op":"set_heights","nodes":[["n1",40],["nowhere",7]]})"));
    EXPECT_EQ(l.nodes[1].pos.z, 40);
    EXPECT_EQ(l.edges[0].height_b, 40);
    EXPECT_EQ(l.edges[1].height_a, 40);
    EXPECT_EQ(l.edges[1].slope_a, 0.25);

    Layout r = plan();
    // Raising e2 lifts n1 and n2 from 0 to 10. e1 is not lifted as a whole: its end at n1 follows
    // and its far end stays at 0, so e1 now climbs.
    applied(r, from_text(R"({"op":"raise","edges":["e2"],"dz":10})"));
    EXPECT_EQ(r.nodes[1].pos.z, 10);
    EXPECT_EQ(r.nodes[2].pos.z, 10);
    EXPECT_EQ(r.edges[0].height_b, 10); // the neighbours' ends at the shared nodes
    EXPECT_EQ(r.edges[2].height_a, 10);
    EXPECT_EQ(r.edges[0].height_a, 0);

    Layout k = plan();
    applied(k, from_text(R"({"op":"lock_height","node":"n1","locked":true})"));
    // Locking a locked node updates its entry instead of adding a second one, here with the
    // tangent. Unlocking removes the entry altogether rather than keeping it with the flag off.
    applied(k, from_text(R"({"op":"lock_height","node":"n1","locked":true,"tangent":0.02})"));
    EXPECT_EQ(k.height_locks, (std::vector<HeightLock>{{"n1", true, 0.02}}));
    applied(k, from_text(R"({"op":"lock_height","node":"n1","locked":false})"));
    EXPECT_TRUE(k.height_locks.empty());

    Layout t = plan();
    Turnout w;
    w.id = "t1";
    t.turnouts.push_back(w);
    applied(t, from_text(R"({"op":"turnout_grade","turnout":"t1","allowance_pct":1.5})"));
    EXPECT_EQ(t.turnouts[0].grade_allowance_pct, 1.5);
    // Leaving out the allowance clears the optional value; it becomes empty, not 0.
    applied(t, from_text(R"({"op":"turnout_grade","turnout":"t1"})"));
    EXPECT_FALSE(t.turnouts[0].grade_allowance_pct);
    applied(t, from_text(R"({"op":"set_track_end","node":"n3","buffer":true})"));
    // The track ends are listed in the order n0, n3, so index 1 is the one at n3.
    EXPECT_TRUE(t.track_ends[1].buffer);
}

// A square loop of plain track: one run that closes on itself.
Layout loop() {
    // The nodes are all made before the edges, because the last side, s3, leads from c3 back to c0
    // through the remainder. Each side has its own source index and so counts as a piece of its
    // own.
    Layout l;
    const Vec2 c[] = {{0, 0}, {500, 0}, {500, 500}, {0, 500}};
    for (int i = 0; i < 4; ++i)
        l.nodes.push_back(test::node("c" + std::to_string(i), c[i].x, c[i].y));
    for (std::size_t i = 0; i < 4; ++i)
        l.edges.push_back(test::straight("s" + std::to_string(i), l.nodes[i], l.nodes[(i + 1) % 4], i + 1));
    return l;
}

TEST(HeightArms, GradesOnRunsAndLoops) {
    Layout o = loop();
    // On a closed run the start and the end are the same point, which cannot be at 0 and 50 at
    // once. Equal heights, as in the next case, contradict nothing and lift the whole loop level.
    auto open = run(o, from_text(R"({"op":"set_grade","edge":"s1","start_z":0,"end_z":50})"));
    ASSERT_FALSE(open.ok());
    EXPECT_EQ(open.error(), "a closed loop without turnouts has no start and end: set heights on "
                            "its points in the profile instead");
    Layout level = loop();
    applied(level, from_text(R"({"op":"set_grade","edge":"s1","start_z":20,"end_z":20})"));
    EXPECT_NEAR(level.nodes[2].pos.z, 20, 1e-9);

    Layout l = plan();
    l.nodes[0].pos.z = 4;
    for (Node &n : l.nodes)
        n.pos.z = n.id == "n0" ? 4 : 0;
    // The edge end must agree with the height given to its node above, since both store it.
    l.edges[0].height_a = 4;
    // Without start_z the run keeps the height at its start. The grade goes over the whole run,
    // not just e2: from 4 to 34 over 300 mm is 10 mm for each edge, so n1 comes to 14.
    EditOutcome g = applied(l, from_text(R"({"op":"set_grade","edge":"e2","end_z":34})"));
    EXPECT_EQ(l.nodes[0].pos.z, 4); // the first point keeps its height
    EXPECT_NEAR(l.nodes[3].pos.z, 34, 1e-9);
    EXPECT_NEAR(l.nodes[1].pos.z, 14, 1e-9);
    EXPECT_EQ(g.changed, (std::vector<std::string>{"e1", "e2", "e3"}));

    // A released point keeps its height; the run is smoothed and reported once.
    Layout p = plan();
    p.height_locks.push_back(HeightLock{"n1", true, std::nullopt});
    p.nodes[1].pos.z = 6;
    // Neither point gives a height: one z is null, which releases the lock at n1, and the other is
    // absent. Both still count in the label. They lie on the same run, whose edges must each be
    // listed once.
    EditOutcome prof = applied(p, from_text(R"({"op":"set_profile","points":[{"edge":"e1","end":"B","z":null},{"edge":"e2","end":"B"}]})"));
    EXPECT_TRUE(p.height_locks.empty());
    EXPECT_EQ(prof.changed, (std::vector<std::string>{"e1", "e2", "e3"}));
    EXPECT_EQ(prof.label, "Heights at 2 point(s), steepest 0.0 %");
}

// One straight edge of `mm` climbing `dz`, placed in the editor (or not).
Layout ramp(double mm, bool added) {
    Layout l;
    l.nodes = {test::node("a", 0), test::node("b", mm)};
    // A source index above kAddedPieceIndexBase marks a piece as placed in the editor; index 1
    // stands for imported track.
    l.edges.push_back(test::straight("r1", l.nodes[0], l.nodes[1], added ? kAddedPieceIndexBase + 1 : 1));
    return l;
}

TEST(HeightArms, PlanFollowsTheGradeOrWarns) {
    const struct {
        double tolerance;
        std::vector<std::string> warnings;
    } off_cases[] = {
        {5, {}},
        {4.9, {"on the grade this run is 5.0 mm shorter in plan view than drawn; check closed loops"}},
    };
    // 100 mm over 1000 mm is 10 %, and the plan length would be 1000 × cos(atan 0.1) = 995.04 mm,
    // that is 4.96 mm shorter. This lies under the tolerance of 5 and over 4.9; the text rounds it
    // to 5.0. With plan_lengths_follow_grade off, the drawn length stays 1000 in both cases.
    for (const auto &c : off_cases) {
        Layout l = ramp(1000, true);
        l.settings.plan_lengths_follow_grade = false;
        l.settings.tolerance_mm = c.tolerance;
        EditOutcome o = applied(l, from_text(R"({"op":"set_grade","edge":"r1","start_z":0,"end_z":100})"));
        EXPECT_EQ(warning_texts(o.warnings), c.warnings) << c.tolerance;
        EXPECT_NEAR(length(l.edges[0].geometry), 1000, 1e-9);
    }

    // An added piece of 200 mm on 4 %, with 100 mm of imported track beyond:
    // the piece is shortened in plan view and the track beyond follows it.
    auto follow = [](bool pinned) {
        Layout l = ramp(200, true);
        l.nodes.push_back(test::node("c", 300));
        l.edges.push_back(test::straight("r2", l.nodes[1], l.nodes[2], 2));
        l.edges[1].pinned = pinned;
        // The lock at 8 mm makes the climb end at b: 8 mm over 200 mm is 4 %, and r2 beyond stays
        // level. Without the lock the climb would spread over both edges.
        l.height_locks.push_back(HeightLock{"b", true, std::nullopt});
        l.nodes[1].pos.z = 8;
        l.nodes[2].pos.z = 8;
        l.edges[0].height_b = 8;
        l.edges[1].height_a = 8;
        l.edges[1].height_b = 8;
        return l;
    };
    Layout l = follow(false);
    EditOutcome o = applied(l, from_text(R"({"op":"set_grade","edge":"r1","start_z":0,"end_z":8})"));
    // About 199.84 mm. r2 is level, so it keeps its 100 mm and only shifts by 0.16 mm towards a.
    const double plan_mm = 200 * std::cos(std::atan(0.04));
    EXPECT_NEAR(length(l.edges[0].geometry), plan_mm, 1e-6);
    EXPECT_NEAR(std::get<Straight>(l.edges[1].geometry).from.x, plan_mm, 1e-6);
    EXPECT_NEAR(l.nodes[1].pos.x, plan_mm, 1e-6);
    EXPECT_NEAR(length(l.edges[1].geometry), 100, 1e-6);
    EXPECT_TRUE(o.warnings.empty());

    // The same layout with r2 pinned. Shortening r1 would open a gap at b, so its drawn length
    // stays 200 and a warning says why.
    Layout p = follow(true);
    EditOutcome kept = applied(p, from_text(R"({"op":"set_grade","edge":"r1","start_z":0,"end_z":8})"));
    EXPECT_EQ(warning_texts(kept.warnings), (std::vector<std::string>{
                                 "pinned track beyond the grade keeps its place; the plan is not shortened there"}));
    EXPECT_NEAR(length(p.edges[0].geometry), 200, 1e-9);
}

TEST(HeightArms, PlanFollowsTheGradeOnAnArcEnteredAtItsEndB) {
    // a -> b imported and level (b held), then an added arc r2 laid from c
    // to b, so the run passes it backwards and climbs 10 % on it.
    const Arc arc{{0, 0}, 500, 90, 30};
    // The arc's own start is c and its end is b, so the run coming from a enters it at its end.
    const Vec2 c = pose_at(Geometry(arc), 0).pos, b = pose_at(Geometry(arc), length(Geometry(arc))).pos;
    Layout l;
    l.nodes = {test::node("a", b.x - 100, b.y), test::node("b", b.x, b.y), test::node("c", c.x, c.y)};
    l.edges.push_back(test::straight("r1", l.nodes[0], l.nodes[1], 1));
    Edge r2;
    r2.id = "r2";
    r2.a = "c";
    r2.b = "b";
    r2.geometry = arc;
    r2.length_mm = length(Geometry(arc));
    r2.source.index = kAddedPieceIndexBase + 2;
    r2.source.part_no = "24130";
    l.edges.push_back(r2);
    l.height_locks.push_back(HeightLock{"b", true, std::nullopt});
    const auto run_of_r2 = grade::run_of_edge(l, "r2");
    ASSERT_TRUE(run_of_r2);
    // The expectations below hold for this direction only: passed the other way, the fixed end and
    // the climb would change places.
    ASSERT_EQ(run_of_r2->nodes.front(), "a"); // so that the run passes r2 from b to c

    const double rise = 0.1 * r2.length_mm;
    // Doubled braces come out as single ones in the JSON. fmt writes the double with enough digits
    // to read back as the same value, so the grade is 10 % to within rounding.
    applied(l, from_text(fmt::format(R"({{"op":"set_grade","edge":"r1","start_z":0,"end_z":{}}})", rise)));
    const double f = std::cos(std::atan(0.1));
    const Arc &now = std::get<Arc>(l.edges[1].geometry);
    // Only the angles change. With f = 0.99504 the sweep becomes 29.85° and the start moves to
    // 90.15°, so their sum, the end at b, stays at 120°.
    EXPECT_EQ(now.centre, arc.centre);
    EXPECT_NEAR(now.sweep_deg, 30 * f, 1e-9);
    EXPECT_NEAR(now.start_deg, 90 + (1 - f) * 30, 1e-9);
    // The end where the run enters stays; the free far node follows the piece.
    const Vec2 entry = pose_at(l.edges[1].geometry, length(l.edges[1].geometry)).pos;
    const Vec2 start = pose_at(l.edges[1].geometry, 0).pos;
    EXPECT_NEAR(Vec2::distance(entry, b), 0, 1e-6);
    EXPECT_NEAR(Vec2::distance(Vec2{l.nodes[2].pos.x, l.nodes[2].pos.y}, start), 0, 1e-6);
    // The arc is about 262 mm long and loses about 1.3 mm, all of it at c. This shows that the far
    // end really moved and that the check before it does not pass on an unchanged arc.
    EXPECT_GT(Vec2::distance(start, c), 0.1);
}

// Raising the longest run of an oval made by the template lifts the
// turnouts at its raised end with their level zones. The runs beyond them
// climb over their own length up to where they are held, never within one
// piece, and a held point that makes a run steeper than the edit is named:
// the passing loop's tracks end at the turnout left at 0 mm.
TEST(HeightArms, RaisingOneRunBlendsTheRunsBeyondItsTurnouts) {
    struct Case {
        const char *params;
        std::size_t held_warnings;
        bool every_piece_gentle; // no other run climbs 20 mm within one piece
    };
    const Case cases[] = {
        {R"({"system":"Maerklin H0 C","passing_loop":true})", 1, true},
        {R"({"system":"Maerklin H0 C","passing_loop":true,"sidings":2})", 1, true},
    };
    const Extensions ext = Extensions::make();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.params);
        Layout l;
        auto oval = apply_command(
            l, tracklib::Library::global(), ext,
            from_text(fmt::format(R"({{"op":"apply_template","generator":"oval","params":{}}})", c.params)));
        ASSERT_TRUE(oval.ok()) << oval.error();
        // Taken before the edit and used after it, so the checks afterwards look up the same runs
        // by their node and edge ids. The pointer to the longest run stays valid because the
        // vector is not changed again.
        const std::vector<TrackRun> runs = grade::track_runs(l);
        const TrackRun *longest = &runs.front();
        for (const TrackRun &r : runs)
            if (r.total_mm() > longest->total_mm())
                longest = &r;
        auto edit = apply_command(
            l, tracklib::Library::global(), ext,
            from_text(fmt::format(R"({{"op":"set_grade","edge":"{}","start_z":0,"end_z":40}})",
                                  longest->steps.front().edge)));
        ASSERT_TRUE(edit.ok()) << edit.error();
        EXPECT_NEAR(node_by_id(l, longest->nodes.front())->pos.z, 0, 1e-9);
        EXPECT_NEAR(node_by_id(l, longest->nodes.back())->pos.z, 40, 1e-9);
        // The grade of the edited run is the yardstick for its neighbours.
        const double set = grade::steepest_pct(l, *longest);
        // Collects the turnouts named in the held warnings. They are needed twice: for the
        // expected number and to know which runs may be steeper.
        std::vector<std::string> held;
        for (const EditWarning &w : edit->warnings)
            if (w.key == "warn-grade-held")
                for (const auto &[k, v] : w.args)
                    if (k == "held")
                        held.push_back(std::get<IssueText>(v).text);
        EXPECT_EQ(held.size(), c.held_warnings) << fmt::format("{}", fmt::join(warning_texts(edit->warnings), "; "));
        for (const TrackRun &r : runs) {
            if (r == *longest)
                continue;
            // A run is excused from the limit when a turnout in its blends was named in a warning.
            // For the others 0.05 points of per cent are allowed above the edited run.
            bool named = false;
            for (const grade::TurnoutBlend &b : grade::run_profile_blended(l, r).blends)
                for (const std::string &t : b.turnouts)
                    named = named || std::find(held.begin(), held.end(), t) != held.end();
            if (!named) {
                EXPECT_LE(grade::steepest_pct(l, r), set + 0.05) << r.label(l);
            }
            for (const RunStep &st : r.steps) {
                const Edge *e = edge_by_id(l, st.edge);
                if (c.every_piece_gentle) {
                    // 20 mm is half the height set. It catches a step taken up by one piece, which
                    // the grade of the run as a whole might not make plain.
                    EXPECT_LT(std::abs(e->height_b - e->height_a), 20) << e->id << " climbs within one piece";
                }
            }
        }
    }
}

// The oval with two sidings: its longest run leaves the turnout where the
// sidings' ladder meets the oval and comes back to the one joined directly
// to it, so both its ends are one joint. Two heights there are refused,
// naming the turnouts that hold it, whether both are given or one is kept;
// one height for both is laid.
TEST(HeightArms, ARunBetweenTwoJoinedTurnoutsKeepsOneHeightAtItsEnds) {
    const Extensions ext = Extensions::make();
    Layout l;
    auto oval = apply_command(l, tracklib::Library::global(), ext,
                              from_text(R"({"op":"apply_template","generator":"oval","params":{"system":"Maerklin H0 C","sidings":2}})"));
    ASSERT_TRUE(oval.ok()) << oval.error();
    const std::vector<TrackRun> runs = grade::track_runs(l);
    const TrackRun *longest = &runs.front();
    for (const TrackRun &r : runs)
        if (r.total_mm() > longest->total_mm())
            longest = &r;
    // The rest of the test depends on this shape of the run. If the template came to lay the
    // sidings differently, the test stops here instead of failing over a message.
    ASSERT_EQ(longest->nodes.front(), longest->nodes.back());
    const Layout before = l;
    // The second form leaves out start_z; the kept height is 0, so it must give the same message
    // as the first.
    for (const char *heights : {R"("start_z":0,"end_z":40)", R"("end_z":40)"}) {
        auto raised = apply_command(l, tracklib::Library::global(), ext,
                                    from_text(fmt::format(R"({{"op":"set_grade","edge":"{}",{}}})",
                                                          longest->steps.front().edge, heights)));
        ASSERT_FALSE(raised.ok()) << heights;
        EXPECT_EQ(raised.error(), "tp12 holds both ends of the run at one height, so it cannot climb from 0 to 40 mm: "
                                  "set heights on its points in the profile instead")
            << heights;
        // The commands go straight to apply_command with no session around them, so the layout
        // must come back unchanged from the refusal itself. The same layout is used for the level
        // edit below.
        EXPECT_TRUE(l == before) << heights;
    }
    auto level = apply_command(l, tracklib::Library::global(), ext,
                               from_text(fmt::format(R"({{"op":"set_grade","edge":"{}","start_z":40,"end_z":40}})",
                                                     longest->steps.front().edge)));
    ASSERT_TRUE(level.ok()) << level.error();
    EXPECT_NEAR(node_by_id(l, longest->nodes.front())->pos.z, 40, 1e-9);
}

TEST(BoardArms, DrawingsBecomeBoardsAndBack) {
    Layout l = plan();
    l.drawings.push_back(drawing("C", true, 5));
    l.drawings[2].plan = "other";
    // The repeated 2 counts once, and the boards follow the order of the drawings, not of the
    // indices: drawing 0 becomes boards[2] and drawing 2 becomes boards[3].
    applied(l, from_text(R"({"op":"drawings_to_boards","indices":[2,0,2]})"));
    ASSERT_EQ(l.boards.size(), 4u);
    EXPECT_EQ(l.boards[2].outline, drawing("A", true, 3).points);
    EXPECT_EQ(l.boards[2].layer, "A");
    EXPECT_EQ(l.boards[3].plan, "other");
    EXPECT_EQ(l.boards[3].outline.size(), 4u);
    ASSERT_EQ(l.drawings.size(), 2u);
    // Drawings 0 and 2 are gone, so the former drawing 1 is now first, with the one on layer C
    // behind it.
    EXPECT_EQ(l.drawings[0], drawing("", false, 2));

    // Board to drawing and back: outline, layer and plan survive; the rest does not.
    Layout b = plan();
    b.boards[1].plan = "p";
    b.boards[1].z_mm = 40;
    applied(b, from_text(R"({"op":"board_to_drawing","index":1})"));
    // The plan had three drawings, so the one made from the board was appended at index 3.
    applied(b, from_text(R"({"op":"drawings_to_boards","indices":[3]})"));
    // Name, module and height are left at their defaults: a drawing does not carry them, so they
    // are lost on the way.
    Board want;
    want.outline = board("").outline;
    want.plan = "p";
    EXPECT_EQ(b.boards.back(), want);

    Layout one = plan();
    // Changing a drawing accepts a single point, although adding one with fewer than two is
    // refused.
    applied(one, from_text(R"({"op":"update_drawing","index":1,"drawing":{"layer":"","points":[{"x":1,"y":2}]}})"));
    EXPECT_EQ(one.drawings[1].points.size(), 1u);
}

TEST(BoardArms, RemovingBoardsKeepsModulesInStep) {
    // One of two boards: the module stays and its plates are found again.
    // Without a standard each side of the remaining triangle gets one; the
    // plate "west" lies on none of them.
    Layout l = plan();
    applied(l, from_text(R"({"op":"remove_board","index":0})"));
    EXPECT_EQ(l.boards, (std::vector<Board>{board("", "m1")}));
    ASSERT_EQ(l.modules.size(), 1u);
    std::vector<std::string> names;
    for (const EndPlate &p : l.modules[0].plates)
        names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
    // The last one: the module goes.
    applied(l, from_text(R"({"op":"remove_board","index":0})"));
    EXPECT_TRUE(l.modules.empty());
    // Turning the module's last board into a drawing takes the module with it too.
    Layout d = plan();
    // Leaves the board on A as the module's only one.
    d.boards.pop_back();
    applied(d, from_text(R"({"op":"board_to_drawing","index":0})"));
    EXPECT_TRUE(d.modules.empty());
    EXPECT_EQ(d.drawings.back().points, board("").outline);
    EXPECT_TRUE(d.drawings.back().closed);
}

TEST(BoardArms, SettingsReplacedWholeAndProperties) {
    Layout l = plan();
    l.settings.level_merges.push_back(LevelMerge{"", "A", "", "B"});
    l.settings.tolerance_mm = 3;
    l.settings.systems = {"Maerklin H0 C"};
    // The command names only the scale, so the merges, the tolerance and the systems set above
    // must all fall back to their defaults. A caller that wants to keep a setting has to send it
    // along.
    applied(l, from_text(R"({"op":"set_settings","scale":160})"));
    LayoutSettings want;
    want.scale = 160;
    EXPECT_EQ(l.settings, want);
    // In the raw string \n is two characters, which the JSON parser turns into the line break
    // expected below.
    applied(l, from_text(R"({"op":"set_properties","name":"Yard","notes":"two lines\nof notes"})"));
    EXPECT_EQ(l.name, "Yard");
    EXPECT_EQ(l.notes, "two lines\nof notes");
    EXPECT_EQ(l.edges, plan().edges);
}

} // namespace
} // namespace cv::edit
