// The plan facts the panels and the overlay show every frame: found once
// per plan revision and following each edit in the next frame.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/plan_facts.hpp"
#include "app/core/remote/remote.hpp"
#include "app/inspector/inspect.hpp"
#include "app/palette/palette.hpp"
#include "app/plan_objects/layers.hpp"
#include "app_fixture.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "harness/driver.hpp"
#include "plan_fixtures.hpp"
#include "ui/canvas/canvas_kept.hpp"

namespace cv::gui::test {
namespace {

class Facts : public AppTest, public WindowSwitches {};
CV_WITH_WINDOW_SWITCHES(Facts);

// A chain of three pieces, the third on a layer "yard", saved in `dir`.
Path chain_with_yard(const Path &dir) {
    Layout plan = chain(3, 1.5);
    plan.edges[2].layer = "yard";
    plan.layers.push_back({"yard", "", false, false});
    const Path file = dir / "chain.cv-layout.json";
    EXPECT_TRUE(save_layout_file(file, plan).ok());
    return file;
}

// The three-piece plan in `file` read off the frame and put in place.
void open_read(App &a, const Path &file) {
    a.open_layout(file);
    ASSERT_TRUE(a.opening);
    a.opening->wait();
    a.take_opened_plan();
    ASSERT_EQ(a.layout().edges.size(), 3u) << a.status;
}

// The near-gap shapes the canvas's last frame drew.
std::size_t gap_shapes(const Driver &d) {
    std::size_t n = 0;
    for (const auto &[key, count] : d.probe().painter)
        n += key.first == "overlay-gaps" ? count : 0;
    return n;
}

TEST_P(Facts, TheSummaryAndTheGapMarksFollowAnEditAndItsUndo) {
    off_frame = switches();
    App &a = start({"--no-start"});
    // Three pieces with 1.5 mm between them: two near gaps.
    a.replace_layout(chain(3, 1.5), std::nullopt);
    Driver d(a);
    d.frames(3);
    EXPECT_EQ(d.widget("insp-piece-count").value, "3 pieces");
    const std::size_t two = gap_shapes(d);
    ASSERT_GT(two, 0u);
    const std::size_t found = d.ui.canvas->plan_facts.builds();
    d.frames(2);
    EXPECT_EQ(d.ui.canvas->plan_facts.builds(), found) << "an unchanged plan is not searched again";

    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"e3"}, false})).ok()) << a.status;
    d.frame();
    EXPECT_EQ(d.widget("insp-piece-count").value, "2 pieces");
    EXPECT_EQ(gap_shapes(d), two / 2) << "the deleted piece's gap is no longer marked";

    d.key(Key::Z, Mods{.ctrl = true});
    d.frame();
    EXPECT_EQ(d.widget("insp-piece-count").value, "3 pieces");
    EXPECT_EQ(gap_shapes(d), two);
}

// After a delete at the front, in the middle or at the back of the plan,
// its undo and redo, a move between them and a delete of two pieces at
// once, the gaps kept across the edits and their marks are what a fresh
// search of the plan finds.
TEST_P(Facts, TheGapMarksAfterADeleteOrItsUndoAreThoseOfAFreshSearch) {
    off_frame = switches();
    App &a = start({"--no-start"});
    a.replace_layout(chain(10, 1.5), std::nullopt);
    Driver d(a);
    d.frames(3);
    PlanFacts &kept = d.ui.canvas->plan_facts;
    const auto del = [&](std::vector<std::string> ids) {
        return [&a, ids] { return a.apply(edit::EditCommand(edit::Delete{ids, false})).ok(); };
    };
    const auto undo = [&] { return a.undo().ok(); };
    const auto redo = [&] { return a.redo().ok(); };
    struct Step {
        const char *what;
        std::function<bool()> edit;
    } steps[] = {
        {"delete in the middle", del({"e5"})},
        {"undo", undo},
        {"redo", redo},
        {"undo again", undo},
        {"delete at the front", del({"e1"})},
        {"move a piece off its gap", [&] { return a.apply(edit::EditCommand(edit::Move{{"e3"}, 0.5, 0, 0, false})).ok(); }},
        {"delete at the back", del({"e10"})},
        {"undo twice", [&] { return undo() && undo(); }},
        {"delete two neighbours", del({"e6", "e7"})},
        {"undo it", undo},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_TRUE(s.edit()) << a.status;
        d.frame();
        PlanFacts fresh;
        ASSERT_FALSE(fresh.gaps(a).empty());
        EXPECT_EQ(kept.gaps(a), fresh.gaps(a));
        const auto &marks = kept.gap_marks(a), &fresh_marks = fresh.gap_marks(a);
        ASSERT_EQ(marks.size(), fresh_marks.size());
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].gap, fresh_marks[i].gap);
            EXPECT_EQ(marks[i].first, fresh_marks[i].first);
            EXPECT_EQ(marks[i].second, fresh_marks[i].second);
        }
    }
}

