// Pieces placed one after another in one edit (a batch) go through the
// track index the edit keeps; each must come out as the plain lookups of
// the layout place it: the same outcome, the same failure, the same layout.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cv/edit/apply.hpp"
#include "session/batch.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/session.hpp"
#include "session/frame.hpp"
#include "session/stand_ins.hpp"
#include "ops/piece_commands.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/piece_library.hpp"

namespace cv::edit {
namespace {

using cv::test::piece_library;

const char *const kParts[] = {"S188", "C30", "W15", "B50", "TT"};

// A command of the mix: mostly pieces, free on a coarse grid (so that ends
// meet and are joined) or at an open end of the plan, now and then an end
// that is not open, and now and then a command of another kind.
EditCommand next_command(std::mt19937 &rng, const Layout &l) {
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    AddPiece add;
    add.system = "Test";
    add.part_no = kParts[pick(std::size(kParts))];
    add.port = pick(4);
    const std::size_t what = pick(20);
    const std::vector<std::string> open = open_end_nodes(l);
    if (what < 9 || l.edges.empty()) {
        const double headings[] = {0, 90, 180, 270, 30, -15};
        add.pose = Pose{{94.0 * static_cast<double>(pick(6)), 94.0 * static_cast<double>(pick(4))},
                        headings[pick(std::size(headings))]};
        if (pick(3) == 0)
            add.z = 12.5;
    } else if (what < 17 && !open.empty()) {
        add.at = open_end_at(l, open[pick(open.size())]);
    } else if (what < 19) {
        const Edge &e = l.edges[pick(l.edges.size())];
        add.at = EdgeEnd{pick(5) == 0 ? "nowhere" : e.id, pick(2) ? End::A : End::B};
    } else if (pick(2) == 0) {
        return Delete{{l.edges[pick(l.edges.size())].id}, false};
    } else {
        return SetProperties{"renamed", ""};
    }
    return add;
}

// The plain road: the frame around the command's operation with the
// layout's own lookups.
Result<EditOutcome> apply_plainly(Layout &l, const EditCommand &c) {
    static const Extensions ext;
    if (const auto *add = std::get_if<AddPiece>(&c))
        return apply_frame(l, piece_library(), Guard::guarded,
                           [&](Layout &x) { return command::add_piece(x, piece_library(), *add); });
    return apply_command(l, piece_library(), ext, c);
}

// What a mix went through, so that a test sees it reached the cases.
struct Seen {
    int refused = 0, joined = 0, turnouts = 0, others = 0;
};

// The commands that succeed run as one edit on one layout and one scope,
// as a batch runs them; a command that fails ends such a run (it would fail
// its batch): the layout, settled, must then be the plain road's, and the
// command must fail there too with the same message.
Seen run_mix(Layout start, std::uint32_t seed, int steps) {
    static const Extensions ext;
    Seen seen;
    std::mt19937 rng(seed);
    Layout plain = start, shared = std::move(start);
    EditScope scope;
    for (int i = 0; i < steps; ++i) {
        const EditCommand c = next_command(rng, plain);
        SCOPED_TRACE("step " + std::to_string(i) + ": " + c.to_text(false));
        Layout a = plain;
        auto ra = apply_plainly(a, c);
        if (!ra.ok()) {
            ++seen.refused;
            scope.settle(shared);
            EXPECT_EQ(plain, shared);
            Layout probe = shared;
            auto rb = apply_command(probe, piece_library(), ext, c);
            EXPECT_FALSE(rb.ok());
            if (!rb.ok()) {
                EXPECT_EQ(rb.error(), ra.error());
            }
            continue;
        }
        auto rb = apply_command(shared, piece_library(), ext, c, no_stand_ins(), scope);
        if (!rb.ok()) {
            ADD_FAILURE() << rb.error();
            return seen;
        }
        EXPECT_EQ(*ra, *rb);
        seen.joined += a.plan_edits.bridges.size() > plain.plan_edits.bridges.size() ? 1 : 0;
        seen.turnouts += a.turnouts.size() > plain.turnouts.size() ? 1 : 0;
        seen.others += std::holds_alternative<AddPiece>(c) ? 0 : 1;
        plain = std::move(a);
    }
    scope.settle(shared);
    EXPECT_EQ(plain, shared);
    return seen;
}

TEST(PieceBatch, EachPieceAsIfPlacedAlone) {
    Seen all;
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        Seen s = run_mix(Layout{}, seed, 150);
        all.refused += s.refused;
        all.joined += s.joined;
        all.turnouts += s.turnouts;
        all.others += s.others;
    }
    EXPECT_GT(all.refused, 0);
    EXPECT_GT(all.joined, 0);
    EXPECT_GT(all.turnouts, 0);
    EXPECT_GT(all.others, 0);
}

TEST(PieceBatch, OnAPlanWithTerrainAndIdsInTheWay) {
    // Track ends out of order, a turnout id that a new piece will want, an
    // added entry left without its track, and a terrain whose track height
    // follows the systems in use.
    Layout l;
    l.nodes = {{"x1", {0, -400, 0}}, {"x2", {188, -400, 0}}, {"p3:n9", {-500, -500, 0}}};
    Edge e;
    e.id = "x";
    e.a = "x1";
    e.b = "x2";
    e.geometry = Straight{{0, -400}, {188, -400}};
    e.length_mm = 188;
    e.source.part_no = "S188";
    l.edges.push_back(e);
    l.track_ends = {{"x2", false}, {"x1", false}};
    Turnout t;
    t.id = "tp4";
    t.node = "p3:n9";
    l.turnouts.push_back(t);
    AddedPiece gone;
    gone.id = "p1";
    gone.system = "Test";
    gone.part_no = "C30";
    gone.pose = Pose{{0, 0}, 0};
    l.plan_edits.added.push_back(gone);
    l.terrain = Terrain{};
    for (std::uint32_t seed : {7u, 8u})
        run_mix(l, seed, 120);
}

TEST(PieceBatch, ABatchOfPiecesReportsWhatTheLastOneMade) {
    // Pieces laid end to end, the last one closing onto the first: every
    // piece but the first attached at the far end of the one before.
    Layout l;
    Batch b;
    b.name = "row";
    AddPiece first;
    first.system = "Test";
    first.part_no = "S188";
    first.pose = Pose{{0, 0}, 0};
    b.commands.push_back(first);
    for (int i = 1; i <= 3; ++i) {
        AddPiece next;
        next.system = "Test";
        next.part_no = "S188";
        next.at = EdgeEnd{"p" + std::to_string(i), End::B};
        b.commands.push_back(next);
    }
    auto r = apply_batch(l, piece_library(), Extensions{}, b);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->changed, (std::vector<std::string>{"p1", "p2", "p3", "p4"}));
    EXPECT_EQ(r->new_ends, (std::vector<EdgeEnd>{{"p4", End::B}}));
    EXPECT_EQ(open_end_nodes(l), (std::vector<std::string>{"p1:n0", "p4:n1"}));
}

