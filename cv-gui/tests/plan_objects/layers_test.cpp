// Layers: the App's layer operations headless, the panel in process.

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "app/canvas/track/parts.hpp"
#include "app/plan_objects/buildings.hpp"
#include "app/plan_objects/layers.hpp"
#include "cv/i18n/language.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/layers.hpp"
#include "harness/driver.hpp"
#include "harness/editor_client.hpp"
#include "plan_app.hpp"
#include "ui/plan_objects/layers_ui.hpp"

namespace cv::gui::test {
namespace {

// Checks the rules, counts and editing of a plan's layers, first through functions called on a
// Layout or an App, then through the panel with a Driver clicking, typing and dragging. Pieces,
// boards and drawings carry the name of their layer, and a level is addressed by plan and name,
// where two empty parts mean the default layer. Hiding and locking change flags without an undo
// step, while moving, renaming, merging and deleting go through the session and can be undone. The
// kept counts depend on state carried from one edit to the next, so the order of the edits matters
// there.
const LevelKey kLevel1{"", "L1"}, kLevel2{"", "L2"};

// e1 on L1, e2 on L2, e3 on the default layer; L1 and L2 declared.
Layout three_level_chain() {
    // The third edge keeps its empty layer name. The default layer is not declared here, yet
    // layer_list still returns it, so this plan has three rows.
    Layout l = chain(3);
    l.edges[0].layer = "L1";
    l.edges[1].layer = "L2";
    l.layers = {Layer{"L1", "", false, false}, Layer{"L2", "", false, false}};
    return l;
}

TEST(LayerRules, DropIndexNamesAndTheHeightWindow) {
    // (target row, below its middle, dragged row) -> move_layer's index
    const struct {
        std::size_t target;
        bool below;
        std::size_t source, index;
    } drops[] = {{0, false, 2, 0}, {0, true, 2, 1}, {2, false, 0, 1},
                 {2, true, 0, 2},  {1, true, 1, 1}, {3, false, 1, 2}};
    // The index counts positions after the dragged row has been taken out. Row 0 dropped on the
    // upper half of row 2 aims at position 2, and its own removal shifts that to 1. Row 2 dropped
    // on the lower half of row 0 stays at 1, because it came from further down.
    for (const auto &d : drops)
        EXPECT_EQ(layers::drop_index(d.target, d.below, d.source), d.index)
            << d.target << " " << d.below << " " << d.source;

    // The first "Layer 1" belongs to plan x and still counts as taken; otherwise the answer would
    // be "Layer 1". The second call shows that numbering does not depend on how many layers there
    // are.
    EXPECT_EQ(layers::new_layer_name({Layer{"Layer 1", "x"}, Layer{"Layer 2", ""}, Layer{"", ""}}),
              "Layer 3");
    EXPECT_EQ(layers::new_layer_name({Layer{"L1", ""}}), "Layer 1");

    using W = std::pair<double, double>;
    const struct {
        W before, after;
        bool together;
        W result;
    } windows[] = {
        {{0, 100}, {150, 100}, false, {150, 150}}, // from pushed past to drags to along
        {{50, 100}, {50, 20}, false, {20, 20}},    // and the other way
        {{0, 100}, {250, 100}, true, {200, 300}},  // the window slides, kept below hi
        {{100, 200}, {100, 120}, true, {20, 120}}, // to moved: from follows
        {{100, 200}, {100, 50}, true, {0, 100}},   // kept above lo
    };
    // The limits are 0 and 300. Held together, the window keeps its width of 100: from dragged to
    // 250 would give 250 to 350, so it is pushed back to 200 to 300. With to dragged to 50 it
    // would be -50 to 50, so it becomes 0 to 100.
    for (const auto &w : windows)
        EXPECT_EQ(layers::constrain_window(w.before, w.after, 0, 300, w.together), w.result)
            << w.after.first << " " << w.after.second;
}

using Layers = PlanAppTest;

TEST_F(Layers, CountsOfAllLevelsInOnePassMatchEachLevelsOwn) {
    Layout l = three_level_chain();
    // A single pass over the plan meets both edges of this piece, whereas the count for one level
    // is concerned with its own edge, so the two ways could easily disagree here.
    l.edges[1].source = l.edges[0].source; // e2 is of e1's piece, on another level
    l.edges[2].layer = "L1";
    Board b;
    b.name = "b";
    b.layer = "L2";
    l.boards.push_back(b);
    l.boards.push_back(Board{});
    App &a = with(std::move(l));
    const layers::LevelCounts counts = layers::objects_per_level(a.layout());
    for (const Layer &layer : layer_list(a.layout()))
        EXPECT_EQ(layers::count_on(counts, layer.level()),
                  layers::objects_on_level(a.layout(), layer.level()))
            << layer.name;
    // A level the plan does not have counts as 0 and is not an error.
    EXPECT_EQ(layers::count_on(counts, LevelKey{"", "none"}), 0u);
}

// Every level's count, as each level's own pass finds it.
void expect_counts_of_each_level(const Layout &l, const layers::LevelCounts &counts,
                                 const std::string &after) {
    for (const Layer &layer : layer_list(l))
        EXPECT_EQ(layers::count_on(counts, layer.level()),
                  layers::objects_on_level(l, layer.level()))
            << layer.name << " after " << after;
}

TEST_F(Layers, KeptCountsEqualFreshOnesAfterEachEdit) {
    // Pieces on L1, L2 and the default layer, one of another plan's merged
    // into L2, and two edges of one piece on different levels.
    Layout l = three_level_chain();
    // The nodes and edges are replaced by those of a longer chain while the declared L1 and L2
    // stay. The layers set on the old edges go with them, so they are assigned again below.
    const Layout six = chain(6);
    l.nodes = six.nodes;
    l.edges = six.edges;
    l.edges[0].layer = "L1";
    l.edges[1].layer = "L2";
    l.edges[3].layer = "L1";
    l.edges[4].source.plan = "other";
    l.edges[4].layer = "X";
    l.edges[5].source = l.edges[3].source;
    // The first pair is the level that is merged and the second the one it goes into: layer X of
    // plan other is counted under L2 of this plan.
    l.settings.level_merges.push_back(LevelMerge{"other", "X", "", "L2"});
    l.boards.push_back(Board{});
    l.boards.back().outline = {{0, 0}, {100, 0}, {100, 100}};
    App &a = with(std::move(l));
    // This overload works with the state kept in the App and the layout's revision, and so carries
    // over what it holds from the edit before. The other one starts from the layout alone and
    // serves as the measure.
    const auto kept = [&] {
        return layers::objects_per_level(a.plan_objects_state(), a.layout(), a.layout_revision);
    };
    const auto change = [&a](void (*edit)(Layout &)) {
        const bool ok = a.session
                            .change("Change", edit::Guard::exempt,
                                    [edit](Layout &x) -> Status {
                                        edit(x);
                                        return {};
                                    })
                            .ok();
        // The edit went straight to the session and not through a.apply, so the App has to be told
        // by hand that its layout is a different one.
        a.layout_changed();
        return ok;
    };
    // The edits build on each other and cannot be reordered. The first two undos take back the
    // move to a layer and the deletion of e1, while the earlier move of e2 stays.
    const struct {
        const char *name;
        std::function<bool()> edit;
    } edits[] = {
        {"nothing", [] { return true; }},
        {"a move",
         [&] {
             edit::Move m;
             m.edges = {"e2"};
             m.dx = 5;
             return a.apply(edit::EditCommand(m)).ok();
         }},
        {"a delete", [&] { return a.apply(edit::EditCommand(edit::Delete{{"e1"}})).ok(); }},
        {"moving to a layer",
         [&] {
             edit::SetLayer c;
             c.edges = {"e3", "e5"};
             c.layer = "L1";
             return a.apply(edit::EditCommand(c)).ok();
         }},
        {"an undo", [&] { return a.undo().ok(); }},
        {"another undo", [&] { return a.undo().ok(); }},
        {"a board moved to a layer",
         [&] {
             edit::SetLayer c;
             c.boards = {0};
             c.layer = "L1";
             return a.apply(edit::EditCommand(c)).ok();
         }},
        {"a merge", [&] { return a.apply(edit::EditCommand(edit::MergeLayer{"", "L1", "", "L2"})).ok(); }},
        {"a move after the merge",
         [&] {
             edit::Move m;
             m.edges = {"e4"};
             m.dx = -5;
             return a.apply(edit::EditCommand(m)).ok();
         }},
        {"the merge undone", [&] { return a.undo().ok() && a.undo().ok(); }},
        // Deletes and adds shift the edges after them in the list.
        {"the first piece deleted", [&] { return a.apply(edit::EditCommand(edit::Delete{{"e1"}})).ok(); }},
        {"a piece in the middle deleted",
         [&] { return a.apply(edit::EditCommand(edit::Delete{{"e3"}})).ok(); }},
        {"the last piece deleted", [&] { return a.apply(edit::EditCommand(edit::Delete{{"e6"}})).ok(); }},
        {"the deletes undone", [&] { return a.undo().ok() && a.undo().ok() && a.undo().ok(); }},
        {"the first delete redone", [&] { return a.redo().ok(); }},
        {"a piece added at the back", [&] {
             return change([](Layout &x) {
                 x.edges.push_back(x.edges[1]);
                 x.edges.back().id = "e7";
                 // With its own source index the copy counts as a new piece. Without it e7 would
                 // be one more edge of the piece it was copied from.
                 x.edges.back().source.index = 17;
             });
         }},
        {"a flex of two edges in the middle", [&] {
             return change([](Layout &x) {
                 // Copied by value, since the inserts below shift the edges and may move the whole
                 // vector. Both new edges carry the same source, so they are two edges of one
                 // piece, and each goes in at index 2, which puts flex1.2 before flex1.1.
                 Edge f = x.edges[1];
                 f.source = PieceRef{0, std::string(kFlexPartNo), std::nullopt, ""};
                 f.layer = "L2";
                 f.id = "flex1.1";
                 x.edges.insert(x.edges.begin() + 2, f);
                 f.id = "flex1.2";
                 x.edges.insert(x.edges.begin() + 2, f);
             });
         }},
    };
    for (const auto &e : edits) {
        // Stops at the first edit that fails, because the ones after it would start from the wrong
        // plan.
        ASSERT_TRUE(e.edit()) << e.name;
        EXPECT_EQ(kept(), layers::objects_per_level(a.layout())) << e.name;
        expect_counts_of_each_level(a.layout(), kept(), e.name);
    }
}

TEST(LayerRules, CountsOfAPlanWithARepeatedIdMatchEachLevelsOwn) {
    // Of two edges with one id only the first is found by that id.
    Layout l = three_level_chain();
    l.edges[2].id = "e1";
    // A different source index keeps the two edges separate pieces although they share an id, so
    // both have to be counted.
    l.edges[2].source.index = 7;
    expect_counts_of_each_level(l, layers::objects_per_level(l), "a repeated id");
    // Counted from inputs kept from the plan before, as the panel does: the
    // id repeated in the middle of the list, and gone again.
    Layout plain = three_level_chain();
    layers::LevelInputs in;
    // One set of inputs lives through all three turns, so whatever it remembers of the previous
    // plan has to give way when the id repeats and again when it no longer does.
    for (const Layout *x : {&plain, &l, &plain}) {
        ASSERT_TRUE(layers::take_level_inputs(in, *x));
        EXPECT_EQ(layers::objects_per_level(in, *x), layers::objects_per_level(*x));
    }
}

TEST_F(Layers, HideAndLockTakeNoStepDropTheSelectionAndOutliveUndo) {
    App &a = with(three_level_chain());
    a.selected_edges = {"e1", "e3"};
    a.selection = Selection{Selection::Kind::Piece, "e1"};
    a.marked_end = EdgeEnd{"e1", End::B};
    const std::size_t steps = a.session.undo_steps();
    // The missing second flag leaves the lock as it was. e1 lies on L1 and has to leave the
    // selected edges, the selection and the marked end; e3, on the default layer, stays selected.
    layers::set_layer_flags(a, kLevel1, true, std::nullopt);
    EXPECT_TRUE(layer_hidden(a.layout(), kLevel1));
    EXPECT_EQ(a.session.undo_steps(), steps);
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e3"});
    EXPECT_EQ(a.selection.kind, Selection::Kind::None);
    EXPECT_FALSE(a.marked_end);

    // Another edit and its undo leave L1 hidden.
    layers::move_selection_to_layer(a, kLevel2);
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_EQ(layers::objects_on_level(a.layout(), kLevel2), 2u);
    ASSERT_TRUE(a.undo());
    EXPECT_EQ(layers::objects_on_level(a.layout(), kLevel2), 1u);
    EXPECT_TRUE(layer_hidden(a.layout(), kLevel1));

    // Locking drops a selected board there; other kinds stay.
    a.selection = Selection{Selection::Kind::Signal, "s1"};
    layers::set_layer_flags(a, kLevel2, std::nullopt, true);
    EXPECT_EQ(a.selection.kind, Selection::Kind::Signal);
    EXPECT_TRUE(layer_locked(a.layout(), kLevel2));
}

TEST_F(Layers, ShowOnlyShowAllAndMovingNothing) {
    App &a = with(three_level_chain());
    a.selected_edges = {"e1", "e2"};
    const std::size_t steps = a.session.undo_steps();
    layers::show_only_layer(a, kLevel2);
    EXPECT_TRUE(layer_hidden(a.layout(), kLevel1));
    EXPECT_TRUE(layer_hidden(a.layout(), LevelKey{}));
    EXPECT_FALSE(layer_hidden(a.layout(), kLevel2));
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e2"});
    layers::show_all_layers(a);
    EXPECT_FALSE(any_layer_hidden(a.layout()));
    // Showing everything again does not bring e1 back into the selection it dropped out of when
    // its layer was hidden.
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e2"});
    EXPECT_EQ(a.session.undo_steps(), steps);

    a.selected_edges.clear();
    // With nothing selected the call leaves a hint in the status line and makes no step, so undo
    // never meets an empty change.
    layers::move_selection_to_layer(a, kLevel1);
    EXPECT_EQ(a.status, "Select the track or a shape to move first");
    EXPECT_EQ(a.session.undo_steps(), steps);
}

// A layer's number counts its boards and drawings beside the pieces the
// inspector counts; its tip says so.
TEST_F(Layers, TheRowsNumberSaysWhatItCounts) {
    Layout l = chain(3);
    Board board;
    board.outline = {{0, -50}, {300, -50}, {300, 50}, {0, 50}};
    l.boards = {board, board};
    Drawing drawing;
    drawing.points = {{0, 100}, {100, 100}};
    l.drawings = {drawing};
    App &a = with(std::move(l));
    Driver d(a);
    d.frames(4);
    EXPECT_EQ(d.widget("insp-piece-count").value, "3 pieces");
    // The default layer has an empty name, so its key ends at the colon. Its number is 3 pieces +
    // 2 boards + 1 drawing = 6, while the inspector above speaks of 3 pieces.
    const ui::ProbeEntry &row = d.widget("layer:");
    EXPECT_TRUE(row.value.ends_with(" 6")) << row.value;
    EXPECT_TRUE(row.tip.starts_with("3 track pieces and 3 boards and drawings on this layer\n"))
        << row.tip;

    i18n::set_language(i18n::Language::De);
    d.frames(2);
    EXPECT_TRUE(d.widget("layer:").tip.starts_with(
        "3 Gleisstücke und 3 Platten und Zeichnungen auf dieser Ebene\n"))
        << d.widget("layer:").tip;
    i18n::set_language(i18n::Language::En);
}

TEST_F(Layers, DeletingAsksWhenSomethingIsOnTheLayer) {
    Layout l = three_level_chain();
    l.layers.push_back(Layer{"Empty", ""});
    App &a = with(std::move(l));
    Driver d(a);
    d.frames(4);
    EXPECT_EQ(d.widget("layer:L1").value, "L1 1");

    // An empty layer goes at once, without a question.
    layers::set_active_level(a, LevelKey{"", "Empty"});
    d.click("lyr-delete-active");
    EXPECT_FALSE(d.shown("layer:Empty"));
    EXPECT_FALSE(d.shown("layer-delete-ask-title"));
    // Once the active layer is deleted the default layer becomes active, so new objects never go
    // to a layer that is gone.
    EXPECT_EQ(a.active_level, LevelKey{});

    layers::set_active_level(a, kLevel1);
    d.frame();
    // Taken after the empty layer has gone, so that deletion does not count in the comparisons
    // below.
    const std::size_t steps = a.session.undo_steps();
    d.click("lyr-delete-active");
    EXPECT_EQ(d.widget("layer-delete-ask-title").value, "Delete the layer L1?");
    EXPECT_EQ(d.widget("layer-delete-ask-message").value, "One object on it is deleted with it.");
    d.key(Key::Escape);
    d.frame();
    EXPECT_FALSE(d.shown("layer-delete-ask-title"));
    EXPECT_TRUE(d.shown("layer:L1"));
    // Escape in the frame of a click on "Delete layer" still cancels.
    d.click("lyr-delete-active");
    // Held by value, as its position is still used after further frames have been drawn.
    const ui::ProbeEntry confirm = d.widget("layer-delete-ask-confirm");
    ImGuiIO &io = ImGui::GetIO();
    io.MousePos = ImVec2(confirm.x + confirm.w / 2, confirm.y + confirm.h / 2);
    d.frame();
    // Mouse and key are set by hand because the release, which is what triggers a button, has to
    // meet Escape in one frame. The pointer rests on the button for a frame first, so that the
    // press counts as its own.
    io.MouseDown[0] = true;
    d.frame();
    io.MouseDown[0] = false;
    d.key(Key::Escape);
    d.frame();
    EXPECT_FALSE(d.shown("layer-delete-ask-title"));
    EXPECT_TRUE(d.shown("layer:L1"));
    EXPECT_EQ(a.session.undo_steps(), steps);
    d.click("lyr-delete-active");
    d.click("layer-delete-ask-cancel");
    EXPECT_TRUE(d.shown("layer:L1"));
    d.click("lyr-delete-active");
    d.click("layer-delete-ask-confirm");
    EXPECT_FALSE(d.shown("layer:L1"));
    EXPECT_EQ(edge_by_id(a.layout(), "e1"), nullptr);
    // The layer and the piece on it go in one step, and the cancelled attempts before it left
    // none.
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    EXPECT_EQ(a.active_level, LevelKey{});
}

TEST_F(Layers, MergedLayerIsNamedInTheQuestionAndGoesToo) {
    Layout l = three_level_chain();
    l.settings.level_merges.push_back(LevelMerge{"", "L2", "", "L1"});
    App &a = with(std::move(l));
    Driver d(a);
    layers::set_active_level(a, kLevel1);
    d.frames(2);
    // A merged layer has no row of its own; it shows up under the lvl-merged key, and its objects
    // count for L1, which makes the 2 in the question.
    EXPECT_FALSE(d.shown("layer:L2"));
    EXPECT_EQ(d.widget("lvl-merged:L2").value, "L2 merged into L1");
    d.click("lyr-delete-active");
    EXPECT_EQ(d.widget("layer-delete-ask-message").value,
              "2 objects on it are deleted with it.\nMerged into it, and deleted too: L2.");
    d.click("layer-delete-ask-confirm");
    EXPECT_EQ(edge_by_id(a.layout(), "e1"), nullptr);
    EXPECT_EQ(edge_by_id(a.layout(), "e2"), nullptr);
}

// The levels a peer's "plan" query reports: (level, edges) in its order.
std::vector<std::pair<std::string, std::uint64_t>> queried_levels(App &ed) {
    const json::Value reply =
        ask_editor(ed, R"({"type":"Query","what":"plan","args":{}})", "QueryResult");
    std::vector<std::pair<std::string, std::uint64_t>> out;
    const json::Value *data = reply.find("data");
    // A reply without levels is reported as a failure and gives an empty list, so the caller's
    // comparison fails too and nothing is read through a null pointer.
    if (!data || !data->find("levels")) {
        ADD_FAILURE() << "no levels in " << json::to_text(reply);
        return out;
    }
    for (const json::Value &v : data->find("levels")->as_array())
        out.emplace_back(v.find("level")->as_string(), v.find("edges")->as_uint());
    return out;
}

TEST_F(Layers, PanelEditsReachThePlanPeersQuery) {
    using Levels = std::vector<std::pair<std::string, std::uint64_t>>;
    App &a = with(three_level_chain());
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(queried_levels(a), (Levels{{"(none)", 1}, {"L1", 1}, {"L2", 1}}));

    // e3 onto the active L2 with the row's button: the row's count follows.
    a.selected_edges = {"e3"};
    layers::set_active_level(a, kLevel2);
    d.frame();
    d.click("lyr-move-sel-active");
    d.frame();
    EXPECT_EQ(d.widget("layer:L2").value, "L2 2");
    // The default layer, reported as (none), drops out of the reply as soon as e3 has left it,
    // because it has no edges any more.
    EXPECT_EQ(queried_levels(a), (Levels{{"L1", 1}, {"L2", 2}}));

    // Renamed in its row; hiding it changes nothing a peer counts.
    a.layer_rename = std::pair{kLevel1, std::string("L1")};
    d.frames(3);
    d.type("Upper");
    d.key(Key::Enter);
    d.click("layer-eye:Upper");
    EXPECT_EQ(queried_levels(a), (Levels{{"L2", 2}, {"Upper", 1}}));

    // Two undos suffice for the rename and the move; the click on the eye between them made no
    // step.
    ASSERT_TRUE(a.undo());
    ASSERT_TRUE(a.undo());
    d.frame();
    EXPECT_EQ(d.widget("layer:L2").value, "L2 1");
    EXPECT_EQ(queried_levels(a), (Levels{{"(none)", 1}, {"L1", 1}, {"L2", 1}}));
}

TEST_F(Layers, NewLayerRenameAndTheEye) {
    App &a = with(three_level_chain());
    Driver d(a);
    layers::set_active_level(a, kLevel2);
    d.frames(4);
    d.click("lyr-new");
    // Above the active layer, active itself and open for its name.
    const std::vector<Layer> list = layer_list(a.layout());
    // Three rows and the new one. The new layer takes index 1, between L1 and the L2 that was
    // active.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1].name, "Layer 1");
    EXPECT_EQ(a.active_level, (LevelKey{"", "Layer 1"}));
    d.frame();
    EXPECT_EQ(d.widget("layer-rename:Layer 1").state, "typing,active");
    // The typed text replaces the suggested name: the row becomes Yard and not Layer 1Yard. The
    // active level follows the new name.
    d.type("Yard");
    d.key(Key::Enter);
    d.frame();
    EXPECT_TRUE(d.shown("layer:Yard"));
    EXPECT_EQ(a.active_level, (LevelKey{"", "Yard"}));

    // A taken name is refused with the command's message.
    a.layer_rename = std::pair{kLevel2, std::string("L2")};
    d.frames(3);
    d.type("L1");
    d.key(Key::Enter);
    d.frame();
    EXPECT_EQ(a.status, "there is a layer L1 already");
    EXPECT_TRUE(d.shown("layer:L2"));

    const std::size_t steps = a.session.undo_steps();
    d.click("layer-eye:L1");
    EXPECT_TRUE(layer_hidden(a.layout(), kLevel1));
    EXPECT_EQ(d.widget("lvl-title").value, "Layers (filtered)");
    EXPECT_EQ(a.session.undo_steps(), steps);
}

// A layer made in one plan is none of the next one's: after File → New the
// turntable and the building placed go onto the new plan's default layer,
// which its list holds, in either language.
TEST_F(Layers, TheNextPlanStartsOnItsOwnDefaultLayer) {
    for (const i18n::Language lang : {i18n::Language::En, i18n::Language::De}) {
        i18n::set_language(lang);
        App &a = with(three_level_chain());
        Driver d(a);
        d.frames(4);
        d.click("lyr-new");
        d.frame();
        d.type("Schuppen");
        d.key(Key::Enter);
        d.frame();
        ASSERT_EQ(a.active_level, (LevelKey{"", "Schuppen"}));
        EXPECT_EQ(layers::current_layer(a), "Schuppen");

        // The answer has to be waiting before the menu is used, since New asks about the unsaved
        // changes while the click is being handled.
        platform.answers.push_back(Answer::No); // the changes of the plan before are not saved
        d.click("menu-file");
        d.frame();
        d.click_menu_item("menu-new");
        d.frames(2);
        ASSERT_TRUE(a.layout().edges.empty());
        EXPECT_FALSE(d.shown("layer:Schuppen"));
        // The turntable and the building are placed by two different routes, and each has to take
        // its layer from the new plan and not from the name that was active before.
        tools::add_part(a, "Maerklin H0 C", "74861", std::nullopt, std::nullopt);
        buildings::place_new(a, std::nullopt);
        ASSERT_FALSE(a.layout().tables.empty()) << a.status;
        ASSERT_EQ(a.layout().buildings.size(), 1u) << a.status;
        for (const Edge &e : a.layout().edges)
            EXPECT_EQ(e.layer, "") << e.id;
        EXPECT_EQ(a.layout().buildings[0].layer, "");
        // This loop catches a Schuppen layer that the placing might have declared again in the
        // list, even if no object lay on it.
        for (const Layer &y : layer_list(a.layout()))
            EXPECT_EQ(y.level(), LevelKey{}) << y.name;
        d.frames(2);
        EXPECT_FALSE(d.shown("layer:Schuppen"));
        EXPECT_FALSE(d.shown("layer:Schuppen 1"));
    }
    i18n::set_language(i18n::Language::En);
}

TEST_F(Layers, RowDragMovesTheLayerAndTheDefaultRowHasNoEditingEntries) {
    App &a = with(three_level_chain());
    Driver d(a);
    d.frames(4);
    // L2 dropped on the upper half of L1's row goes above it.
    const ui::ProbeEntry &from = d.widget("layer:L2");
    const ui::ProbeEntry &onto = d.widget("layer:L1");
    // The drag starts at the middle of L2's row and ends 2 pixels below the top edge of L1's, well
    // inside its upper half, where a drop means above.
    d.drag("layer:L2", ImVec2(0, onto.y + 2 - (from.y + from.h / 2)));
    const std::vector<Layer> list = layer_list(a.layout());
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0].name, "L2");
    EXPECT_EQ(list[1].name, "L1");

