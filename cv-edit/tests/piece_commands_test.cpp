/*
 * Applies the command that adds a library piece and checks what it reports: label, changed ids,
 * new open ends and warnings, along with the layout it leaves behind. The helpers build a command
 * and apply it to a layout in place, so a second call builds on the first and the new pieces are
 * numbered p1, p2. Joining to track already there is tried on both sides of the joint's play. The
 * order of the new ends is tested on a piece made by hand and again on a placed turnout.
 */
#include "ops/piece_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/piece_library.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

using cv::test::piece_library;

Result<EditOutcome> add(Layout &l, AddPiece cmd) {
    static const Extensions ext;
    return apply_command(l, piece_library(), ext, EditCommand(std::move(cmd)));
}

// A free piece takes a pose and an attached one an end. Leaving out both builds the command that
// must be refused.
AddPiece straight_at(std::optional<EdgeEnd> at, std::optional<Pose> pose = {}) {
    AddPiece c;
    c.system = "Test";
    c.part_no = "S188";
    c.at = std::move(at);
    c.pose = pose;
    return c;
}

TEST(AddPieceCommand, FreeThenAttached) {
    Layout l;
    auto first = add(l, straight_at({}, Pose{{0, 0}, 0}));
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(first->label, "Add S188");
    EXPECT_EQ(first->key, "ed-add");
    EXPECT_EQ(first->args, (IssueArgs{{"part", IssueText{"S188"}}}));
    EXPECT_EQ(first->changed, std::vector<std::string>{"p1"});
    // End A lies at the given pose and is not offered as a new end, so a lone straight reports B
    // only.
    EXPECT_EQ(first->new_ends, (std::vector<EdgeEnd>{{"p1", End::B}}));

    auto second = add(l, straight_at(EdgeEnd{"p1", End::B}));
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(second->changed, std::vector<std::string>{"p2"});
    EXPECT_EQ(second->new_ends, (std::vector<EdgeEnd>{{"p2", End::B}}));
    EXPECT_TRUE(second->warnings.empty());
    // Attaching shares the node: p2 starts at p1's own end node, not at a second node in the same
    // place.
    EXPECT_EQ(edge_by_id(l, "p2")->a, "p1:n1");

    // The copy proves that a refused command leaves the layout as it was.
    const Layout before = l;
    auto none = add(l, straight_at({}));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "a piece needs an end to attach to or a pose");
    EXPECT_EQ(l, before);
}

TEST(AddPieceCommand, JoinsWithinTheJointsPlay) {
    // p1 from (0, 0) to (188, 0); track "e" of the same system beyond the
    // end of the next straight, `gap` mm further on.
    auto layout = [](double gap) {
        Layout l;
        EXPECT_TRUE(add(l, straight_at({}, Pose{{0, 0}, 0})).ok());
        // Two straights of 188 mm end at x = 376, so track "e" starts exactly `gap` mm past the
        // end of the piece still to be added.
        Edge &e = cv::test::add_straight(l, "e", "u", "v", {376 + gap, 0}, {476 + gap, 0});
        e.source = PieceRef{3, "S188", std::nullopt, ""};
        l.track_ends.push_back({"u", false});
        l.track_ends.push_back({"v", false});
        // Pushed at the back, "u" and "v" can break the order by node id, so the list is sorted
        // again before the next command reads it.
        std::stable_sort(l.track_ends.begin(), l.track_ends.end(),
                         [](const TrackEnd &x, const TrackEnd &y) { return x.node < y.node; });
        return l;
    };
    Layout near = layout(0.4);
    auto joined = add(near, straight_at(EdgeEnd{"p1", End::B}));
    ASSERT_TRUE(joined.ok()) << joined.error();
    EXPECT_EQ(warning_texts(joined->warnings),
              std::vector<std::string>{"joined within play (0.4 of 0.5 mm, 0.0 of 0.5°)"});
    // Joining makes both edges use one node, even though 0.4 mm stays between their ends.
    EXPECT_EQ(edge_by_id(near, "p2")->b, edge_by_id(near, "e")->a);
    EXPECT_TRUE(joined->new_ends.empty()) << "the piece has no open end left";

    // 0.6 mm is more than the 0.5 mm of play, so no joint is made, nothing is warned of and end B
    // stays open.
    Layout far = layout(0.6);
    auto open = add(far, straight_at(EdgeEnd{"p1", End::B}));
    ASSERT_TRUE(open.ok()) << open.error();
    EXPECT_TRUE(open->warnings.empty());
    EXPECT_EQ(open->new_ends, (std::vector<EdgeEnd>{{"p2", End::B}}));
}

TEST(AddPieceCommand, NewEndsStraightFirstThenFarthest) {
    Layout l;
    Edge &c1 = cv::test::add_straight(l, "q.left", "q0", "q1", {0, 0}, {50, 0});
    // c1 refers into the layout's edges, which the next add_straight may move, so it is used
    // before that call.
    c1.source.index = 1;
    cv::test::add_straight(l, "q.right", "q2", "q3", {0, 0}, {80, 0});
    cv::test::add_straight(l, "q.straight", "q4", "q5", {0, 0}, {10, 0});
    cv::test::add_straight(l, "other", "q6", "q7", {0, 0}, {90, 0});
    for (const char *n : {"q0", "q1", "q2", "q3", "q4", "q5", "q6", "q7"})
        l.track_ends.push_back({n, false});
    // The A ends lie on the given origin and are left out. q.straight comes first though it is
    // only 10 mm long, then q.right at 80 mm before q.left at 50 mm. "other" reaches 90 mm but
    // does not belong to the piece.
    const std::vector<std::string> piece{"q.left", "q.right", "q.straight"};
    EXPECT_EQ(
        command::piece_new_ends(l, piece, Vec2{0, 0}),
        (std::vector<EdgeEnd>{{"q.straight", End::B}, {"q.right", End::B}, {"q.left", End::B}}));
    EXPECT_TRUE(command::piece_new_ends(l, piece, std::nullopt).empty());

    // A turnout placed freely: its straight road first.
    Layout t;
    AddPiece w = straight_at({}, Pose{{0, 0}, 0});
    w.part_no = "W15";
    auto out = add(t, w);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->new_ends,
              (std::vector<EdgeEnd>{{"p1.straight", End::B}, {"p1.diverging", End::B}}));
}

} // namespace
} // namespace cv::edit