// The gaps and their marks are kept across revisions that move no open
// end, and follow an edit that widens a gap: both edits make a revision,
// so the other facts are found anew alike after each.
// A client's edit and an undo are answered with the plan's piece count: the
// summary shows that count, not one worked out again. The window's own
// edit, which no reply counts, counts the plan once.
TEST_P(Facts, TheSummaryTakesThePieceCountTheReplyCounted) {
    off_frame = switches();
    App &a = start({"--no-start"});
    a.replace_layout(chain(3, 1.5), std::nullopt);
    Driver d(a);
    d.frames(3);
    ASSERT_EQ(d.widget("insp-piece-count").value, "3 pieces");
    const PlanFacts &facts = d.ui.canvas->plan_facts;
    auto found_in_frame = [&](const std::function<void()> &step) {
        const std::size_t before = facts.builds();
        step();
        d.frame();
        return facts.builds() - before;
    };
    const std::size_t by_window = found_in_frame([&] {
        ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"e3"}, false})).ok()) << a.status;
    });
    EXPECT_EQ(d.widget("insp-piece-count").value, "2 pieces");
    const std::size_t by_undo = found_in_frame([&] { ASSERT_TRUE(a.undo().ok()) << a.status; });
    EXPECT_EQ(d.widget("insp-piece-count").value, "3 pieces");
    const std::size_t by_client = found_in_frame([&] {
        auto reply = remote::apply_edit(a, edit::EditCommand(edit::Delete{{"e2"}, false}));
        ASSERT_TRUE(reply.ok()) << reply.error();
    });
    EXPECT_EQ(d.widget("insp-piece-count").value, "2 pieces");
    EXPECT_EQ(by_undo, by_window - 1) << "the undo's reply counted the pieces";
    EXPECT_EQ(by_client, by_window - 1) << "the client's reply counted the pieces";
}

TEST_P(Facts, TheGapsAreFoundAnewOnlyWhenAnOpenEndMoves) {
    off_frame = switches();
    App &a = start({"--no-start"});
    a.replace_layout(chain(3, 1.5), std::nullopt);
    Driver d(a);
    d.frames(3);
    const std::size_t shapes = gap_shapes(d);
    ASSERT_GT(shapes, 0u);
    const std::size_t start_builds = d.ui.canvas->plan_facts.builds();

    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Move{{"e3"}, 0, 0, 0, false})).ok()) << a.status;
    d.frames(2);
    EXPECT_EQ(gap_shapes(d), shapes);
    const std::size_t still = d.ui.canvas->plan_facts.builds() - start_builds;

    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Move{{"e3"}, 0.5, 0, 0, false})).ok()) << a.status;
    d.frames(2);
    EXPECT_EQ(d.ui.canvas->plan_facts.builds() - start_builds - still, still + 2) << "the gaps and their marks, once";
    EXPECT_EQ(gap_shapes(d), shapes);
    const std::vector<NearGap> &gaps = d.ui.canvas->plan_facts.gaps(a);
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_NEAR(std::max(gaps[0].distance_mm, gaps[1].distance_mm), 2.0, 1e-6);
}

