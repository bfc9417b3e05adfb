// What the editor's tools that lay track say and keep, as a user meets
// them: the helix window's Add and Connect → Flex name in the status line
// every problem the checks then find of what they laid, a point where two
// open ends meet lets the user choose between them, and the inspector's
// Apply lays a moved and joined helix again where it stands. In both
// languages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/canvas/track/connect.hpp"
#include "app/canvas/track/connect_tool.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/core/texts.hpp"
#include "cv/edit/findings.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/join.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

constexpr const char *kSystem = "Maerklin H0 C";

using LaidTrack = PlanAppTest;

Layout board_of(double w, double d) {
    Layout l;
    l.boards.push_back(Board::rectangle("Board", w, d));
    l.settings.systems = {kSystem};
    return l;
}

// The problems the checks find now that they did not find in `before`.
std::vector<Issue> new_problems(const App &a, const std::vector<Issue> &before) {
    std::vector<Issue> out;
    for (const Issue &i : edit::plan_problems(a.layout(), a.session.library(), a.session.extensions()))
        if (std::none_of(before.begin(), before.end(),
                         [&](const Issue &b) { return b.object == i.object && b.message == i.message; }))
            out.push_back(i);
    return out;
}

std::vector<Issue> problems(const App &a) {
    return edit::plan_problems(a.layout(), a.session.library(), a.session.extensions());
}

// The status line names each finding in the interface's language; the
// helix's grade it may name in its own words.
void expect_named(const App &a, const std::vector<Issue> &found) {
    for (const Issue &i : found) {
        const std::string text = issue_text(i.key, i.args, i.message);
        if (i.key == "issue-grade-max" && a.status.find("%") != std::string::npos &&
            a.status.find(text) == std::string::npos) {
            // "grade 6.6 % above the maximum 4.0 %": the same number.
            std::string grade;
            for (const auto &[k, v] : i.args)
                if (k == "grade")
                    grade = i18n::fmt_decimal(std::get<IssueNum>(v).value, 1);
            EXPECT_NE(a.status.find(grade + " %"), std::string::npos) << a.status << "\n  lacks " << text;
            continue;
        }
        EXPECT_NE(a.status.find(text), std::string::npos) << a.status << "\n  lacks " << text;
    }
}

std::vector<EdgeEnd> open_end_list(const Layout &l) {
    std::vector<EdgeEnd> out;
    for (const std::string &n : open_end_nodes(l))
        if (auto e = open_end_at(l, n))
            out.push_back(*e);
    return out;
}

bool is_open(const Layout &l, const EdgeEnd &e) {
    auto n = end_node(l, e);
    return n && open_end_at(l, *n).has_value();
}

class LaidTrackIn : public LaidTrack, public ::testing::WithParamInterface<i18n::Language> {
protected:
    void SetUp() override {
        LaidTrack::SetUp();
        i18n::set_language(GetParam());
    }
    void TearDown() override {
        i18n::set_language(i18n::Language::En);
        LaidTrack::TearDown();
    }
};

// A one-turn helix, whose top lies over its foot, and a straight beside it.
// Connect: the straight's end, then the helix's point: the window offers
// both ends that lie there with their heights; the other one chosen, Flex
// lays to it and the status line names what the checks then find.
TEST_P(LaidTrackIn, ConnectAtAPointWhereTwoEndsMeetOffersBothAndNamesWhatTheFlexMakes) {
    App &a = with(board_of(2440, 1220));
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::ApplyTemplate{
        "helix", json::Value(json::Object{{"system", json::Value(kSystem)}, {"turns", json::Value(1.0)},
                                          {"radius", json::Value(360.0)}}),
        std::nullopt, Pose{{300, 100}, 0}})))
        << a.status;
    ASSERT_TRUE(a.apply(edit::EditCommand(
        edit::AddPiece{kSystem, "24188", std::nullopt, 0, Pose{{900, 100}, 0}, std::nullopt})))
        << a.status;
    a.view = View{.pan = {0, 0}, .zoom = 1};
    Driver d(a);
    d.frames(2);
    d.click("tool-connect");
    d.frames(1);
    d.click_plan({900, 100});
    d.click_plan({300, 100});
    d.frames(2);
    ASSERT_TRUE(a.connect) << a.status;
    ASSERT_EQ(a.connect->b_here.size(), 2u);
    const EdgeEnd taken = a.connect->b;
    const EndHere other = a.connect->b_here[0].end == taken ? a.connect->b_here[1] : a.connect->b_here[0];
    const std::string other_key =
        "conn-end-b/" + other.end.edge + "." + (other.end.end == End::A ? "A" : "B");
    ASSERT_TRUE(d.shown(other_key));
    EXPECT_NE(d.widget(other_key).value.find(i18n::fmt_decimal(other.z_mm, 0) + " mm"), std::string::npos)
        << d.widget(other_key).value;
    d.click(other_key);
    d.frames(1);
    ASSERT_TRUE(a.connect);
    EXPECT_EQ(a.connect->b, other.end);
    const std::vector<Issue> before = problems(a);
    d.click("conn-flex");
    d.frames(1);
    ASSERT_FALSE(a.connect) << a.status;
    EXPECT_FALSE(is_open(a.layout(), other.end)) << "the end chosen is joined";
    const std::vector<Issue> found = new_problems(a, before);
    EXPECT_FALSE(found.empty()) << "the flex climbs or bends beyond the plan's limits";
    expect_named(a, found);
}

