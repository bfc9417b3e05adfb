// Which open end a dragged part or flex attaches to, and the part ghost.

#include <algorithm>

#include <gtest/gtest.h>

#include "app/canvas/track/attach.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

constexpr const char *kAttachSystem = "Maerklin H0 C";

using Attach = PlanAppTest;

// e1 (0,0)–(100,0), open at n0 (heading 180) and n1 (heading 0); y, a
// straight coming down to (168, 200), open there with heading -90: a flex
// laid out of it runs 20 mm beside (148, 0).
Layout attach_ends() {
    Layout l = chain(1);
    add_straight(l, "y", {168, 300}, {168, 200});
    tidy_nodes(l);
    return l;
}

TEST_F(Attach, OpenEndsComeWithTheirPoses) {
    App &a = with(attach_ends());
    const auto ends = tools::open_end_poses(a.layout());
    ASSERT_EQ(ends.size(), 4u);
    bool found = false;
    for (const OpenEnd &e : ends)
        if (e.end == EdgeEnd{"y", End::B}) {
            found = true;
            EXPECT_EQ(e.pos, (Vec2{168, 200}));
            EXPECT_NEAR(e.heading, -90, 1e-9);
        }
    EXPECT_TRUE(found);
}

TEST_F(Attach, FlexScores) {
    App &a = with(attach_ends());
    a.view.zoom = 1; // near 48 mm, along 20 mm
    struct Case {
        Vec2 p;
        double zoom;
        std::set<std::string> hidden;
        std::optional<EdgeEnd> end;
    };
    const EdgeEnd n1{"e1", End::B}, y{"y", End::B};
    const Case cases[] = {
        // Exactly 48 mm from n1 and on its own flex: it scores 24, so y's 20 wins.
        {{148, 0}, 1, {}, y},
        // Just beyond 48 mm n1 scores its flex distance, 0.
        {{148.5, 0}, 1, {}, n1},
        // Near n1, but n1 hidden: y lies 58 mm from its flex.
        {{110, 0}, 1, {"n1"}, std::nullopt},
        {{110, 0}, 1, {}, n1},
        // Zoomed far out the along radius is 16 points = 160 mm.
        {{148.5, 150}, 0.1f, {}, y},
        // Zoomed far in it stays 20 mm.
        {{400, 19}, 10, {}, n1},
        {{400, 21}, 10, {}, std::nullopt},
    };
    for (const Case &c : cases) {
        a.view.zoom = static_cast<float>(c.zoom);
        a.hidden_nodes = c.hidden;
        EXPECT_EQ(tools::attach_end_for_flex(a, c.p, 500), c.end) << c.p.x << "," << c.p.y;
    }
}

TEST_F(Attach, EqualScoresKeepTheFirstListedEnd) {
    Layout l;
    add_straight(l, "a", {0, 0}, {100, 0});
    add_straight(l, "b", {0, 20}, {100, 20});
    tidy_nodes(l);
    App &a = with(l);
    a.view.zoom = 1;
    const auto ends = tools::open_end_poses(a.layout());
    ASSERT_FALSE(ends.empty());
    // Midway between the two B ends: both score 10.
    const auto first_b = std::find_if(ends.begin(), ends.end(),
                                      [](const OpenEnd &e) { return e.end.end == End::B; });
    EXPECT_EQ(tools::attach_end_for_flex(a, {100, 10}, 500), first_b->end);
    EXPECT_EQ(tools::attach_end_for_part(a, kAttachSystem, "24188", {100, 10}, 0), first_b->end);
}

TEST_F(Attach, PartScoresAndGhosts) {
    App &a = with(attach_ends());
    a.view.zoom = 1;
    const EdgeEnd n1{"e1", End::B};
    // Beside the ghost of a straight laid at n1.
    EXPECT_EQ(tools::attach_end_for_part(a, kAttachSystem, "24188", {200, 5}, 0), n1);
    EXPECT_EQ(tools::attach_end_for_part(a, kAttachSystem, "24188", {200, 25}, 0), std::nullopt);
    // A part the library cannot place is attached by nearness only.
    EXPECT_EQ(tools::attach_end_for_part(a, kAttachSystem, "no-such-part", {120, 0}, 0), n1);
    EXPECT_EQ(tools::attach_end_for_part(a, kAttachSystem, "no-such-part", {200, 5}, 0), std::nullopt);

    auto nowhere = tools::part_preview(a, kAttachSystem, "24188", std::nullopt, std::nullopt, 0);
    ASSERT_FALSE(nowhere.ok());
    EXPECT_EQ(nowhere.error(), "nowhere");
    EXPECT_FALSE(tools::part_preview(a, kAttachSystem, "no-such-part", n1, std::nullopt, 0).ok());
    auto ghost = tools::part_preview(a, kAttachSystem, "24188", n1, std::nullopt, 0);
    ASSERT_TRUE(ghost.ok()) << ghost.error();
    ASSERT_FALSE(ghost->empty());
    EXPECT_NEAR(ghost->front().front().x, 100, 1e-6);
    EXPECT_NEAR(tools::ghost_distance(*ghost, {150, 7}), 7, 1e-6);
    EXPECT_EQ(a.layout(), attach_ends()); // nothing stored
}

} // namespace
} // namespace cv::gui::test