// Each gap's marked ends lie where the first edge with the end's id and the
// first node of that edge's end put them, on plans that repeat ids or lack
// a node; a gap with an end not found is not marked.
TEST_P(Facts, GapMarksLieAtTheFirstEdgeAndNodeOfEachId) {
    off_frame = switches();
    App &a = start({"--no-start"});
    struct Case {
        std::string name;
        std::function<void(Layout &)> edit;
    } cases[] = {
        {"plain", [](Layout &) {}},
        {"an edge id repeated after the gaps", [](Layout &l) {
             Edge e = l.edges[1];
             e.a = "n0";
             l.edges.push_back(e);
         }},
        {"a node id repeated", [](Layout &l) {
             Node n = l.nodes[2];
             n.pos.y += 40;
             l.nodes.push_back(n);
         }},
        {"an end's node missing", [](Layout &l) { l.nodes.erase(l.nodes.begin() + 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Layout l = chain(3, 1.5);
        c.edit(l);
        a.replace_layout(l, std::nullopt);
        PlanFacts facts;
        const std::vector<NearGap> &gaps = facts.gaps(a);
        std::vector<PlanFacts::GapMark> expected;
        for (const NearGap &g : gaps) {
            auto at = [&](const EdgeEnd &end) -> std::optional<Vec2> {
                const Edge *e = edge_by_id(a.layout(), end.edge);
                const Node *n = e ? node_by_id(a.layout(), e->node_at(end.end)) : nullptr;
                return n ? std::optional(n->pos.xy()) : std::nullopt;
            };
            if (auto p = at(g.first), q = at(g.second); p && q)
                expected.push_back({g, *p, *q});
        }
        const auto &marks = facts.gap_marks(a);
        ASSERT_EQ(marks.size(), expected.size());
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].gap, expected[i].gap);
            EXPECT_EQ(marks[i].first, expected[i].first);
            EXPECT_EQ(marks[i].second, expected[i].second);
        }
    }
}

// The systems, part numbers and piece count follow each edit of the session
// as a fresh search finds them. Each is found again only when what it reads
// changed: none across the edits that change no piece (a move, a turn, a
// join), the piece count alone after a delete or its undo that leaves every
// part number in use, all three when a part number or an added piece's
// system comes or goes.
TEST_P(Facts, ThePieceFactsEqualAFreshSearchAfterEachEdit) {
    off_frame = switches();
    App &a = start({"--no-start"});
    a.replace_layout(chain(3, 1.5), std::nullopt);
    PlanFacts facts;
    const std::string sys = "Maerklin H0 C";
    LayoutSettings two_systems = a.layout().settings;
    two_systems.systems = {sys, "Maerklin H0 K"};
    const auto add = [&](std::string system, std::string part_no, double y) {
        return [&a, system, part_no, y] {
            return a.apply(edit::EditCommand(edit::AddPiece{system, part_no, {}, 0, Pose{{0, y}, 0}, {}})).ok();
        };
    };
    const auto del = [&](std::vector<std::string> ids) {
        return [&a, ids] { return a.apply(edit::EditCommand(edit::Delete{ids, false})).ok(); };
    };
    // The edges of the first piece of part `part_no`.
    const auto del_piece = [&](std::string part_no) {
        return [&a, part_no] {
            std::vector<std::string> ids;
            std::optional<PieceRef> piece;
            for (const Edge &e : a.layout().edges)
                if (e.source.part_no == part_no && (!piece || *piece == e.source)) {
                    piece = e.source;
                    ids.push_back(e.id);
                }
            return !ids.empty() && a.apply(edit::EditCommand(edit::Delete{ids, false})).ok();
        };
    };
    const auto undo = [&] { return a.undo().ok(); };
    const auto redo = [&] { return a.redo().ok(); };
    struct Case {
        std::string name;
        std::function<bool()> edit;
        std::size_t found; // facts found again
    } cases[] = {
        {"a join", [&] { return a.apply(edit::EditCommand(edit::Join{{"e1", End::B}, {"e2", End::A}})).ok(); }, 0},
        {"a move", [&] { return a.apply(edit::EditCommand(edit::Move{{"e3"}, 5, 3, 0, false})).ok(); }, 0},
        {"a turn", [&] { return a.apply(edit::EditCommand(edit::Rotate{{"e3"}, std::nullopt, 15, false})).ok(); }, 0},
        {"a piece added", add(sys, "24611", 600), 3},
        {"a piece deleted, its part number still in use", del({"e1"}), 1},
        {"the delete undone", undo, 1},
        {"the delete redone", redo, 1},
        {"the added piece moved",
         [&] { return a.apply(edit::EditCommand(edit::Move{{"p1.straight"}, 40, 0, 0, false})).ok(); }, 0},
        {"a piece of another system added", add("Maerklin H0 K", "2200", 900), 3},
        {"another of the first system added after it", add(sys, "24611", 1200), 1},
        {"the first added piece deleted: the added systems' order changes", del_piece("24611"), 3},
        {"the one piece of the other system deleted", del_piece("2200"), 3},
        {"that delete undone", undo, 3},
        {"the first added piece's delete undone", undo, 3},
        {"the undo redone", redo, 3},
        {"and undone again", undo, 3},
        {"the middle of the chain deleted", del({"e2"}), 1},
        {"the rest of the chain deleted with its part number", del({"e1", "e3"}), 3},
        {"both deletes undone", [&] { return undo() && undo(); }, 3},
        {"a piece's part number changed, as many edges",
         [&] {
             Layout l = a.layout();
             l.edges.front().source.part_no = "24172";
             a.replace_layout(l, std::nullopt);
             return true;
         },
         3},
        {"the same part number written with a blank after it",
         [&] {
             Layout l = a.layout();
             l.edges.front().source.part_no = "24172 ";
             a.replace_layout(l, std::nullopt);
             return true;
         },
         3},
        {"the systems set", [&] { return a.apply(edit::EditCommand(edit::SetSettings{two_systems})).ok(); }, 3},
    };
    auto expect_fresh = [&] {
        EXPECT_EQ(facts.systems(a), a.layout_systems());
        EXPECT_EQ(facts.part_numbers(a), plan_part_numbers(a.layout()));
        EXPECT_EQ(facts.piece_count(a), inspect::plan_piece_count(a.layout()));
    };
    expect_fresh();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t builds = facts.builds();
        ASSERT_TRUE(c.edit()) << a.status;
        expect_fresh();
        EXPECT_EQ(facts.builds() - builds, c.found);
        PlanFacts::PieceFacts found = PlanFacts::find(a.layout(), a.edit_session().library());
        EXPECT_EQ(found.systems, a.layout_systems());
        EXPECT_EQ(found.part_numbers, plan_part_numbers(a.layout()));
    }
}

