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
#include <tuple>
#include <vector>

#include "app/canvas/track/connect.hpp"
#include "app/canvas/track/connect_tool.hpp"
#include "app/canvas/track/parts.hpp"
#include "app/core/texts.hpp"
#include "cv/edit/findings.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/track.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

constexpr const char *kSystem = "Maerklin H0 C";

using LaidTrack = PlanAppTest;
using cv::test::middle_of;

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

// The centre of the circle the helix's nodes lie on, from three of them far
// apart, mm: where the helix stands, whatever part of a turn it makes.
Vec2 circle_centre(const Layout &l, const std::vector<std::string> &edges) {
    std::vector<Vec2> at;
    for (const std::string &id : edges)
        if (const Edge *e = edge_by_id(l, id))
            if (const Node *n = node_by_id(l, e->a))
                at.push_back({n->pos.x, n->pos.y});
    if (at.size() < 3)
        return middle_of(l, edges);
    const Vec2 a = at.front(), b = at[at.size() / 3], c = at[2 * at.size() / 3];
    const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
    return {(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
            (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d};
}

// Which way a helix climbs from its foot `foot` (an open end) around its
// middle `mid`: +1 anticlockwise, -1 clockwise, by the side of the way in
// that the middle lies on.
int turning_of(const Layout &l, const EdgeEnd &foot, Vec2 mid) {
    const EndPose p = *end_pose(l, foot);
    const double h = (p.heading + 180) * 3.14159265358979323846 / 180;
    const double cross = std::cos(h) * (mid.y - p.y) - std::sin(h) * (mid.x - p.x);
    return cross > 0 ? 1 : -1;
}

bool is_open(const Layout &l, const EdgeEnd &e) {
    auto n = end_node(l, e);
    return n && open_end_at(l, *n).has_value();
}

// Which way the helix winds: as the template lays it by default, turning
// the other way (its Clockwise value off), or laid by default and then
// mirrored by the mirror tool.
enum class Winding { Clockwise, Anticlockwise, Mirrored };

class LaidTrackIn : public LaidTrack, public ::testing::WithParamInterface<std::tuple<i18n::Language, Winding>> {
protected:
    void SetUp() override {
        LaidTrack::SetUp();
        i18n::set_language(std::get<0>(GetParam()));
    }
    Winding winding() const { return std::get<1>(GetParam()); }
    // The helix's values for this row's winding.
    json::Object helix_params(json::Object params) const {
        if (winding() == Winding::Anticlockwise)
            params.push_back({"right", json::Value(false)});
        return params;
    }
    // The mirrored row's helix `edges` mirrored across the line along x
    // through `about` (else their middle): its ends keep their headings.
    void mirror(App &a, const std::vector<std::string> &edges, std::optional<Vec2> about = std::nullopt) const {
        if (winding() != Winding::Mirrored)
            return;
        const Vec2 axis = about ? *about : middle_of(a.layout(), edges);
        ASSERT_TRUE(a.apply(edit::EditCommand(edit::Mirror{edges, axis, 0}))) << a.status;
    }
    void TearDown() override {
        i18n::set_language(i18n::Language::En);
        LaidTrack::TearDown();
    }
    // An oval on a board with a piece taken out, its first open end marked:
    // where the helix window lays its helix.
    void oval_with_an_open_end(App &a) const {
        ASSERT_TRUE(a.apply(edit::EditCommand(
            edit::ApplyTemplate{"oval", json::Value(json::Object{}), std::nullopt, std::nullopt})));
        ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"p1"}, false})));
        const std::vector<EdgeEnd> ends = open_end_list(a.layout());
        ASSERT_FALSE(ends.empty());
        a.marked_end = ends.front();
    }
    // Layout → Add helix, its winding set to the row's.
    void open_helix_window(App &a, Driver &d) const {
        d.frames(2);
        d.click("menu-layout");
        d.frame();
        d.click_menu_item("menu-helix");
        d.frames(2);
        ASSERT_TRUE(a.helix_params);
        if (winding() == Winding::Anticlockwise) {
            d.click("tpl-param-right");
            d.frames(2);
            ASSERT_EQ(a.helix_params->find("right")->as_bool(), false);
        }
    }
};