// The first of four pieces laid in a row from the origin.
AddPiece first_of_row() {
    AddPiece first;
    first.system = "Test";
    first.part_no = "S188";
    first.pose = Pose{{0, 0}, 0};
    return first;
}

// The row p1-p4 (p3 a curve), then `more`, with terrain values the plan's
// systems do not give: a frame that writes them must write them anew.
Layout row_with_stale_terrain(const std::vector<EditCommand> &more = {}) {
    Layout l;
    Batch row;
    row.commands.push_back(first_of_row());
    for (int i = 1; i <= 3; ++i) {
        AddPiece next;
        next.system = "Test";
        next.part_no = i == 2 ? "C30" : "S188";
        next.at = EdgeEnd{"p" + std::to_string(i), End::B};
        row.commands.push_back(next);
    }
    row.commands.insert(row.commands.end(), more.begin(), more.end());
    EXPECT_TRUE(apply_batch(l, piece_library(), Extensions{}, row).ok());
    l.terrain = Terrain{};
    l.terrain->track_height_mm = 99;
    l.terrain->roadbed_half_mm = 99;
    return l;
}

EditCommand batch(std::vector<EditCommand> commands) {
    Batch b;
    b.name = "edit";
    b.commands = std::move(commands);
    return EditCommand(std::move(b));
}