// A plan read off the frame brings its piece facts and its objects per
// level, found on the read's job; the frame that takes the plan shows them
// as found afresh. A client's edit taken in the same frame, before the
// panels, leaves the facts to be found for the edited plan.
TEST_F(Facts, APlanReadOffTheFrameBringsItsFactsFoundWhereItWasRead) {
    const Path file = chain_with_yard(dir.path());
    App &a = start({"--no-start"});
    a.open_off_frame = true;
    Driver d(a);
    d.frames(2);
    PlanFacts &kept = d.ui.canvas->plan_facts;
    ASSERT_NO_FATAL_FAILURE(open_read(a, file));
    ASSERT_TRUE(a.opened_facts);
    PlanFacts::PieceFacts expected = PlanFacts::find(a.layout(), a.edit_session().library());
    expected.revision = a.layout_revision;
    EXPECT_EQ(*a.opened_facts, expected);
    ASSERT_TRUE(a.plan_objects_state().level_counts);
    EXPECT_EQ(a.plan_objects_state().level_counts->first, a.layout_revision);
    EXPECT_EQ(a.plan_objects_state().level_counts->second, layers::objects_per_level(a.layout()));
    const std::size_t before = kept.builds();
    d.frame();
    EXPECT_FALSE(a.opened_facts) << "taken by the panels";
    EXPECT_EQ(d.widget("insp-piece-count").value, "3 pieces");
    PlanFacts fresh;
    EXPECT_EQ(kept.systems(a), fresh.systems(a));
    EXPECT_EQ(kept.part_numbers(a), fresh.part_numbers(a));
    EXPECT_EQ(kept.piece_count(a), fresh.piece_count(a));
    const std::size_t taken = kept.builds() - before;

    ASSERT_NO_FATAL_FAILURE(open_read(a, file));
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"e3"}, false})).ok()) << a.status;
    const std::size_t stale = kept.builds();
    d.frame();
    EXPECT_EQ(d.widget("insp-piece-count").value, "2 pieces");
    EXPECT_GT(kept.builds() - stale, taken) << "the piece facts found for the edited plan";
    EXPECT_EQ(kept.piece_count(a), PlanFacts().piece_count(a));
    EXPECT_EQ(layers::objects_per_level(a.plan_objects_state(), a.layout(), a.layout_revision),
              layers::objects_per_level(a.layout()));
}