// A one-turn helix, whose top lies over its foot, and a straight beside it.
// Connect: the straight's end, then the helix's point: the window offers
// both ends that lie there with their heights; the top chosen (the foot
// faces away from the straight), Flex lays to it and the status line names
// what the checks then find. Which end the click takes first depends on the
// winding; with the top taken, the foot is chosen and then the top again.
TEST_P(LaidTrackIn, ConnectAtAPointWhereTwoEndsMeetOffersBothAndNamesWhatTheFlexMakes) {
    App &a = with(board_of(2440, 1220));
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::ApplyTemplate{
        "helix", json::Value(helix_params({{"system", json::Value(kSystem)}, {"turns", json::Value(1.0)},
                                           {"radius", json::Value(360.0)}})),
        std::nullopt, Pose{{300, 100}, 0}})))
        << a.status;
    mirror(a, a.layout().templates.front().pieces, Vec2{300, 100});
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
    const std::vector<EndHere> here = a.connect->b_here;
    const EndHere foot = here[0].z_mm < here[1].z_mm ? here[0] : here[1];
    const EndHere top = here[0].z_mm < here[1].z_mm ? here[1] : here[0];
    auto key_of = [](const EndHere &h) {
        return "conn-end-b/" + h.end.edge + "." + (h.end.end == End::A ? "A" : "B");
    };
    for (const EndHere &h : {foot, top}) {
        ASSERT_TRUE(d.shown(key_of(h)));
        EXPECT_NE(d.widget(key_of(h)).value.find(i18n::fmt_decimal(h.z_mm, 0) + " mm"), std::string::npos)
            << d.widget(key_of(h)).value;
    }
    if (a.connect->b == top.end) {
        d.click(key_of(foot));
        // The window's size changes with what it finds for the foot; it
        // stands where its new size puts it a frame later.
        d.frames(2);
        ASSERT_TRUE(a.connect);
        EXPECT_EQ(a.connect->b, foot.end);
    }
    d.click(key_of(top));
    d.frames(1);
    ASSERT_TRUE(a.connect);
    EXPECT_EQ(a.connect->b, top.end);
    const std::vector<Issue> before = problems(a);
    d.frames(2);
    d.click("conn-flex");
    d.frames(2);
    ASSERT_FALSE(a.connect) << a.status << " " << a.connect->error.value_or("");
    EXPECT_FALSE(is_open(a.layout(), top.end)) << "the end chosen is joined: " << a.status;
    const std::vector<Issue> found = new_problems(a, before);
    EXPECT_FALSE(found.empty()) << "the flex climbs or bends beyond the plan's limits";
    expect_named(a, found);
}

// An oval with a piece taken out, its end marked: Layout → Add helix lays
// a helix there that winds over the oval, and the status line names every
// problem the checks then find of it.
TEST_P(LaidTrackIn, TheHelixWindowsAddNamesWhatTheChecksFind) {
    if (winding() == Winding::Mirrored)
        GTEST_SKIP() << "a helix is mirrored once laid";
    App &a = with(board_of(2440, 1220));
    ASSERT_NO_FATAL_FAILURE(oval_with_an_open_end(a));
    Driver d(a);
    ASSERT_NO_FATAL_FAILURE(open_helix_window(a, d));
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
        "helix", json::Value(helix_params({{"system", json::Value(kSystem)}, {"turns", json::Value(2.25)}})),
        std::nullopt, std::nullopt})));
    std::vector<std::string> helix;
    for (const Edge &e : a.layout().edges)
        helix.push_back(e.id);
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Move{helix, 200, 0, 0, true})));
    mirror(a, helix);
    const Vec2 mid = circle_centre(a.layout(), helix);
    // The foot: the helix's open end lowest down.
    std::optional<EdgeEnd> foot;
    for (const EdgeEnd &e : open_end_list(a.layout()))
        if (!foot || end_pose(a.layout(), e)->z < end_pose(a.layout(), *foot)->z)
            foot = e;
    ASSERT_TRUE(foot);
    const EndPose at = *end_pose(a.layout(), *foot);
    const int turning = turning_of(a.layout(), *foot, mid);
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
    // It winds the way it did, around the middle it stood around.
    std::vector<std::string> now;
    for (const Edge &e : l.edges)
        if (e.id != straight)
            now.push_back(e.id);
    const Vec2 mid_now = circle_centre(l, now);
    EXPECT_LT(std::hypot(mid_now.x - mid.x, mid_now.y - mid.y), 5.0)
        << "stood around " << mid.x << ", " << mid.y << "; now around " << mid_now.x << ", " << mid_now.y;
    const End first_foot = std::hypot(na->pos.x - at.x, na->pos.y - at.y) < 0.5 ? End::A : End::B;
    EXPECT_EQ(turning_of(l, {first->id, first_foot}, mid_now), turning);
}