// A batch of commands leaves the ids and the terrain's values to the
// frames of its elements: the layout, the outcome and the failure must be
// those of the whole frame's passes around the batch, and an undo step of
// it must give back exactly the layout before, its redo the one after.
TEST(PieceBatch, ABatchLeavesWhatTheWholeFrameLeaves) {
    static const Extensions ext;
    const AddPiece first = first_of_row();
    const Layout start = row_with_stale_terrain();

    AddPiece at_end;
    at_end.system = "Test";
    at_end.part_no = "S188";
    at_end.at = EdgeEnd{"p4", End::B};
    AddPiece turnout = at_end;
    turnout.part_no = "W15";
    AddPiece free = first;
    free.part_no = "B50";
    free.pose = Pose{{0, 400}, 90};
    const struct {
        const char *what;
        EditCommand command;
    } cases[] = {
        {"move", batch({Move{{"p2"}, 5, 0, 0, false}})},
        {"move with its strand", batch({Move{{"p1"}, 0, 3, 0, true}})},
        {"delete", batch({Delete{{"p3"}, false}})},
        {"delete, closed up", batch({Delete{{"p2"}, true}})},
        {"a piece at the end", batch({at_end})},
        {"a piece laid free", batch({free})},
        {"one nested", batch({batch({Delete{{"p1"}, false}})})},
        {"delete, then a move that opens no end", batch({Delete{{"p3"}, false}, Move{{"p4"}, 1, 0, 0, true}})},
        {"move, then a piece at the end", batch({Move{{"p1"}, 2, 0, 0, false}, at_end})},
        {"a turnout at the end", batch({turnout})},
        {"a piece laid free, then deleted", batch({free, Delete{{"p5"}, false}})},
        {"nested", batch({batch({Move{{"p2"}, 1, 1, 0, false}}), Delete{{"p4"}, false}})},
        {"an empty batch inside", batch({batch({})})},
        {"an empty batch", batch({})},
        {"a failing element", batch({Move{{"p1"}, 1, 0, 0, false}, Move{{"nowhere"}, 1, 0, 0, false}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The whole frame's passes around the batch run as an operation.
        Layout whole = start;
        auto want = apply_frame(whole, piece_library(), Guard::guarded, [&](Layout &x) {
            return apply_batch(x, piece_library(), ext, std::get<Batch>(c.command));
        });
        Layout kept = start;
        auto got = apply_command(kept, piece_library(), ext, c.command);
        ASSERT_EQ(got.ok(), want.ok());
        if (!got.ok()) {
            EXPECT_EQ(got.error(), want.error());
            continue;
        }
        EXPECT_EQ(*got, *want);
        EXPECT_EQ(kept, whole);

        EditSession s(piece_library(), start, std::nullopt, Extensions{});
        ASSERT_TRUE(s.apply(c.command).ok());
        EXPECT_EQ(s.layout(), whole);
        ASSERT_TRUE(s.undo().ok());
        EXPECT_EQ(s.layout(), start);
        ASSERT_TRUE(s.redo().ok());
        EXPECT_EQ(s.layout(), whole);
    }
}

// Every pass of the frame around the command, a batch's elements each in
// a frame of their own.
Result<EditOutcome> whole_frames(Layout &l, const EditCommand &c) {
    static const Extensions ext;
    return apply_frame(l, piece_library(), Guard::guarded, [&](Layout &x) -> Result<EditOutcome> {
        if (const auto *b = std::get_if<Batch>(&c)) {
            for (const EditCommand &e : b->commands)
                if (auto r = whole_frames(x, e); !r)
                    return r;
            return EditOutcome::make(b->name);
        }
        return apply_op(x, piece_library(), ext, c, no_stand_ins());
    });
}

// Moves and turns neither compare the plan's ids nor find its systems for
// the terrain's values again (they keep those the edit before left): after
// each command of a session's run, mixed with commands that change the
// systems (a delete of every piece of one system, a piece added, the
// settings' systems, undo and redo), the outcome and the layout must be
// those every pass of the frame makes of the layout before it.
TEST(PieceBatch, MovesKeepTheTerrainValuesTheWholeFrameWrites) {
    const AddPiece first = first_of_row();
    AddPiece wire;
    wire.system = "Guide";
    wire.part_no = "G100";
    wire.pose = Pose{{0, 400}, 90};
    // The first move must write the values anew.
    const Layout start = row_with_stale_terrain({wire});

    SetSettings guide_only;
    static_cast<LayoutSettings &>(guide_only) = start.settings;
    guide_only.systems = {"Guide"};
    SetSettings own = guide_only;
    own.systems.clear();
    Construction wide = start.settings.effective_construction();
    wide.roadbed_margin_mm = 30;
    own.construction = wide;
    AddPiece more = first;
    more.pose = Pose{{0, 800}, 0};
    // An empty command: undo, else redo.
    const struct {
        const char *what;
        std::optional<EditCommand> command;
        bool redo = false;
    } steps[] = {
        {"a move first", Move{{"p1"}, 5, 0, 0, false}},
        {"undo to the plan as read", std::nullopt},
        {"a move from it again", Move{{"p1"}, 5, 0, 0, false}},
        {"a move with its strand", Move{{"p2"}, 0, 3, 0, true}},
        {"a turn", Rotate{{"p5"}, std::nullopt, 30, false}},
        {"a batch of moves and turns", batch({Move{{"p4"}, 1, 0, 0, false}, Rotate{{"p1"}, Vec2{0, 0}, 5, true}})},
        {"every piece of one system deleted", Delete{{"p1", "p2", "p3", "p4"}, false}},
        {"a move after the delete", Move{{"p5"}, 2, 2, 0, false}},
        {"undo", std::nullopt},
        {"a move after the undo", Move{{"p5"}, 0, 1, 0, true}},
        {"undo", std::nullopt},
        {"redo", std::nullopt, true},
        {"a turn after the redo", Rotate{{"p5"}, std::nullopt, -10, true}},
        {"a piece added", more},
        {"a move after the piece", Move{{"p6"}, 0, 4, 0, false}},
        {"the settings' systems", guide_only},
        {"a move under them", Move{{"p3"}, 1, 1, 0, true}},
        {"the settings' own systems and a wider margin", own},
        {"a move under those", batch({Move{{"p6"}, 1, 0, 0, false}})},
        {"a failing move", Move{{"nowhere"}, 1, 0, 0, false}},
        {"a move after the failure", Rotate{{"p6"}, std::nullopt, 15, false}},
    };
    EditSession s(piece_library(), start, std::nullopt, Extensions{});
    std::vector<Layout> seen{start};
    std::size_t at = 0;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.command) {
            ASSERT_TRUE(step.redo ? s.redo().ok() : s.undo().ok());
            at = step.redo ? at + 1 : at - 1;
            EXPECT_EQ(s.layout(), seen[at]);
            continue;
        }
        Layout whole = s.layout();
        auto want = whole_frames(whole, *step.command);
        auto got = s.apply(*step.command);
        ASSERT_EQ(got.ok(), want.ok());
        if (!got.ok()) {
            EXPECT_EQ(got.error(), want.error());
            continue;
        }
        if (!std::holds_alternative<Batch>(*step.command)) {
            EXPECT_EQ(*got, *want);
        }
        ASSERT_TRUE(whole.terrain);
        EXPECT_NE(whole.terrain->roadbed_half_mm, 99);
        EXPECT_EQ(s.layout(), whole);
        seen.resize(++at);
        seen.push_back(whole);
    }
}

} // namespace
} // namespace cv::edit
