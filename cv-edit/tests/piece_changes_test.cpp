// What one version of a plan changed against another, by pieces.
#include "cv/edit/piece_changes.hpp"

#include <gtest/gtest.h>

#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

using test::chain;

// Cases give the expected lists in the order added, removed, changed, then the flag that the
// renamed plan sets. A result equal to a default one must make any() false, so the flag alone has
// to be enough to make it true.
TEST(PieceChanges, NamesThePiecesAddedRemovedAndChanged) {
    const Layout base = chain(3);
    const struct {
        const char *what;
        Layout (*make)(const Layout &);
        PieceChanges expected;
    } cases[] = {
        {"the same plan", [](const Layout &l) { return l; }, {}},
        {"a piece moved",
         [](const Layout &l) {
             Layout out = l;
             out.edges[1].height_b += 5;
             return out;
         },
         {{}, {}, {"e2"}, false}},
        {"a piece of two edges, one changed",
         [](const Layout &l) {
             Layout out = l;
             // The part of an id before the dot names the piece, so p1.0 and p1.1 together are p1.
             // The result is one piece added and two removed. The longer second edge is not
             // reported as changed, because the base has no p1 to compare it with.
             out.edges[0].id = "p1.0";
             out.edges[1].id = "p1.1";
             out.edges[1].length_mm += 1;
             return out;
         },
         {{"p1"}, {"e1", "e2"}, {}, false}},
        {"one added, one removed",
         [](const Layout &l) {
             Layout out = l;
             out.edges.erase(out.edges.begin());
             // e9 equals e3 in all but its id and still counts as added: pieces are matched by id,
             // not by where they lie.
             Edge e = l.edges[2];
             e.id = "e9";
             out.edges.push_back(e);
             return out;
         },
         {{"e9"}, {"e1"}, {}, false}},
        {"the name alone",
         [](const Layout &l) {
             Layout out = l;
             out.name = "renamed";
             return out;
         },
         {{}, {}, {}, true}},
    };
    for (const auto &c : cases) {
        const PieceChanges got = piece_changes(base, c.make(base));
        EXPECT_EQ(got, c.expected) << c.what;
        EXPECT_EQ(got.any(), c.expected != PieceChanges{}) << c.what;
    }
}

TEST(PieceChanges, EdgesOfOnePieceCountOnce) {
    Layout before = chain(2);
    before.edges[0].id = "t3.0";
    before.edges[1].id = "t3.1";
    Layout after = before;
    // Two edges differ, one at each end's height, yet t3 may appear in the list just once.
    after.edges[0].height_a = 10;
    after.edges[1].height_b = 10;
    EXPECT_EQ(piece_changes(before, after).changed, std::vector<std::string>{"t3"});
    EXPECT_EQ(piece_changes(after, Layout{}).removed, std::vector<std::string>{"t3"});
}

} // namespace
} // namespace cv::edit
