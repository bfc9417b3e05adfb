// The near-gap search kept across edits answers as the whole search does
// after every kind of edit, and looks again only at the ends an edit moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/gap_tracker.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::node;
using test::straight;
using test::add_open_flex_end;

// Moves an end in place, so the order of the lists stays the same. The open end is node :a; node
// :b lies 100 mm further along the heading, which therefore points from the gap into the track.
void move_end(Layout &l, const std::string &id, Vec2 at, double heading) {
    const Vec2 far = at + dir(heading) * 100;
    for (Node &n : l.nodes) {
        if (n.id == id + ":a")
            n.pos = {at.x, at.y, 0};
        if (n.id == id + ":b")
            n.pos = {far.x, far.y, 0};
    }
    for (Edge &e : l.edges)
        if (e.id == id) {
            // The edge is built anew, which would lose its source, so that is put back: the move
            // must not look like a change of piece.
            const PieceRef source = e.source;
            e = straight(id, id + ":a", id + ":b", at, far);
            e.source = source;
        }
}

// Removes everything that bears the id. When an id has been added twice, both copies go at once,
// and one of the steps below relies on that.
void delete_end(Layout &l, const std::string &id) {
    std::erase_if(l.edges, [&](const Edge &e) { return e.id == id; });
    std::erase_if(l.nodes, [&](const Node &n) { return n.id == id + ":a" || n.id == id + ":b"; });
    std::erase_if(l.track_ends, [&](const TrackEnd &t) { return t.node == id + ":a"; });
}

// Two facing pairs, 20 mm and 10 mm apart, a lone end far from both, one cell filled to its limit
// and one end without a usable place. The distances between the groups keep an edit in one from
// changing the answer for another.
Layout tracker_plan() {
    Layout l;
    add_open_flex_end(l, "l1", {0, 0}, 180);
    add_open_flex_end(l, "r1", {20, 0}, 0);
    add_open_flex_end(l, "l2", {1000, 0}, 180);
    add_open_flex_end(l, "r2", {1010, 0}, 0);
    add_open_flex_end(l, "m", {3000, 0}, 0);
    // As many ends as a cell may hold, pairing among themselves.
    for (std::size_t i = 0; i < kGapMaxEndsPerCell; ++i)
        add_open_flex_end(l, "c" + std::to_string(i), {5001 + 0.3 * static_cast<double>(i), 5005}, i % 2 ? 0.0 : 180.0);
    add_open_flex_end(l, "nan", {7000, 0}, 0);
    // Relies on add_open_flex_end putting the open end's node second to last. The NaN has to stay
    // out of the search without upsetting the other ends.
    l.nodes[l.nodes.size() - 2].pos.x = std::numeric_limits<double>::quiet_NaN();
    return l;
}