// An oval with a piece taken out, its end marked: Layout → Add helix lays
// a helix there that winds over the oval, and the status line names every
// problem the checks then find of it.
TEST_P(LaidTrackIn, TheHelixWindowsAddNamesWhatTheChecksFind) {
    App &a = with(board_of(2440, 1220));
    ASSERT_TRUE(a.apply(edit::EditCommand(
        edit::ApplyTemplate{"oval", json::Value(json::Object{}), std::nullopt, std::nullopt})));
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"p1"}, false})));
    const std::vector<EdgeEnd> ends = open_end_list(a.layout());
    ASSERT_FALSE(ends.empty());
    a.marked_end = ends.front();
    Driver d(a);
    d.frames(2);
    d.click("menu-layout");
    d.frame();
    d.click_menu_item("menu-helix");
    d.frames(2);
    ASSERT_TRUE(a.helix_params);
    const std::vector<Issue> before = problems(a);
    d.click("helix-add");
    d.frame();
    ASSERT_EQ(a.layout().templates.size(), 1u) << a.status;
    const std::vector<Issue> found = new_problems(a, before);
    EXPECT_FALSE(found.empty()) << "the helix winds over the oval";
    expect_named(a, found);
}

// A helix laid free, moved 200 mm and joined at its foot by a straight:
// Turns changed in the inspector and applied, it starts at the straight's
// end where it stood, joined to it.
TEST_P(LaidTrackIn, TheInspectorsApplyKeepsAMovedHelixWhereItStandsAndItsJoint) {
    App &a = with(board_of(3400, 1500));
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::ApplyTemplate{
        "helix", json::Value(json::Object{{"system", json::Value(kSystem)}, {"turns", json::Value(2.25)}}),
        std::nullopt, std::nullopt})));
    std::vector<std::string> helix;
    for (const Edge &e : a.layout().edges)
        helix.push_back(e.id);
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Move{helix, 200, 0, 0, true})));
    // The foot: the helix's open end lowest down.
    std::optional<EdgeEnd> foot;
    for (const EdgeEnd &e : open_end_list(a.layout()))
        if (!foot || end_pose(a.layout(), e)->z < end_pose(a.layout(), *foot)->z)
            foot = e;
    ASSERT_TRUE(foot);
    const EndPose at = *end_pose(a.layout(), *foot);
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::AddPiece{kSystem, "24188", *foot, 0, std::nullopt, std::nullopt})));
    std::string straight;
    for (const Edge &e : a.layout().edges)
        if (std::find(helix.begin(), helix.end(), e.id) == helix.end())
            straight = e.id;
    ASSERT_FALSE(straight.empty());
    a.selected_edges = {helix.front()};
    Driver d(a, ImVec2(1500, 1300));
    d.frames(2);
    d.drag("tpl-param-turns", ImVec2(-12, 0));
    ASSERT_TRUE(d.shown("wiz-cancel"));
    d.click("insp-template-apply");
    d.frames(1);
    const Layout &l = a.layout();
    ASSERT_EQ(l.templates.size(), 1u);
    EXPECT_NE(l.templates.front().params.find("turns")->to_double(), 2.25) << a.status;
    bool joined = false;
    for (End e : {End::A, End::B})
        if (auto p = end_pose(l, {straight, e}); p && std::hypot(p->x - at.x, p->y - at.y) < 0.5)
            joined = !is_open(l, {straight, e});
    EXPECT_TRUE(joined) << "the straight's end at the helix's foot is left open: " << a.status;
    // Its first piece starts there.
    const Edge *first = edge_by_id(l, l.templates.front().pieces.front());
    ASSERT_NE(first, nullptr);
    const Node *na = node_by_id(l, first->a), *nb = node_by_id(l, first->b);
    ASSERT_TRUE(na && nb);
    EXPECT_LT(std::min(std::hypot(na->pos.x - at.x, na->pos.y - at.y), std::hypot(nb->pos.x - at.x, nb->pos.y - at.y)),
              0.5);
}

INSTANTIATE_TEST_SUITE_P(Languages, LaidTrackIn, ::testing::Values(i18n::Language::En, i18n::Language::De),
                         [](const ::testing::TestParamInfo<i18n::Language> &info) {
                             return info.param == i18n::Language::De ? std::string("German")
                                                                     : std::string("English");
                         });

} // namespace
} // namespace cv::gui::test