// The helix window, before Add, names what Add then reports: every finding
// the checks make of the helix where it would be laid, worked out again
// only when a value changes; on a thread of its own as the window works,
// and at once.
TEST_P(LaidTrackIn, TheHelixWindowNamesWhatTheChecksWillFindBeforeAdd) {
    if (winding() == Winding::Mirrored)
        GTEST_SKIP() << "a helix is mirrored once laid";
    for (const bool off_frame : {false, true}) {
        SCOPED_TRACE(off_frame ? "off the frame" : "in the frame");
        App &a = with(board_of(2440, 1220));
        a.helix_off_frame = off_frame;
        ASSERT_NO_FATAL_FAILURE(oval_with_an_open_end(a));
        Driver d(a);
        ASSERT_NO_FATAL_FAILURE(open_helix_window(a, d));
        auto settle = [&] {
            if (a.helix_making)
                a.helix_making->job->wait();
            d.frames(2);
        };
        settle();
        d.frames(2); // the window grows to hold the findings
        ASSERT_TRUE(a.helix_trial);
        EXPECT_EQ(a.helix_trial->add.params, *a.helix_params);
        EXPECT_FALSE(a.helix_making) << "no trial again while nothing changes";
        std::vector<std::string> shown;
        for (std::size_t i = 0; d.shown("helix-finding-" + std::to_string(i)); ++i)
            shown.push_back(d.widget("helix-finding-" + std::to_string(i)).value);
        EXPECT_EQ(d.widget("helix-findings").value, i18n::tr("helix-findings"));
        const std::vector<Issue> before = problems(a);
        d.click("helix-add");
        d.frame();
        ASSERT_EQ(a.layout().templates.size(), 1u) << a.status;
        const std::vector<Issue> found = new_problems(a, before);
        ASSERT_FALSE(found.empty()) << "the helix winds over the oval";
        for (const Issue &i : found) {
            if (i.key == "issue-grade-max")
                continue; // the helix's own grade warning says it
            const std::string text = "\u2022 " + issue_text(i.key, i.args, i.message);
            EXPECT_NE(std::find(shown.begin(), shown.end(), text), shown.end()) << "the window lacks " << text;
        }
        // Every line the window showed is in Add's answer.
        for (const std::string &line : shown)
            EXPECT_NE(a.status.find(line.substr(std::string("\u2022 ").size())), std::string::npos)
                << a.status << "\n  lacks " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndWindings, LaidTrackIn,
                         ::testing::Combine(::testing::Values(i18n::Language::En, i18n::Language::De),
                                            ::testing::Values(Winding::Clockwise, Winding::Anticlockwise,
                                                              Winding::Mirrored)),
                         [](const auto &info) {
                             const Winding w = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param) == i18n::Language::De ? "German"
                                                                                               : "English") +
                                    (w == Winding::Clockwise       ? "Clockwise"
                                     : w == Winding::Anticlockwise ? "Anticlockwise"
                                                                   : "Mirrored");
                         });

} // namespace
} // namespace cv::gui::test