TEST(GapTracker, AnswersAsTheWholeSearchAfterEachEdit) {
    const Layout start = tracker_plan();
    // Marks steps where the amount of work is not checked, only the answer.
    constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
    struct Step {
        const char *what;
        std::function<void(Layout &)> edit;
        std::size_t most_redone; // ends looked at again
    };
    // The steps run in order on one layout, so each starts from what the former left behind.
    // Moving m to x = 8 puts it nearer to l1 than r1 at x = 20: the partner of l1 changes, yet
    // only the moved end may be looked at again.
    const Step steps[] = {
        {"first look", [](Layout &) {}, kAny},
        {"nothing changed", [](Layout &) {}, 0},
        {"move an end closer than a pair", [](Layout &l) { move_end(l, "m", {8, 0}, 0); }, 1},
        {"move it on, turned away", [](Layout &l) { move_end(l, "m", {12, 0}, 90); }, 1},
        {"move it far", [](Layout &l) { move_end(l, "m", {3000, 0}, 0); }, 1},
        {"raise an end out of reach, in place",
         [](Layout &l) {
             // Only the height changes; the plan position stays. A tracker that compared x and y
             // alone would keep the old pair.
             for (Node &n : l.nodes)
                 if (n.id == "r1:a")
                     n.pos.z = 40;
         },
         1},
        {"and lower it back", [](Layout &l) {
             for (Node &n : l.nodes)
                 if (n.id == "r1:a")
                     n.pos.z = 0;
         }, 1},
        {"an end moved to no place and back",
         [](Layout &l) { l.nodes[2].pos.y = std::numeric_limits<double>::infinity(); }, 0},
        {"back", [](Layout &l) { l.nodes[2].pos.y = 0; }, 1},
        {"an end turned by its edge's shape alone",
         [](Layout &l) {
             // No node changes here. The arc about (0, 500) still starts at (0, 0) but leaves it
             // to the right instead of the left, so the heading must be read from the edge's
             // shape.
             for (Edge &e : l.edges)
                 if (e.id == "l1")
                     e.geometry = Arc{{0, 500}, 500, -90, 10};
         },
         kAny},
        {"an edge's end joined to another node",
         [](Layout &l) {
             // Lays l1 straight again first, so that what follows differs from the earlier state
             // only in the joint.
             for (Edge &e : l.edges)
                 if (e.id == "l1")
                     e = straight("l1", "l1:a", "l1:b", {0, 0}, dir(180) * 100);
             // The edge r1 now starts at the far node of l1, while its own old node and its shape
             // stay as they were. Only the link between edge and node tells of the change.
             for (Edge &e : l.edges)
                 if (e.id == "r1")
                     e.a = "l1:b";
         },
         kAny},
        {"and parted again",
         [](Layout &l) {
             // Gives r1 its own node back, so the pair across the gap can be found again.
             for (Edge &e : l.edges)
                 if (e.id == "r1")
                     e.a = "r1:a";
         },
         kAny},
        {"add an end that crowds a cell",
         [](Layout &l) { add_open_flex_end(l, "c64", {5020, 5005}, 0); }, kGapMaxEndsPerCell + 1},
        {"move the crowding end out", [](Layout &l) { move_end(l, "c64", {5030, 5005}, 0); }, kAny},
        {"delete a paired end", [](Layout &l) { delete_end(l, "r1"); }, 0},
        {"add an end at the free one", [](Layout &l) { add_open_flex_end(l, "r3", {15, 0}, 0); }, 1},
        {"two ends equally far", [](Layout &l) { add_open_flex_end(l, "r4", {15, 0.0}, 0); }, kAny},
        {"undo to the start", [&](Layout &l) { l = start; }, kAny},
        {"the ends listed in reverse",
         [](Layout &l) { std::reverse(l.track_ends.begin(), l.track_ends.end()); }, kAny},
        {"a gap left open", [](Layout &l) { l.plan_edits.open_gaps.push_back({{"l2", End::A}, {"r2", End::A}}); },
         kAny},
        {"two ends one piece",
         [](Layout &l) {
             // Nothing moves in this step. The two edges get the same part number and index, which
             // makes them one piece, and the tracker has to notice that from the source alone.
             for (Edge &e : l.edges)
                 if (e.id == "l1" || e.id == "r1") {
                     e.source.part_no = "2200";
                     e.source.index = 4;
                 }
         },
         2},
        {"an end listed twice", [](Layout &l) { add_open_flex_end(l, "l2", {1000, 0}, 180); }, kAny},
        {"and once again", [](Layout &l) { delete_end(l, "l2"); add_open_flex_end(l, "l2", {1000, 0}, 180); }, kAny},
        {"the far pair moved together",
         [](Layout &l) {
             // Both ends of the pair go to a new place with the same 10 mm between them. Two ends
             // moved, so two may be looked at again.
             move_end(l, "l2", {-500, 0}, 180);
             move_end(l, "r2", {-490, 0}, 0);
         },
         2},
    };
    // The tracker must live through all the steps: a new one for each step would pass every
    // comparison without testing what is kept.
    Layout l = start;
    GapTracker kept;
    for (const Step &s : steps) {
        s.edit(l);
        // The search from scratch is the reference. It knows nothing of earlier steps, so any
        // leftover in the tracker shows as a difference.
        const GapSearch whole = search_gaps(l);
        EXPECT_EQ(kept.update(l), whole) << s.what;
        // The places beside the gaps are those of their ends.
        if (const auto &places = kept.places()) {
            // The places are optional and are compared only when the tracker has them. They run
            // parallel to the gaps, so place i belongs to gap i and the order counts.
            ASSERT_EQ(places->size(), whole.gaps.size()) << s.what;
            for (std::size_t i = 0; i < whole.gaps.size(); ++i) {
                const auto a = end_pose(l, whole.gaps[i].first), b = end_pose(l, whole.gaps[i].second);
                ASSERT_TRUE(a && b) << s.what;
                EXPECT_EQ((*places)[i].first, (Vec2{a->x, a->y})) << s.what;
                EXPECT_EQ((*places)[i].second, (Vec2{b->x, b->y})) << s.what;
            }
        }
        // An upper bound and not an exact count, so looking at fewer ends also passes.
        if (s.most_redone != kAny) {
            EXPECT_LE(kept.redone(), s.most_redone) << s.what;
        }
    }
    // The checks above must see gaps, a crowded cell and ends left alone.
    l = start;
    // One more end in the cell that already holds as many as it may, which must be reported as
    // crowded.
    add_open_flex_end(l, "c64", {5020, 5005}, 0);
    EXPECT_FALSE(kept.update(l).crowded.empty());
    EXPECT_FALSE(kept.result().gaps.empty());
}

