// The near-gap search kept across edits answers as the whole search does
// after every kind of edit, and looks again only at the ends an edit moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "cv/layout/gap_tracker.hpp"
#include "cv/testing/track.hpp"

namespace cv {
namespace {

using test::node;
using test::straight;
using test::add_open_flex_end;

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
            const PieceRef source = e.source;
            e = straight(id, id + ":a", id + ":b", at, far);
            e.source = source;
        }
}

void delete_end(Layout &l, const std::string &id) {
    std::erase_if(l.edges, [&](const Edge &e) { return e.id == id; });
    std::erase_if(l.nodes, [&](const Node &n) { return n.id == id + ":a" || n.id == id + ":b"; });
    std::erase_if(l.track_ends, [&](const TrackEnd &t) { return t.node == id + ":a"; });
}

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
    l.nodes[l.nodes.size() - 2].pos.x = std::numeric_limits<double>::quiet_NaN();
    return l;
}

TEST(GapTracker, AnswersAsTheWholeSearchAfterEachEdit) {
    const Layout start = tracker_plan();
    constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
    struct Step {
        const char *what;
        std::function<void(Layout &)> edit;
        std::size_t most_redone; // ends looked at again
    };
    const Step steps[] = {
        {"first look", [](Layout &) {}, kAny},
        {"nothing changed", [](Layout &) {}, 0},
        {"move an end closer than a pair", [](Layout &l) { move_end(l, "m", {8, 0}, 0); }, 1},
        {"move it on, turned away", [](Layout &l) { move_end(l, "m", {12, 0}, 90); }, 1},
        {"move it far", [](Layout &l) { move_end(l, "m", {3000, 0}, 0); }, 1},
        {"raise an end out of reach, in place",
         [](Layout &l) {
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
             for (Edge &e : l.edges)
                 if (e.id == "l1")
                     e.geometry = Arc{{0, 500}, 500, -90, 10};
         },
         kAny},
        {"an edge's end joined to another node",
         [](Layout &l) {
             for (Edge &e : l.edges)
                 if (e.id == "l1")
                     e = straight("l1", "l1:a", "l1:b", {0, 0}, dir(180) * 100);
             for (Edge &e : l.edges)
                 if (e.id == "r1")
                     e.a = "l1:b";
         },
         kAny},
        {"and parted again",
         [](Layout &l) {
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
             move_end(l, "l2", {-500, 0}, 180);
             move_end(l, "r2", {-490, 0}, 0);
         },
         2},
    };
    Layout l = start;
    GapTracker kept;
    for (const Step &s : steps) {
        s.edit(l);
        const GapSearch whole = search_gaps(l);
        EXPECT_EQ(kept.update(l), whole) << s.what;
        // The places beside the gaps are those of their ends.
        if (const auto &places = kept.places()) {
            ASSERT_EQ(places->size(), whole.gaps.size()) << s.what;
            for (std::size_t i = 0; i < whole.gaps.size(); ++i) {
                const auto a = end_pose(l, whole.gaps[i].first), b = end_pose(l, whole.gaps[i].second);
                ASSERT_TRUE(a && b) << s.what;
                EXPECT_EQ((*places)[i].first, (Vec2{a->x, a->y})) << s.what;
                EXPECT_EQ((*places)[i].second, (Vec2{b->x, b->y})) << s.what;
            }
        }
        if (s.most_redone != kAny) {
            EXPECT_LE(kept.redone(), s.most_redone) << s.what;
        }
    }
    // The checks above must see gaps, a crowded cell and ends left alone.
    l = start;
    add_open_flex_end(l, "c64", {5020, 5005}, 0);
    EXPECT_FALSE(kept.update(l).crowded.empty());
    EXPECT_FALSE(kept.result().gaps.empty());
}

} // namespace
} // namespace cv
