/*
 * Changes the values of a parametric curve already placed in a layout and checks what happens to
 * the track joined to its far end. Expected positions come from the circle's own formula, so they
 * do not depend on the code under test. Flexible track follows the moved end, while a fixed piece
 * stays where it is and the joint is opened. Most tests go through the edit command, but the
 * refusals call the function beneath it and compare its error text.
 */
#include "ops/piece_values.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ops/add_piece.hpp"
#include "cv/edit/apply.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/layout/flex.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/parts.hpp"
#include "cv/testing/piece_library.hpp"
#include "cv/testing/track.hpp"

namespace cv::edit {
namespace {

using cv::test::piece_library;

// The parametric curve "VC" (radius 360, 30° by default) as p1 from (0, 0)
// heading 0; its far end at (180, 48.23…).
Layout curve_layout() {
    // Placing the curve through add_piece also records it in plan_edits.added, where the values
    // set later are kept.
    Layout l;
    AddedPiece p;
    p.id = "p1";
    p.system = "Test";
    p.part_no = "VC";
    p.pose = Pose{{0, 0}, 0};
    // The function returns a layout, and GoogleTest's ASSERT macros work only in functions
    // returning void, hence EXPECT here.
    EXPECT_TRUE(add_piece::add_piece(l, piece_library(), p).ok());
    return l;
}

// The curve starts at the origin heading along x, so its centre is (0, 360). At 30° the end is
// (180, 48.23), at 45° about (254.56, 105.44).
Vec2 far_end_of(double angle_deg) {
    double a = deg_to_rad(angle_deg);
    return {360 * std::sin(a), 360 - 360 * std::cos(a)};
}

Result<EditOutcome> adjust(Layout &l, std::string edge, std::map<std::string, double> values) {
    static const Extensions ext;
    return apply_command(l, piece_library(), ext,
                         EditCommand(SetPieceValues{std::move(edge), std::move(values)}));
}

TEST(PieceValues, SameValuesMoveNothing) {
    Layout l = curve_layout();
    const Layout before = l;
    auto out = adjust(l, "p1", {{"angle", 30}});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out->label, "Adjust VC");
    EXPECT_EQ(out->key, "ed-adjust");
    EXPECT_EQ(out->changed, std::vector<std::string>{"p1"});
    EXPECT_TRUE(out->warnings.empty());
    // Giving the default angle of 30° as an explicit value must leave the nodes exactly equal, not
    // just close. The value is still recorded.
    EXPECT_EQ(l.nodes, before.nodes);
    EXPECT_EQ(l.plan_edits.added[0].values, (std::map<std::string, double>{{"angle", 30}}));
}

TEST(PieceValues, FlexAtTheMovedEndFollows) {
    Layout l = curve_layout();
    Vec2 end = far_end_of(30);
    FlexEdit f;
    f.id = "flex1";
    f.from = EdgeEnd{"p1", End::B};
    // The free end lies 300 mm further along the curve's 30° heading, so the flexible track first
    // runs straight on from the curve, to about (439.81, 198.23).
    f.free_end =
        FreeEnd{end.x + 300 * std::cos(deg_to_rad(30)), end.y + 300 * std::sin(deg_to_rad(30)), 30};
    ASSERT_TRUE(add_flex(l, f).ok());

    auto out = adjust(l, "p1", {{"angle", 45}});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_TRUE(out->warnings.empty());
    Vec2 moved = far_end_of(45);
    // The joint keeps its node id. The node itself moves, and the flexible track stays attached to
    // it.
    const Node *n = node_by_id(l, "p1:n1");
    ASSERT_NE(n, nullptr);
    EXPECT_NEAR(n->pos.x, moved.x, 1e-6);
    EXPECT_NEAR(n->pos.y, moved.y, 1e-6);
    auto flex = flex_edges(l, "flex1");
    // Stops the test here if no edge was laid, since front() on an empty list is undefined.
    ASSERT_FALSE(flex.empty());
    const Edge *first = edge_by_id(l, flex.front());
    EXPECT_EQ(first->a, "p1:n1");
    Vec2 start = first->pose_at(0).pos;
    EXPECT_NEAR(start.x, moved.x, 1e-6) << "laid again from the new end";
    EXPECT_NEAR(start.y, moved.y, 1e-6);
}

TEST(PieceValues, FixedTrackAtTheMovedEndIsLetGo) {
    Layout l = curve_layout();
    AddedPiece s;
    s.id = "p2";
    s.system = "Test";
    s.part_no = "S188";
    s.at = EdgeEnd{"p1", End::B};
    ASSERT_TRUE(add_piece::add_piece(l, piece_library(), s).ok());

    auto out = adjust(l, "p1", {{"angle", 45}});
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(warning_texts(out->warnings), std::vector<std::string>{"1 joint(s) let go where an end moved"});
    // p2 keeps the old node at the 30° end. The curve gets a new node, named after the old one
    // with ":s1" added, at the 45° end.
    EXPECT_EQ(edge_by_id(l, "p1")->b, "p1:n1:s1");
    EXPECT_EQ(edge_by_id(l, "p2")->a, "p1:n1");
    Vec2 old = far_end_of(30), moved = far_end_of(45);
    EXPECT_NEAR(node_by_id(l, "p1:n1")->pos.x, old.x, 1e-9);
    EXPECT_NEAR(node_by_id(l, "p1:n1:s1")->pos.y, moved.y, 1e-6);
    // Arc length is radius times angle in radians: 360 × π/4, about 282.74 mm.
    EXPECT_NEAR(edge_by_id(l, "p1")->length_mm, 360 * deg_to_rad(45), 1e-6);
}

TEST(PieceValues, Refusals) {
    // The base holds three kinds of track: p1 with values to change, p2 placed in the editor but
    // without any, and "e", which was not placed as a piece.
    Layout base = curve_layout();
    AddedPiece s;
    s.id = "p2";
    s.system = "Test";
    s.part_no = "S188";
    s.pose = Pose{{0, 500}, 0};
    ASSERT_TRUE(add_piece::add_piece(base, piece_library(), s).ok());
    cv::test::add_straight(base, "e", "u", "v", {0, 900}, {100, 900});

    Layout mirrored = base;
    // The end node moves from y = 48.23 to -48.23, where the curve as placed would not put it.
    node_by_id(mirrored, "p1:n1")->pos.y = -node_by_id(mirrored, "p1:n1")->pos.y;
    Layout gone = base;
    // Edge p1 is swapped for a copy called p1.curve. That id still leads to piece p1, whose record
    // is in the copied layout, but the edge the record expects is no longer there.
    std::erase_if(gone.edges, [](const Edge &e) { return e.id == "p1"; });
    gone.edges.push_back(base.edges[0]);
    gone.edges.back().id = "p1.curve";
    struct Case {
        const Layout *layout;
        std::string edge;
        std::map<std::string, double> values;
        std::string message;
    };
    for (const Case &c : std::vector<Case>{
             {&base, "e", {}, "only pieces placed in the editor have values to change"},
             {&base, "p9", {}, "only pieces placed in the editor have values to change"},
             {&base, "p2", {{"angle", 40}}, "S188 has nothing to adjust"},
             {&base, "p1", {{"angle", 120}}, "angle must lie between 5\u00B0 and 90\u00B0"},
             {&base, "p1", {{"radius", 120}}, "the part has no value radius"},
             {&mirrored,
              "p1",
              {{"angle", 45}},
              "the piece no longer lies as placed (mirrored or reshaped): place it again to adjust "
              "it"},
             {&gone,
              "p1.curve",
              {{"angle", 45}},
              "p1 is missing: the piece was changed since it was placed"},
         }) {
        // A fresh copy for each case, as the function takes the layout by reference and several
        // cases share the base.
        Layout l = *c.layout;
        auto out = piece_values::set_piece_values(l, piece_library(), c.edge, c.values);
        ASSERT_FALSE(out.ok()) << c.message;
        EXPECT_EQ(out.error(), c.message);
    }
}

} // namespace
} // namespace cv::edit