// Rows of joined straights, open at both ends and facing each other over
// short gaps, a flex row, and a turnout whose common point is open: what a
// delete, an add or their undo changes a run of. Edge `<p><i>` runs from
// node `<p>:<i-1>` to `<p>:<i>`.
void lay_row(Layout &l, const std::string &p, Vec2 from, int n, bool flex, std::size_t &index) {
    // A row of n edges needs n + 1 nodes, numbered from 0, so neighbouring edges share a node.
    for (int i = 0; i <= n; ++i)
        l.nodes.push_back(node(p + ":" + std::to_string(i), from.x + 100.0 * i, from.y));
    for (int i = 1; i <= n; ++i) {
        Edge e = straight(p + std::to_string(i), p + ":" + std::to_string(i - 1), p + ":" + std::to_string(i),
                          {from.x + 100.0 * (i - 1), from.y}, {from.x + 100.0 * i, from.y});
        e.source.part_no = flex ? "flex" : "24188";
        // The index runs on through all the rows, so each straight is a piece of its own and the
        // ends of two rows are never taken for one piece.
        e.source.index = index++;
        l.edges.push_back(e);
    }
    // Only the two outermost nodes are open; those between are joints.
    l.track_ends.push_back({p + ":0", false});
    l.track_ends.push_back({p + ":" + std::to_string(n), false});
}

// Row a ends at x = 1200 and row b runs from 1205 to 2405, then the turnout follows at 2411. On
// the second line the flex row ends at 800 and row g starts at 808. The gaps are thus 5, 6 and 8
// mm.
Layout rows_plan() {
    Layout l;
    std::size_t index = 1;
    lay_row(l, "a", {0, 0}, 12, false, index);
    lay_row(l, "b", {1205, 0}, 12, false, index); // 5 mm past a's end
    lay_row(l, "f", {0, 300}, 8, true, index);
    lay_row(l, "g", {808, 300}, 4, false, index);
    // A turnout open at its common point 6 mm past b's end.
    l.nodes.push_back(node("T", 2411, 0));
    l.nodes.push_back(node("T:s", 2611, 0));
    l.nodes.push_back(node("T:c", 2600, 60));
    Edge ts = straight("ts", "T", "T:s", {2411, 0}, {2611, 0});
    ts.source = {index++, "W15", std::nullopt, ""};
    l.edges.push_back(ts);
    Edge tc = test::arc("tc", "T", "T:c", {2411, 0}, 0, 400, 15);
    // Both legs share one source because they belong to the same turnout, while the index was
    // raised only once.
    tc.source = ts.source;
    l.edges.push_back(tc);
    // The toe is left empty and T is not listed as a track end, so the open common point is known
    // only through the turnout.
    l.turnouts.push_back(test::turnout("W1", "T", std::nullopt, {{"ts", End::A}, {"tc", End::A}}));
    return l;
}