// What the plan's objects per level were counted from comes with them from
// the read: the first edit after the open compares the plan with it, and
// what the layers panel counts after that edit is what the plan as edited
// gives, whether the edit changed those inputs or not.
TEST_F(Facts, APlanReadOffTheFrameBringsWhatItsLevelCountsWereCountedFrom) {
    const Path file = chain_with_yard(dir.path());
    App &a = start({"--no-start"});
    a.open_off_frame = true;
    Driver d(a);
    d.frames(2);
    const auto change = [&a](void (*edit)(Layout &)) {
        ASSERT_TRUE(a.session
                        .change("Change", edit::Guard::guarded,
                                [edit](Layout &x) -> Status {
                                    edit(x);
                                    return {};
                                })
                        .ok());
        a.layout_changed();
    };
    struct Case {
        std::string name;
        std::function<void()> edit;
    } cases[] = {
        {"a move", [&] { ASSERT_TRUE(a.apply(edit::EditCommand(edit::Move{{"e1"}, 5, 3, 0, false})).ok()); }},
        {"a piece moved to the yard", [&] { change([](Layout &x) { x.edges[0].layer = "yard"; }); }},
        {"a piece renamed", [&] { change([](Layout &x) { x.edges[0].id = "e9"; }); }},
        {"a piece deleted", [&] { ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"e3"}, false})).ok()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(open_read(a, file));
        layers::LevelInputs level_inputs;
        (void)layers::take_level_inputs(level_inputs, a.layout());
        EXPECT_EQ(a.plan_objects_state().level_inputs, level_inputs);
        d.frame();

        c.edit();
        d.frame();
        const Layout &l = a.layout();
        EXPECT_EQ(layers::objects_per_level(a.plan_objects_state(), l, a.layout_revision),
                  layers::objects_per_level(l));
    }
}

// The near gaps of a plan read off the frame are found on the read's job
// and taken by the frame that puts the plan in place: what that frame marks
// is what a search on the frame finds, whether the plan is as read or a
// client edited it before the frame (an edit that moved no open end, one
// that widened a gap, one that took a piece away), and whatever the plan
// before left in the kept search.
TEST_F(Facts, APlanReadOffTheFrameBringsItsNearGapsFoundWhereItWasRead) {
    const Path file = dir.path() / "chain.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, chain(3, 1.5)).ok());
    App &a = start({"--no-start"});
    a.open_off_frame = true;
    Driver d(a);
    PlanFacts &kept = d.ui.canvas->plan_facts;
    struct Case {
        std::string name;
        std::function<bool()> edit; // between the read and the frame; null: none
    } cases[] = {
        {"as read", nullptr},
        {"a move that moves no end", [&] { return a.apply(edit::EditCommand(edit::Move{{"e3"}, 0, 0, 0, false})).ok(); }},
        {"a gap widened", [&] { return a.apply(edit::EditCommand(edit::Move{{"e3"}, 0.5, 0, 0, false})).ok(); }},
        {"a piece deleted", [&] { return a.apply(edit::EditCommand(edit::Delete{{"e3"}, false})).ok(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The plan before has the same ends 2 mm apart, its gaps searched.
        a.replace_layout(chain(3, 2.0), std::nullopt);
        d.frames(2);
        ASSERT_EQ(kept.gaps(a).size(), 2u);
        ASSERT_NO_FATAL_FAILURE(open_read(a, file));
        ASSERT_TRUE(a.opened_gaps);
        if (c.edit) {
            ASSERT_TRUE(c.edit()) << a.status;
        }
        d.frame();
        EXPECT_FALSE(a.opened_gaps) << "taken by the frame";

        PlanFacts fresh;
        EXPECT_EQ(kept.gaps(a), fresh.gaps(a));
        const auto &marks = kept.gap_marks(a), &fresh_marks = fresh.gap_marks(a);
        ASSERT_EQ(marks.size(), fresh_marks.size());
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].gap, fresh_marks[i].gap);
            EXPECT_EQ(marks[i].first, fresh_marks[i].first);
            EXPECT_EQ(marks[i].second, fresh_marks[i].second);
        }
    }
    // Found on the job, the plan as read costs its frame no search.
    a.replace_layout(chain(3, 2.0), std::nullopt);
    d.frames(2);
    a.open_layout(file);
    a.opening->wait();
    a.take_opened_plan();
    const std::size_t before = kept.builds();
    d.frame();
    const std::size_t taken = kept.builds() - before;
    a.replace_layout(chain(3, 2.0), std::nullopt);
    d.frames(2);
    a.open_layout(file);
    a.opening->wait();
    a.take_opened_plan();
    a.opened_gaps.reset();
    const std::size_t without = kept.builds();
    d.frame();
    EXPECT_EQ(kept.builds() - without, taken + 1) << "the search, on the frame when not brought";
}

} // namespace
} // namespace cv::gui::test
