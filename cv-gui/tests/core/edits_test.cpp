// The one edit path: steps, folding, merging, undo and redo, and what every
// change brings in line, on an App over a short chain of straight track.

#include <algorithm>

#include <gtest/gtest.h>

#include "app/plan_objects/layers.hpp"
#include "cv/i18n/language.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

edit::EditCommand move_by(double dx) {
    edit::Move m;
    m.edges = {"e1"};
    m.dx = dx;
    return edit::EditCommand(m);
}

edit::EditCommand delete_edge(std::string id) {
    edit::Delete d;
    d.edges = {std::move(id)};
    return edit::EditCommand(d);
}

double first_x(const App &ed) {
    return ed.layout().nodes.front().pos.x;
}

class EditsOnChain : public PlanAppTest {
  protected:
    App &chain_app() { return with(chain(3)); }
};

TEST_F(EditsOnChain, EachEditIsOneStepAndTheOldestOf201Goes) {
    App &a = chain_app();
    const auto count = a.edit_count;
    for (int i = 0; i < 201; ++i)
        ASSERT_TRUE(a.apply(move_by(1)).ok()) << a.status;
    EXPECT_EQ(a.session.undo_steps(), 200u);
    EXPECT_EQ(a.edit_count, count + 201);
    while (a.session.undo_steps() > 0)
        ASSERT_TRUE(a.undo().ok());
    EXPECT_EQ(first_x(a), 1); // the first move stays
    EXPECT_TRUE(a.layout_dirty());
}