// Deletes edge `id` as the editor does: a node it leaves to no edge goes
// with its track end, one it leaves to another edge is an open end now.
void delete_edge(Layout &l, const std::string &id) {
    const auto it = std::find_if(l.edges.begin(), l.edges.end(), [&](const Edge &e) { return e.id == id; });
    // A failed assertion leaves only this helper, not the test that called it. That is why the
    // loop below asks for fatal failures after each edit.
    ASSERT_NE(it, l.edges.end()) << id;
    // The names are copied because erasing the edge ends the life of the strings that the iterator
    // leads to.
    const std::string ends[] = {it->a, it->b};
    l.edges.erase(it);
    for (const std::string &n : ends) {
        // Asked after the edge is gone, so the edge itself no longer counts as a user of its
        // nodes.
        const bool used = std::any_of(l.edges.begin(), l.edges.end(), [&](const Edge &e) { return e.a == n || e.b == n; });
        if (!used) {
            std::erase_if(l.nodes, [&](const Node &k) { return k.id == n; });
            std::erase_if(l.track_ends, [&](const TrackEnd &t) { return t.node == n; });
        } else if (std::none_of(l.track_ends.begin(), l.track_ends.end(),
                                [&](const TrackEnd &t) { return t.node == n; })) {
            // Goes to the back of the list wherever the edge stood, and only if the node is not
            // listed yet, so no end appears twice.
            l.track_ends.push_back({n, false});
        }
    }
}

