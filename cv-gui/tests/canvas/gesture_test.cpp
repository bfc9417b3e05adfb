// The tools' gestures on the plan, driven by plain canvas input: clicks
// per tool, gap markers, run mode, buildings and access hatches, and the
// kit list's filter and group buttons.

#include <gtest/gtest.h>

#include "app/canvas/track/connect_tool.hpp"
#include "app/canvas/tools/gesture.hpp"
#include "app/canvas/tools/kits.hpp"
#include "app/plan_objects/buildings.hpp"
#include "cv/tracklib/kit_file.hpp"
#include "plan_app.hpp"
#include "ui/palette/kit_groups.hpp"

namespace cv::gui::test {
namespace {

// With zoom 1, no pan and the canvas at the screen's corner, screen points
// are plan mm: the pick radius is 12 mm, an open end is found within 15.6.
class Gesture : public PlanAppTest {
  protected:
    // Loads a plan and sets the view that makes screen points and plan mm the same. No frame is
    // painted in these tests, so the drawn plan is refreshed by hand for the plan's revision
    // before a gesture is sent.
    App &plan(Layout l) {
        App &a = with(std::move(l));
        a.view = View{.pan = {0, 0}, .zoom = 1};
        a.drawn.refresh(a.layout(), a.layout_revision);
        return a;
    }
    // One frame of a finished click: press and pointer are the same point and no drag flag is set,
    // so it can't be taken for a drag. `clicks` is 2 or 3 for a double or triple click.
    static CanvasInput click(Vec2 at, int clicks = 1) {
        CanvasInput in;
        in.pointer = in.press = at;
        in.hovered = in.clicked = true;
        in.clicks = clicks;
        return in;
    }
    static CanvasInput with_mods(CanvasInput in, bool shift, bool command) {
        in.shift = shift;
        in.command = command;
        return in;
    }
    // A drag from `from` to `to` in three frames: start, move, stop.
    static bool drag(App &ed, Vec2 from, Vec2 to, bool space = false) {
        // One input is carried through the three frames, so `press` stays at `from` while the
        // pointer moves. `delta` is left unset: the distance moved shows in press and pointer
        // alone.
        CanvasInput in;
        in.press = in.pointer = from;
        in.space = space;
        in.drag_started = in.dragging = in.primary_down = true;
        bool taken = ed.tool_gesture(in);
        in.drag_started = false;
        in.pointer = to;
        // The gesture is called before `taken` is read, so a frame that wasn't taken doesn't keep
        // the later ones from being sent. The result is true when all three frames were taken.
        taken = ed.tool_gesture(in) && taken;
        in.dragging = in.primary_down = false;
        in.drag_stopped = in.primary_released = true;
        return ed.tool_gesture(in) && taken;
    }
};

// Sets compare without regard to the order in which pieces were selected.
std::set<std::string> ids(std::initializer_list<const char *> l) {
    return {l.begin(), l.end()};
}

TEST_F(Gesture, SelectClicksMakeEndsCurrentAndSelectPieces) {
    App &a = plan(chain(3)); // e1 0–100, e2 100–200, e3 200–300 along x
    a.selected_edges = ids({"e3"});
    // The click lies on e1 but also 5 mm from its end at 0, within the 15.6 mm reach, so the end
    // wins over the piece.
    EXPECT_TRUE(a.tool_gesture(click({5, 0})));
    EXPECT_EQ(a.marked_end, (EdgeEnd{"e1", End::A}));
    EXPECT_EQ(a.selected_edges, ids({"e3"})); // an end click keeps the selection

    // The steps build on each other: each starts from the selection and anchor the one before it
    // left, so their order matters.
    struct Step {
        Vec2 at;
        bool shift, command;
        std::set<std::string> selected;
        std::optional<std::string> anchor;
    };
    // Clicks at the middle of a 100 mm piece are 50 mm from both ends and so reach the piece; y =
    // 3 is still within the 12 mm pick radius. Taking e2 out leaves the anchor on e1, adding it
    // moves the anchor there, and a click on nothing clears the selection but not the anchor.
    const Step steps[] = {
        {{50, 0}, false, false, ids({"e1"}), "e1"},
        {{250, 3}, true, false, ids({"e1", "e2", "e3"}), "e1"}, // the track between
        {{150, 0}, false, true, ids({"e1", "e3"}), "e1"},       // Ctrl: out again
        {{150, 0}, false, true, ids({"e1", "e2", "e3"}), "e2"}, // and in, as the anchor
        {{50, 0}, false, false, ids({"e1"}), "e1"},
        {{150, 200}, false, false, ids({}), "e1"}, // nothing there
    };
    for (const Step &s : steps) {
        EXPECT_TRUE(a.tool_gesture(with_mods(click(s.at), s.shift, s.command)));
        EXPECT_EQ(a.selected_edges, s.selected) << s.at.x << " " << s.at.y;
        EXPECT_EQ(a.select_anchor, s.anchor) << s.at.x;
    }
    a.developer = true; // the canvas may act on the same click too
    // The last step left nothing selected, so finding e1 selected afterwards shows that the click
    // was handled although the gesture reports it as not taken.
    EXPECT_FALSE(a.tool_gesture(click({50, 0})));
    EXPECT_EQ(a.selected_edges, ids({"e1"}));
}

TEST_F(Gesture, ShiftBetweenPiecesNoTrainCanDriveKeepsTheSelection) {
    Layout l = chain(1);
    add_straight(l, "s", {0, 300}, {100, 300});
    tidy_nodes(l);
    App &a = plan(std::move(l));
    // A plain click first, to make e1 the piece from which the Shift click looks for a way.
    ASSERT_TRUE(a.tool_gesture(click({50, 0})));
    // The click counts as taken even though it selects nothing new; the status line tells the user
    // why.
    EXPECT_TRUE(a.tool_gesture(with_mods(click({50, 300}), true, false)));
    EXPECT_EQ(a.selected_edges, ids({"e1"}));
    EXPECT_EQ(a.status, "No track a train could drive joins the two pieces");
}

TEST_F(Gesture, DoubleAndTripleClicksTakeTheRunAndTheConnectedTrack) {
    Layout l = chain(3);
    add_straight(l, "s", {0, 300}, {100, 300});
    tidy_nodes(l);
    App &a = plan(std::move(l));
    // The loose piece s, 300 mm away, must stay out of both results. In this plan the run and the
    // connected track are the same three pieces.
    EXPECT_TRUE(a.tool_gesture(click({150, 0}, 3)));
    EXPECT_EQ(a.selected_edges, ids({"e1", "e2", "e3"}));
    // Emptied so that the double click has to select the pieces itself and can't pass on what the
    // triple click left.
    a.selected_edges.clear();
    EXPECT_TRUE(a.tool_gesture(click({150, 0}, 2)));
    EXPECT_EQ(a.selected_edges, ids({"e1", "e2", "e3"}));
}

TEST_F(Gesture, AGapMarkerClickJoinsWithinToleranceAndLeavesAWiderGap) {
    struct Case {
        double gap_mm;
        bool joined;
    };
    for (const Case c : {Case{3, true}, Case{10, false}}) {
        App &a = plan(chain(2, c.gap_mm));
        // Read after the plan is loaded, so that the difference counts the click's edit alone.
        const auto steps = a.session.undo_steps();
        // The click falls on the middle of the gap: 101.5 for 3 mm, 105 for 10 mm. Both are also
        // within reach of the open ends, yet the gap's own action follows.
        EXPECT_TRUE(a.tool_gesture(click({100 + c.gap_mm / 2, 0})));
        // Joined means that both pieces name the same node; while the gap is open, each has its
        // own.
        EXPECT_EQ(a.layout().edges[0].b == a.layout().edges[1].a, c.joined) << c.gap_mm;
        EXPECT_EQ(a.session.undo_steps(), steps + (c.joined ? 1 : 0));
        EXPECT_EQ(a.connect.has_value(), !c.joined); // the connect dialog instead
    }
}

TEST_F(Gesture, FlexWithATypedRadiusLaysAtOnceAndOtherwiseLeavesTheClick) {
    App &a = plan(chain(2, 400)); // e1 ends at 100, e2 begins at 500: facing
    a.tool = Tool::Flex;
    // The start is set directly instead of by a click, so the test begins at the second click of
    // the gesture.
    a.flex_start = EdgeEnd{"e1", End::B};
    EXPECT_FALSE(a.tool_gesture(click({500, 0}))); // nothing typed: the canvas lays it
    EXPECT_TRUE(a.flex_start);
    // Goes through the typing path instead of setting `typed_value`, so that the text of an input
    // frame is shown to become the radius.
    a.collect_typed([] {
        CanvasInput in;
        in.text = "450";
        return in;
    }());
    ASSERT_EQ(a.typed_value, "450");
    const auto edges = a.layout().edges.size();
    EXPECT_TRUE(a.tool_gesture(click({500, 0})));
    // More edges than before is enough: how many pieces the flex is laid in is not held here.
    EXPECT_GT(a.layout().edges.size(), edges) << a.status;
    // Laying uses up both the start and the typed radius, so neither carries over into the next
    // flex.
    EXPECT_FALSE(a.flex_start);
    EXPECT_EQ(a.typed_value, "");
    // Without a start, an end clicked becomes current and the canvas goes on.
    EXPECT_FALSE(a.tool_gesture(click({0, 0})));
    EXPECT_EQ(a.marked_end, (EdgeEnd{"e1", End::A}));
}

TEST_F(Gesture, ConnectForgetsTheSameEndAndPairsTwo) {
    App &a = plan(chain(2, 400));
    a.tool = Tool::Connect;
    EXPECT_TRUE(a.tool_gesture(click({100, 0})));
    EXPECT_EQ(connect_tool_state::first_end(a), (EdgeEnd{"e1", End::B}));
    // 2 mm beside the end still finds the same end, so the first end is dropped and no dialog
    // opens.
    EXPECT_TRUE(a.tool_gesture(click({100, 2})));
    EXPECT_FALSE(connect_tool_state::first_end(a));
    EXPECT_FALSE(a.connect);
    EXPECT_TRUE(a.tool_gesture(click({100, 0})));
    EXPECT_TRUE(a.tool_gesture(click({300, 300}))); // no end: forgets too
    EXPECT_FALSE(connect_tool_state::first_end(a));
    EXPECT_FALSE(a.connect);
    EXPECT_TRUE(a.tool_gesture(click({100, 0})));
    EXPECT_TRUE(a.tool_gesture(click({500, 0}))); // another end: the dialog
    // The pair has been handed to the dialog, so the next click starts a new one.
    EXPECT_FALSE(connect_tool_state::first_end(a));
    EXPECT_TRUE(a.connect);
}

TEST_F(Gesture, RunModeDragsPanWithAnyToolAndClicksAreNotTaken) {
    App &a = plan(chain(1));
    a.set_run_mode(true);
    // A zoom other than 1 shows that the drag is scaled: the pan moves by minus delta over zoom,
    // so (10, -4) at zoom 2 gives (-5, 2). The gesture still returns false.
    a.view.zoom = 2;
    a.tool = Tool::Flex;
    CanvasInput in;
    in.dragging = true;
    in.delta = {10, -4};
    EXPECT_FALSE(a.tool_gesture(in));
    EXPECT_EQ(a.view.pan, (Vec2{-5, 2}));
    a.tool = Tool::Select;
    // With the pan at (-5, 2) and zoom 2, screen point (100, 0) is plan point (45, 2), on e1.
    // Outside run mode the Select tool would pick it.
    EXPECT_FALSE(a.tool_gesture(click({100, 0})));
    EXPECT_TRUE(a.selected_edges.empty());
}

TEST_F(Gesture, OnlyTheSelectedHatchIsDragged) {
    Layout l;
    l.hatches = {Hatch{"h1", "", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}},
                 Hatch{"h2", "", {{200, 0}, {300, 0}, {300, 100}, {200, 100}}}};
    App &a = plan(std::move(l));
    EXPECT_TRUE(a.tool_gesture(click({50, 50})));
    EXPECT_EQ(a.selection, (Selection{Selection::Kind::Hatch, "h1", 0}));
    // The return value is left unchecked; what counts is that h2's outline stays where it was.
    drag(a, {250, 50}, {260, 50}); // h2 is not selected: a band, not a move
    EXPECT_EQ(a.layout().hatches[1].outline[0], (Vec2{200, 0}));
    // The move is pointer minus press, (10, -5), and is added to the outline's points.
    EXPECT_TRUE(drag(a, {50, 50}, {60, 45}));
    EXPECT_EQ(a.layout().hatches[0].outline[0], (Vec2{10, -5}));
    CanvasInput del;
    del.delete_pressed = true;
    EXPECT_TRUE(a.tool_gesture(del));
    EXPECT_EQ(a.layout().hatches.size(), 1u);
    // The selection must not go on naming a hatch that is gone.
    EXPECT_EQ(a.selection.kind, Selection::Kind::None);
}

// A plan with one building clear of the track and one on it. `b` is copied into the list and then
// reused, so b2 has the same placeholder as b1 and differs in id and place.
Layout building_plan() {
    Layout l = chain(1); // track along y = 0
    Building b;
    b.id = "b1";
    b.pos = {500, 500};
    b.placeholder = Placeholder{"box", 40, 20, 10};
    l.buildings.push_back(b);
    b.id = "b2";
    b.pos = {50, 0}; // on the track
    l.buildings.push_back(b);
    return l;
}

TEST_F(Gesture, BuildingsAreSelectedMovedAndDeletedWithTheSelectTool) {
    App &a = plan(building_plan());
    // A piece and an end are made current first, so that the building click has something to
    // clear.
    a.selected_edges = ids({"e1"});
    a.marked_end = EdgeEnd{"e1", End::A};
    EXPECT_TRUE(a.tool_gesture(click({510, 505})));
    EXPECT_EQ(a.selection, (Selection{Selection::Kind::Building, "b1", 0}));
    EXPECT_TRUE(a.selected_edges.empty());
    EXPECT_FALSE(a.marked_end);

    const auto steps = a.session.undo_steps();
    // Press and release at one point are taken as a drag, but must not leave an empty step in the
    // undo history.
    EXPECT_TRUE(drag(a, {500, 500}, {500, 500})); // 0 mm: no edit
    EXPECT_EQ(a.session.undo_steps(), steps);
    // Called directly and not through `tool_gesture`, to hold that the building code itself
    // declines the drag and starts no `kit_drag`.
    EXPECT_FALSE(buildings::kit_canvas(a, [] {
        CanvasInput in;
        in.press = in.pointer = {500, 500};
        in.drag_started = in.dragging = in.primary_down = in.space = true; // Space drags the view
        return in;
    }()));
    EXPECT_FALSE(a.kit_drag);
    EXPECT_EQ(a.layout().buildings[0].pos, (Vec2{500, 500}));
    // The press is 5 mm beside the building's position, and that offset is kept: the building
    // moves by (7.5, -6) to (507.5, 494) and doesn't jump to the pointer. The three frames make
    // one undo step.
    EXPECT_TRUE(drag(a, {505, 500}, {512.5, 494}));
    EXPECT_EQ(a.layout().buildings[0].pos, (Vec2{507.5, 494}));
    EXPECT_EQ(a.session.undo_steps(), steps + 1);

    CanvasInput del;
    del.delete_pressed = true;
    del.keys = false; // a text field has the keyboard
    a.tool_gesture(del);
    EXPECT_EQ(a.layout().buildings.size(), 2u);
    del.keys = true;
    EXPECT_TRUE(a.tool_gesture(del));
    EXPECT_EQ(a.layout().buildings.size(), 1u);
    EXPECT_EQ(a.selection.kind, Selection::Kind::None);
}

TEST_F(Gesture, TrackGoesFirstUnderABuildingAndOtherToolsLeaveBuildingsAlone) {
    App &a = plan(building_plan());
    // 5 mm off the track is within the pick radius, so e1 is picked although b2 stands there.
    EXPECT_TRUE(a.tool_gesture(click({50, 5})));
    EXPECT_EQ(a.selection.kind, Selection::Kind::None); // the track was selected
    EXPECT_EQ(a.selected_edges, ids({"e1"}));
    drag(a, {50, 5}, {70, 5}); // b2 unselected on track: the track moves
    EXPECT_EQ(a.layout().buildings[1].pos, (Vec2{50, 0}));
    // The first node began at x = 0 and follows the 20 mm drag.
    EXPECT_NEAR(a.layout().nodes.front().pos.x, 20, 1e-9);
    a.tool = Tool::Flex;
    // The same point selected b1 with the Select tool in the test above.
    a.tool_gesture(click({510, 505}));
    EXPECT_EQ(a.selection.kind, Selection::Kind::None);
}

// Kits that differ in category and name alone; the part number and the English name are fixed, so
// searches can hit those in each of them.
tracklib::Kit kit(std::string category, std::string name = "Bahnhof Überlingen") {
    tracklib::Kit k;
    k.part_no = "N-1234";
    k.name = std::move(name);
    k.name_en = "Station";
    k.category = std::move(category);
    return k;
}

TEST(KitList, AcceptsBuildingCategoriesOfTheGroupHoldingEveryWord) {
    struct Case {
        std::optional<std::string> group;
        std::vector<std::string> words;
        tracklib::Kit kit;
        bool accepted;
    };
    // An empty first field means no group is chosen; even then bridges, special kits and kits
    // without a category are left out. All words must be found, though each may be in a different
    // field, and part of a text is enough: "n-12" finds N-1234. Kit texts are matched in lower
    // case but the words are not lowered, so "Bahnhof" finds nothing.
    const Case cases[] = {
        {{}, {}, kit("bridge"), false},
        {{}, {}, kit("special"), false},
        {{}, {}, kit(""), false},
        {{}, {}, kit("road_vehicle"), true},
        {"house", {}, kit("station"), false},
        {"house", {"bahnhof"}, kit("station"), false}, // the group holds over the words
        {"station", {}, kit("station"), true},
        {{}, {"station"}, kit("station", "Haltepunkt"), true}, // the category
        {{}, {"überlingen", "n-12"}, kit("station"), true},
        {{}, {"lok", "schuppen"}, kit("goods_shed", "Schuppen"), true}, // maker and name
        {{}, {"Bahnhof"}, kit("station"), false},                       // words as given
        {{}, {"tunnel"}, kit("station"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kit_list::accepts("LOKwerk", c.kit, c.group, c.words), c.accepted)
            << c.kit.category << " " << c.words.size();
}

TEST(KitList, PartsKeepFileOrderAndTheListSortsByCategoryThenName) {
    tracklib::KitFile a{.maker = "A", .scale = "H0", .kits = {kit("house", "Villa"),
                                                              kit("bridge", "Brücke"),
                                                              kit("station", "Zell")}};
    tracklib::KitFile b{.maker = "B", .scale = "H0", .kits = {kit("house", "Haus"),
                                                              kit("station", "Zell")}};
    // The files are passed as pointers, so `a` and `b` must outlive the list and the parts made
    // from it.
    const std::vector<const tracklib::KitFile *> files{&a, &b};
    std::vector<kit_list::Part> parts = kit_list::parts(files, std::nullopt, {});
    // Captures `parts` by reference, so the second call reads the sorted order.
    auto names = [&] {
        std::vector<std::string> out;
        for (const kit_list::Part &p : parts)
            out.push_back(p.file->maker + ":" + p.kit->name);
        return out;
    };
    EXPECT_EQ(names(), (std::vector<std::string>{"A:Villa", "A:Zell", "B:Haus", "B:Zell"}));
    kit_list::sort_for_list(parts);
    // Stations before houses; equal names keep the files' order.
    EXPECT_EQ(names(), (std::vector<std::string>{"A:Zell", "B:Zell", "B:Haus", "A:Villa"}));
    // Groups come in the list's order, not the files': station is first although a house opens
    // both files. Each group appears once, and the bridge adds none.
    EXPECT_EQ(kit_list::groups_present(files), (std::vector<std::string>{"station", "house"}));
}

TEST(KitGroups, ButtonsOfferSpecialLastAndClicksToggle) {
    i18n::set_language(i18n::Language::En);
    // The special button is there even when no file brings a group.
    EXPECT_EQ(kit_groups::offered({}), std::vector<std::string>{"special"});
    const std::vector<std::string> groups{"house", "station"};
    EXPECT_EQ(kit_groups::offered(groups),
              (std::vector<std::string>{"house", "station", "special"}));
    // The first argument is the group chosen before the click: a click on another group replaces
    // it, and one on the same group leaves none chosen.
    EXPECT_EQ(kit_groups::after_click(std::nullopt, "house"), "house");
    EXPECT_EQ(kit_groups::after_click("house", "house"), std::nullopt);
    EXPECT_EQ(kit_groups::after_click("house", "station"), "station");

    const std::vector<std::string> none, car{"cable"}, other{"tram"};
    // With no words, special is shown while no group is chosen, and another group hides it. Words
    // count too: "tram" hides it even without a group.
    EXPECT_TRUE(kit_groups::special_shown(std::nullopt, none));
    EXPECT_TRUE(kit_groups::special_shown("special", car));
    EXPECT_FALSE(kit_groups::special_shown("house", none));
    EXPECT_FALSE(kit_groups::special_shown(std::nullopt, other));
}

TEST(FirstAdoptableEdge, LibraryStraightsAndUnknownIdsAreNotAdopted) {
    const Layout l = chain(2);
    // The ids are a selection that may name pieces the plan doesn't have, such as "zz"; these are
    // passed over and the result is empty, not an error.
    EXPECT_EQ(tools::first_adoptable_edge(l, ids({"e1", "e2", "zz"})), std::nullopt);
}

} // namespace
} // namespace cv::gui::test