TEST_F(EditsOnChain, AFailureLeavesEverythingAndSaysWhy) {
    App &a = chain_app();
    ASSERT_TRUE(a.apply(move_by(5)).ok());
    ASSERT_TRUE(a.undo().ok());
    const Layout before = a.layout();
    const auto count = a.edit_count, revision = a.layout_revision;
    a.selected_edges = {"e2"};
    auto r = a.apply(delete_edge("nope"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(a.status, r.error());
    EXPECT_EQ(a.layout(), before);
    EXPECT_EQ(a.edit_count, count);
    EXPECT_EQ(a.layout_revision, revision);
    EXPECT_EQ(a.session.redo_steps(), 1u);
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e2"});
}

TEST_F(EditsOnChain, AnEditNamesItselfMarksItsNewEndAndDirtiesTheTitle) {
    App &a = chain_app();
    a.logic();
    a.selected_edges = {"e1", "e3"};
    ASSERT_TRUE(a.apply(delete_edge("e3")).ok()) << a.status;
    EXPECT_EQ(a.selected_edges, std::set<std::string>{"e1"});
    EXPECT_EQ(a.status, a.session.undo_labels().back());
    EXPECT_EQ(a.status, "Delete 24188");
    a.logic();
    EXPECT_EQ(platform.titles.back(), "chain • — Corvane");

    // The label is the current language's, and so is the undo line.
    i18n::set_language(i18n::Language::De);
    ASSERT_TRUE(a.apply(delete_edge("e2")).ok());
    const std::string german = a.session.undo_labels().back();
    EXPECT_NE(german, "Delete 24188");
    ASSERT_TRUE(a.undo().ok());
    EXPECT_EQ(a.status, "Rückgängig gemacht: " + german);
    ASSERT_TRUE(a.redo().ok());
    EXPECT_EQ(a.status, "Wiederholt: " + german);
}

TEST_F(EditsOnChain, UndoAndRedoWithNothingThereSayNothing) {
    App &a = chain_app();
    a.status = "kept";
    const auto count = a.edit_count;
    auto u = a.undo();
    auto r = a.redo();
    ASSERT_FALSE(u.ok());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(u.error(), "nothing to undo");
    EXPECT_EQ(r.error(), "nothing to redo");
    EXPECT_EQ(a.status, "kept");
    EXPECT_EQ(a.edit_count, count);
}

TEST_F(EditsOnChain, ANewEditAfterUndoDropsTheRedoSteps) {
    App &a = chain_app();
    ASSERT_TRUE(a.apply(move_by(1)).ok());
    ASSERT_TRUE(a.undo().ok());
    ASSERT_EQ(a.session.redo_steps(), 1u);
    ASSERT_TRUE(a.apply(move_by(2)).ok());
    EXPECT_EQ(a.session.redo_steps(), 0u);
}

// Merge-labelled changes as a slider sends them: (label, delay before, dx);
// a dx of 0 stands for a change that fails.
struct MergeCase {
    const char *name;
    std::vector<std::tuple<std::string, double, double>> calls;
    std::size_t steps; // made by the calls
};

TEST_F(EditsOnChain, QuickLikeChangesFoldIntoOneStep) {
    const std::vector<MergeCase> cases{
        {"0.4 s apart", {{"x", 0, 1}, {"x", 0.4, 1}, {"x", 0.4, 1}}, 1},
        {"1.2 s apart", {{"x", 0, 1}, {"x", 1.2, 1}, {"x", 1.2, 1}}, 3},
        {"other labels", {{"x", 0, 1}, {"y", 0.1, 1}, {"x", 0.1, 1}}, 3},
        {"a plain apply between", {{"x", 0, 1}, {"", 0.1, 1}, {"x", 0.1, 1}}, 3},
        // A failure neither starts a series (the next change would fold
        // into the older step) nor breaks one.
        {"failed first", {{"x", 0, 0}, {"x", 0.2, 1}}, 1},
        {"failed between", {{"x", 0, 1}, {"x", 0.2, 0}, {"x", 0.2, 1}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        App &a = chain_app();
        ASSERT_TRUE(a.apply(move_by(100)).ok()); // an older step of its own
        const Layout first = a.layout();
        double t = 10;
        for (const auto &[label, delay, dx] : c.calls) {
            t += delay;
            const edit::EditCommand cmd = dx == 0 ? delete_edge("nope") : move_by(dx);
            auto r = label.empty() ? a.apply(cmd) : a.apply_merging(label, cmd, t);
            EXPECT_EQ(r.ok(), dx != 0);
        }
        EXPECT_EQ(a.session.undo_steps(), c.steps + 1);
        // Undoing all but the older step gives the layout from before the series.
        while (a.session.undo_steps() > 1)
            ASSERT_TRUE(a.undo().ok());
        EXPECT_EQ(a.layout(), first);
    }
}

TEST_F(EditsOnChain, FoldingIntoTheLastStepNeedsTheCountAndAStep) {
    App &a = chain_app();
    // No step yet: a step is made rather than a change without undo.
    ASSERT_TRUE(a.apply_into_last_step(move_by(1), a.edit_count).ok());
    EXPECT_EQ(a.session.undo_steps(), 1u);
    const auto count = a.edit_count;
    ASSERT_TRUE(a.apply_into_last_step(move_by(1), count).ok());
    EXPECT_EQ(a.edit_count, count);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    ASSERT_TRUE(a.apply_into_last_step(move_by(1), count - 1).ok());
    EXPECT_EQ(a.session.undo_steps(), 2u);
    EXPECT_EQ(first_x(a), 3);
}

TEST_F(EditsOnChain, PushUndoStepsBackToTheLayoutAsItWas) {
    App &a = chain_app();
    a.push_undo("Before the drag");
    ASSERT_TRUE(a.apply_into_last_step(move_by(7), a.edit_count).ok());
    ASSERT_TRUE(a.undo().ok());
    EXPECT_EQ(first_x(a), 0);
    EXPECT_EQ(a.status, "Undone: Before the drag");
}

TEST_F(EditsOnChain, ChangesDropSelectionsOfWhatIsGone) {
    App &a = chain_app();
    Layout l = chain(3);
    l.boards.resize(2);
    l.buildings.resize(1);
    l.buildings[0].id = "b1";
    a.replace_layout(l, std::nullopt);
    a.selection = {Selection::Kind::Building, "b1", 0};
    auto drop_building = a.session.change("Drop", edit::Guard::guarded, [](Layout &x) -> Status {
        x.buildings.clear();
        return {};
    });
    ASSERT_TRUE(drop_building.ok());
    a.layout_changed();
    EXPECT_EQ(a.selection, Selection{});

    // Board 1 selected, board 0 deleted: index 0 now names the other one,
    // and the selection goes all the same.
    a.selection = {Selection::Kind::Board, "", 0};
    ASSERT_TRUE(a.session
                    .change("Drop", edit::Guard::guarded,
                            [](Layout &x) -> Status {
                                x.boards.erase(x.boards.begin());
                                return {};
                            })
                    .ok());
    a.layout_changed();
    EXPECT_EQ(a.selection, Selection{});

    // A marked end whose node is no longer open goes.
    a.marked_end = EdgeEnd{"e3", End::B};
    ASSERT_TRUE(a.apply(delete_edge("e3")).ok());
    ASSERT_TRUE(a.marked_end);
    EXPECT_EQ(a.marked_end->edge, "e2");
    a.clear_selection();
    EXPECT_FALSE(a.marked_end);
}

// The ids kept for the frame's lookups are those of the plan after every
// kind of change, also one that keeps the counts of records.
TEST_F(EditsOnChain, KeptIdsFollowEveryChange) {
    App &a = chain_app();
    const std::vector<std::string> ids{"e1", "e2", "e3", "e9", "n0", "n1", "n3", "n7", "s1", "s2", "s3", "s4", "B0", "B1"};
    auto check = [&](std::string_view after) {
        const Layout &l = a.layout();
        const LayoutIds &kept = a.ids();
        const LayoutIds fresh = LayoutIds::build(l);
        EXPECT_TRUE(kept.edges == fresh.edges && kept.nodes == fresh.nodes &&
                    kept.sections == fresh.sections && kept.blocks == fresh.blocks)
            << after;
        for (const std::string &id : ids) {
            EXPECT_EQ(kept.edge(l, id), edge_by_id(l, id)) << after << ": " << id;
            EXPECT_EQ(kept.node(l, id), node_by_id(l, id)) << after << ": " << id;
            EXPECT_EQ(kept.section(l, id), section_by_id(l, id)) << after << ": " << id;
        }
    };
    auto rename = [&](std::string_view after, void (*edit)(Layout &)) {
        const auto r = a.session.change("Rename", edit::Guard::guarded, [edit](Layout &x) -> Status {
            edit(x);
            return {};
        });
        ASSERT_TRUE(r.ok()) << after << ": " << r.error();
        a.layout_changed();
        check(after);
    };
    check("opened");
    rename("an edge renamed", [](Layout &x) { x.edges[0].id = "e9"; });
    ASSERT_TRUE(a.apply(delete_edge("e2")).ok());
    check("delete");
    ASSERT_TRUE(a.undo().ok());
    check("undo");
    ASSERT_TRUE(a.redo().ok());
    check("redo");

    Layout other = chain(3);
    std::reverse(other.edges.begin(), other.edges.end());
    other.sections.resize(3);
    other.sections[0].id = other.sections[2].id = "s2";
    other.sections[1].id = "s1";
    other.blocks.resize(1);
    other.blocks[0].id = "B0";
    a.replace_layout(other, std::nullopt);
    check("another plan");
    rename("a section renamed", [](Layout &x) { x.sections[0].id = "s3"; });

    // Revisions after the first lookup of the plan, where the tables kept
    // are compared with the ids rather than made anew.
    ASSERT_TRUE(a.apply(move_by(5)).ok());
    check("a move");
    ASSERT_TRUE(a.apply(move_by(-5)).ok());
    check("a move back");
    rename("two edges swapped", [](Layout &x) { std::swap(x.edges[0], x.edges[2]); });
    rename("a node renamed", [](Layout &x) { x.nodes[1].id = "n7"; });
    rename("a block renamed", [](Layout &x) { x.blocks[0].id = "B1"; });
    rename("the last section renamed", [](Layout &x) { x.sections[2].id = "s4"; });
    ASSERT_TRUE(a.undo().ok());
    check("undo of the last rename");

    // A delete or its undo follows the tables in the run of ids between
    // those that stayed at the front and the back; a repeated id, or a
    // run too long to be worth following, makes them anew.
    a.replace_layout(chain(200), std::nullopt);
    check("a long chain");
    const auto del = [&](std::vector<std::string> edges) {
        edit::Delete d;
        d.edges = std::move(edges);
        return a.apply(edit::EditCommand(d)).ok();
    };
    ASSERT_TRUE(del({"e100"}));
    check("a delete in the middle");
    ASSERT_TRUE(del({"e1"}));
    check("a delete of the first edge and its node");
    ASSERT_TRUE(del({"e200"}));
    check("a delete of the last");
    ASSERT_TRUE(a.undo().ok() && a.undo().ok());
    check("two undos");
    std::vector<std::string> many;
    for (int i = 20; i < 180; ++i)
        many.push_back("e" + std::to_string(i));
    ASSERT_TRUE(del(many));
    check("a delete of most of the chain");
    ASSERT_TRUE(a.undo().ok());
    check("its undo");
    rename("a delete's id taken by another edge", [](Layout &x) { x.edges[150].id = "e100"; });
    rename("the id back", [](Layout &x) { x.edges[150].id = "e152"; });
    // A repeated id comes only with a plan read.
    Layout repeated = chain(200);
    repeated.edges[10].id = "e190";
    a.replace_layout(repeated, std::nullopt);
    check("a plan with an edge id repeated");
    ASSERT_TRUE(del({"e50"}));
    check("a delete with an id repeated");
    ASSERT_TRUE(a.undo().ok());
    check("its undo");
    rename("the repeat gone", [](Layout &x) { x.edges[10].id = "e11"; });
    ASSERT_TRUE(del({"e60"}));
    check("a delete after it");
}

// With a layer active, new track that touches none of the old goes onto
// it; track joined to the old, moves and edits that shift the lists leave
// the layers as they were.
TEST_F(EditsOnChain, NewFreeTrackGoesOntoTheActiveLayer) {
    Layout l = chain(3);
    l.layers.push_back(Layer{"Upper", "", false, false});
    App &a = with(l);
    layers::set_active_level(a, LevelKey{"", "Upper"});
    edit::AddPiece free;
    free.system = std::string(kDefaultSystem);
    free.part_no = "24188";
    free.pose = Pose{{1000, 500}, 0};
    edit::AddPiece joined = free;
    joined.pose.reset();
    joined.at = EdgeEnd{"e3", End::B};
    struct Case {
        const char *name;
        edit::EditCommand command;
        std::size_t upper; // edges on the layer after it
    };
    const Case cases[] = {
        {"joined to the old track", edit::EditCommand(joined), 0},
        {"a move", move_by(3), 0},
        {"laid free", edit::EditCommand(free), 1},
        {"a delete that shifts the edges", delete_edge("e2"), 1},
        {"laid free after the shift", [&] {
             edit::AddPiece again = free;
             again.pose = Pose{{1000, 900}, 0};
             return edit::EditCommand(again);
         }(), 2},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(a.apply(c.command).ok()) << c.name << ": " << a.status;
        std::size_t upper = 0;
        for (const Edge &e : a.layout().edges)
            upper += e.layer == "Upper";
        EXPECT_EQ(upper, c.upper) << c.name;
    }
}

TEST_F(EditsOnChain, EditableIdsLeaveOutHiddenLockedAndUnknown) {
    App &a = chain_app();
    Layout l = chain(3);
    l.edges[1].layer = "hid";
    l.edges[2].layer = "lock";
    l.layers = {Layer{"hid", "", true, false}, Layer{"lock", "", false, true}};
    a.replace_layout(l, std::nullopt);
    EXPECT_EQ(a.editable_ids({"e1", "e2", "e3", "x"}), std::set<std::string>{"e1"});
}

TEST(CarryLayerFlags, ViewFlagsSurviveUndo) {
    // Current: "a" hidden, "b" locked, "c" only implicit (on an edge).
    Layout current = chain(3);
    current.edges[2].layer = "c";
    current.layers = {Layer{"a", "", true, false}, Layer{"b", "", false, true}};
    // Restored: "a" shown, "b" implicit, "c" declared hidden and locked.
    Layout restored = chain(3);
    restored.edges[1].layer = "b";
    restored.edges[2].layer = "c";
    restored.layers = {Layer{"a", "", false, false}, Layer{"c", "", true, true}};
    carry_layer_flags(current, restored);
    auto find = [&](const std::string &n) {
        for (const Layer &l : restored.layers)
            if (l.name == n)
                return std::optional<Layer>(l);
        return std::optional<Layer>();
    };
    ASSERT_TRUE(find("a") && find("b") && find("c"));
    EXPECT_TRUE(find("a")->hidden);
    EXPECT_TRUE(find("b")->locked);
    EXPECT_FALSE(find("c")->hidden);
    EXPECT_FALSE(find("c")->locked);
}

TEST(EditStatusText, WarningsAndDeviationInTheLanguagesNumbers) {
    edit::EditOutcome o = edit::EditOutcome::make("Join");
    o.warnings = {edit::EditWarning{"a", {}, {}}, edit::EditWarning{"b", {}, {}}};
    o.deviation = edit::Deviation{0.26, 1.04};
    i18n::set_language(i18n::Language::En);
    EXPECT_EQ(edit_status_text("Join", o), "Join — a; b (0.3 mm, 1.0°)");
    i18n::set_language(i18n::Language::De);
    EXPECT_EQ(edit_status_text("Verbinden", o), "Verbinden — a; b (0,3 mm, 1,0°)");
    i18n::set_language(i18n::Language::En);
    EXPECT_EQ(edit_status_text("Plain", edit::EditOutcome::make("Plain")), "Plain");

    // A warning with a key speaks the user's language; its English stays for clients.
    edit::EditOutcome play = edit::EditOutcome::make("Connect");
    play.warnings = {edit::EditWarning::make(
        "conn-within-play", {{"mm", IssueNum{0.6, 1}}, {"play", IssueNum{1.5, 1}}},
        "fits within play (0.6 of 1.5 mm)")};
    EXPECT_EQ(edit_status_text("Connect", play), "Connect — fits within play (0.6 of 1.5 mm)");
    i18n::set_language(i18n::Language::De);
    EXPECT_EQ(edit_status_text("Verbinden", play), "Verbinden — passt im Spiel (0,6 von 1,5 mm)");
    i18n::set_language(i18n::Language::En);

    // Track over track is counted by the pieces lying over other track; one
    // alone is told as it stands.
    auto over = [](std::string a, std::string b) {
        return edit::EditWarning::make(
            "issue-over-track",
            {{"a", IssueText{a}}, {"b", IssueText{b}}, {"x", IssueNum{0, 0}}, {"y", IssueNum{0, 0}}},
            a + " lies over " + b + " at (0, 0)");
    };
    edit::EditOutcome laid = edit::EditOutcome::make("Parallel");
    laid.warnings = {over("p4", "p1"), edit::EditWarning{"flex", {}, {}}, over("p5", "p2"), over("p5", "p3")};
    EXPECT_EQ(edit_status_text("Parallel", laid), "Parallel — 2 pieces lie over other track; flex");
    laid.warnings = {over("p4", "p1")};
    EXPECT_EQ(edit_status_text("Parallel", laid), "Parallel — p4 lies over p1 at (0, 0)");
}

} // namespace
} // namespace cv::gui::test