// After a delete at the front, in the middle and at the back of the lists,
// an add, their undo and redo, a move between them and edits that bring a
// repeated id, the tracker whose lookups were shifted with the lists
// answers as the whole search; those lookups are built whole only where
// shifting them cannot answer.
TEST(GapTracker, ShiftedWithTheListsAnswersAsTheWholeSearch) {
    const Layout start = rows_plan();
    struct Step {
        const char *what;
        std::function<void(Layout &)> edit;
        // Checked in both directions: a build that should not happen fails the step just as a
        // missing one does.
        bool builds; // the lookups built whole
    };
    std::vector<Layout> undo;
    // Stores the whole layout before an edit. A step that edits without calling this cannot be
    // undone by itself and goes away with the next older state.
    const auto done = [&](Layout &l) { undo.push_back(l); };
    // Puts the last stored layout back and returns the one it replaced, which the redo step needs.
    // The stack must not be empty.
    const auto back = [&](Layout &l) {
        Layout was = undo.back();
        undo.pop_back();
        std::swap(l, was);
        return was;
    };
    Layout redo;
    // The order matters, as undo works through a stack. After both deletes at the back are undone,
    // the next undo returns to the state before a2 was deleted, which also takes back the move
    // made in between. The delete of a1 is never undone, so the later steps run without that edge.
    const Step steps[] = {
        {"first look", [](Layout &) {}, true},
        {"delete in the middle, leaving two open ends",
         [&](Layout &l) { done(l); delete_edge(l, "b6"); }, false},
        {"undo", [&](Layout &l) { redo = back(l); }, false},
        {"redo", [&](Layout &l) { done(l); l = redo; }, false},
        {"undo again", [&](Layout &l) { (void)back(l); }, false},
        {"delete at the front, taking its open end", [&](Layout &l) { done(l); delete_edge(l, "a1"); }, false},
        {"delete the new front's piece as well", [&](Layout &l) { done(l); delete_edge(l, "a2"); }, false},
        {"a move in place after them", [](Layout &l) {
             // With a2 gone, node a:2 is the open end of a3. It moves from x = 200 to 197, and the
             // edge's shape and length follow, so node and edge still agree. No list grows or
             // shrinks.
             for (Node &n : l.nodes)
                 if (n.id == "a:2")
                     n.pos.x -= 3;
             for (Edge &e : l.edges)
                 if (e.id == "a3")
                     e.geometry = Straight{{197, 0}, {300, 0}}, e.length_mm = 103;
         }, false},
        {"delete at the back: the turnout's straight leg", [&](Layout &l) { done(l); delete_edge(l, "ts"); }, false},
        {"delete the turnout's last leg and the turnout",
         [&](Layout &l) {
             // The straight leg went in the step before, so this takes the last edge at T and the
             // node with it. The turnout must go too, or it would name a node that no longer
             // exists.
             done(l);
             delete_edge(l, "tc");
             l.turnouts.clear();
         },
         false},
        {"undo both at the back", [&](Layout &l) { (void)back(l); (void)back(l); }, false},
        {"undo at the front", [&](Layout &l) { (void)back(l); }, false},
        {"delete a flex piece and add one in its place, a gap short",
         [&](Layout &l) {
             // The new piece runs from x = 300 to 396 and so stops 4 mm short of f:4 at 400. Its
             // edge goes in at index 3, among row a, while its node and track end go to the back,
             // so each list shifts in a different place.
             done(l);
             delete_edge(l, "f4");
             Edge e = straight("f9", "f:3", "f:9", {300, 300}, {396, 300});
             e.source.part_no = "flex";
             l.nodes.push_back(node("f:9", 396, 300));
             l.edges.insert(l.edges.begin() + 3, e);
             l.track_ends.push_back({"f:9", false});
         },
         false},
        {"undo it", [&](Layout &l) { (void)back(l); }, false},
        {"add a piece with an id another has",
         [&](Layout &l) {
             // The second b2 has nodes of its own. While two edges share an id, shifting the
             // lookups cannot answer, so each step with the repeat, and the one that removes it,
             // builds them whole.
             done(l);
             l.nodes.push_back(node("d:0", 1200, 40));
             l.nodes.push_back(node("d:1", 1300, 40));
             l.edges.push_back(straight("b2", "d:0", "d:1", {1200, 40}, {1300, 40}));
         },
         true},
        {"a delete while it stands", [&](Layout &l) { done(l); delete_edge(l, "g2"); }, true},
        {"undo both", [&](Layout &l) { (void)back(l); (void)back(l); }, true},
        {"a delete with the ids unique again", [&](Layout &l) { done(l); delete_edge(l, "b11"); }, false},
        {"a node id repeated",
         [&](Layout &l) { l.nodes.insert(l.nodes.begin() + 2, node("b:3", 1505, 10)); }, true},
        {"and gone again", [&](Layout &l) { l.nodes.erase(l.nodes.begin() + 2); }, true},
        {"the lists rebuilt in another order", [&](Layout &l) {
             // Every entry has a new position though nothing else changed, so there is no run to
             // shift by. The delete after it shows that shifting works again from the rebuilt
             // lookups.
             std::reverse(l.edges.begin(), l.edges.end());
             std::reverse(l.nodes.begin(), l.nodes.end());
         }, true},
        {"then a delete", [&](Layout &l) { delete_edge(l, "a7"); }, false},
    };
    Layout l = start;
    GapTracker kept;
    for (const Step &s : steps) {
        // Read before the edit and the update, because the counter only tells of builds by its
        // growth.
        const std::size_t builds = kept.index_builds();
        s.edit(l);
        ASSERT_FALSE(HasFatalFailure()) << s.what;
        const GapSearch whole = search_gaps(l);
        EXPECT_EQ(kept.update(l), whole) << s.what;
        // Comparing the answers alone would not show a tracker that builds everything anew each
        // time, as it would be right but slow.
        EXPECT_EQ(kept.index_builds() > builds, s.builds) << s.what;
    }
    // The plan has gaps to find: a's end to b's, b's to the turnout's.
    EXPECT_GE(search_gaps(start).gaps.size(), 2u);
}

} // namespace
} // namespace cv