    ImGuiIO &io = ImGui::GetIO();
    const ui::ProbeEntry &def = d.widget("layer:");
    io.MousePos = ImVec2(def.x + def.w / 2, def.y + def.h / 2);
    d.frame();
    // Button 1 is the right one. It is pressed and released in separate frames over the row, which
    // opens the row's menu; the default layer can be shown alone or merged, but not renamed or
    // deleted.
    io.MouseDown[1] = true;
    d.frame();
    io.MouseDown[1] = false;
    d.frames(2);
    EXPECT_TRUE(d.shown("lyr-only"));
    EXPECT_TRUE(d.shown("lvl-merge"));
    EXPECT_FALSE(d.shown("lvl-rename"));
    EXPECT_FALSE(d.shown("lyr-delete"));
}

// On a laptop's screen in developer view, which widens the inspector, the
// layers panel narrows: its buttons wrap inside it, and a row's count never
// lies over the layer's name.
TEST_F(Layers, OnALaptopsScreenItsButtonsAndRowsStayInThePanel) {
    App &a = with(three_level_chain());
    Driver d(a, ImVec2(1366, 768));
    d.frames(2);
    d.click("menu-view");
    d.frame();
    d.click_menu_item("menu-developer");
    d.frames(2);
    // The widened inspector is the condition this test is about, so without developer view the
    // measurements below would prove nothing.
    ASSERT_TRUE(a.developer);
    for (const ImVec2 screen : {ImVec2(1366, 768), ImVec2(1024, 700)}) {
        const std::string at = fmt::format("{} × {}", screen.x, screen.y);
        d.resize(screen);
        d.frames(3);
        // The panel may be folded at this size. It is unfolded first, as its buttons and rows have
        // to be drawn before they can be measured.
        if (d.shown("unfold-layers")) {
            d.click("unfold-layers");
            d.frames(3);
        }
        const ui::ProbeEntry panel = d.widget("panel-layers");
        const ui::ProbeEntry inspector = d.widget("panel-inspector");
        for (const char *key :
             {"lyr-new", "lyr-delete-active", "lyr-up", "lyr-down", "lyr-move-sel-active"}) {
            const ui::ProbeEntry &e = d.widget(key);
            EXPECT_EQ(e.overflow, "") << key << " at " << at;
            EXPECT_GE(e.x, panel.x) << key << " at " << at;
            EXPECT_LE(e.x + e.w, panel.x + panel.w) << key << " at " << at;
            // Staying inside the panel is not enough if the panel itself runs under the inspector,
            // so the inspector's left edge is a limit of its own.
            EXPECT_LE(e.x + e.w, inspector.x) << key << " at " << at;
            EXPECT_LE(e.y + e.h, panel.y + panel.h) << key << " at " << at;
        }
        for (const char *row : {"layer:L1", "layer:L2", "layer:"}) {
            const ui::ProbeEntry &area = d.widget(row);
            const ui::ProbeEntry &name = d.widget(std::string(row) + "/name");
            EXPECT_LE(name.x + name.w, area.x + area.w) << row << " at " << at;
            // A row need not show its count, so it is looked up in a way that may find nothing;
            // the name is then held to the row's width alone.
            if (const ui::ProbeEntry *count = d.probe().find(std::string(row) + "/count")) {
                EXPECT_LE(name.x + name.w, count->x) << row << " at " << at;
            }
        }
        // The default layer's name, cut, still begins the row, and its tip
        // gives it whole.
        const ui::ProbeEntry &name = d.widget("layer:/name");
        EXPECT_EQ(name.value, "Default layer");
        // However narrow the panel, room for the first three letters must remain. The tip has to
        // begin with the full name just in the case where the row shows it cut.
        EXPECT_GE(name.w, ImGui::CalcTextSize("Def").x) << at;
        if (name.state == "cut") {
            EXPECT_TRUE(d.widget("layer:").tip.starts_with("Default layer\n")) << at;
        }
    }
}

} // namespace
} // namespace cv::gui::test
