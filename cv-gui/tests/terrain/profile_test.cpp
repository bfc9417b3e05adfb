// The grade profile panel and its control row: the run shown, the points
// dragged, the fields and buttons, headless through the in-process UI.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "app/core/texts.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"

#include "app/terrain/profile.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

double z_of(const App &ed, std::string_view node) {
    return node_by_id(ed.layout(), node)->pos.z;
}

class Profile : public PlanAppTest {
  protected:
    App &open(Layout l = climb()) {
        App &a = with(std::move(l));
        a.tool = Tool::Grade;
        a.grade_view.edge = "e1";
        a.grade_view.from = "n0";
        return a;
    }
    ImVec2 point_centre(const Driver &d, std::size_t k) const {
        const ui::ProbeEntry &e = d.widget("profile-point-" + std::to_string(k));
        return ImVec2(e.x + e.w / 2, e.y + e.h / 2);
    }
    // Types `text` into the field `key` and takes it with Enter.
    void enter(Driver &d, const char *key, const char *text) {
        d.click(key);
        d.frame(); // the text field takes the focus
        d.type(text);
        d.key(Key::Enter);
        d.frames(2);
    }
    // Presses at `from`, moves by `dy` points in four steps, lets go.
    void drag_by(Driver &d, ImVec2 from, float dx, float dy) {
        d.move_to(from);
        d.mouse(true);
        for (int i = 1; i <= 4; ++i)
            d.move_to(ImVec2(from.x + dx * i / 4, from.y + dy * i / 4));
        d.mouse(false);
        d.frame();
    }
};

TEST(ProfileSnap, SnapsToTheStepUpToOneMillimetreAndNeverToNaN) {
    struct Case {
        double step, h, want;
    } cases[] = {
        {5, 12.34, 12}, {0.5, 12.34, 12.5}, {1, -3.6, -4},
        // A step that cannot snap leaves the height as it is.
        {0, 12.34, 12.34}, {-1, 12.34, 12.34}, {kNaN, 12.34, 12.34}, {kInf, 12.34, 12},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(profile::snap_height(c.h, c.step), c.want) << "step " << c.step;
}

TEST(ProfileHover, LastPointWithinEightPixelsOutsideLevelZones) {
    grade::RunProfile p;
    p.points.resize(3);
    p.points[2].blend = 0; // in a level zone
    const std::vector<float> xs{100, 106, 104}, ys{50, 50, 50};
    EXPECT_EQ(profile::hovered_point(p, xs, ys, 103, 50), 1u); // both within 8: the later
    EXPECT_EQ(profile::hovered_point(p, xs, ys, 93, 50), 0u);
    EXPECT_EQ(profile::hovered_point(p, xs, ys, 104, 45), 1u); // the zone point never
    EXPECT_EQ(profile::hovered_point(p, xs, ys, 104, 60), std::nullopt);
}

TEST_F(Profile, ShownWithTheGradeToolOutsideRunModeAndClosedWhenTheRunIsGone) {
    App &a = open();
    Driver d(a);
    d.frame();
    EXPECT_TRUE(d.shown("profile-plot"));
    EXPECT_EQ(d.widget("grade-steepest").value, "steepest 10.0 %");
    a.tool = Tool::Select;
    d.frame();
    EXPECT_FALSE(d.shown("profile-plot"));
    a.tool = Tool::Grade;
    a.grade_view.edge = "gone";
    d.frames(2);
    EXPECT_FALSE(d.shown("profile-plot"));
    EXPECT_EQ(a.grade_view.edge, std::nullopt);
}

// A click with the grade tool in German: the run's length and the steepest
// grade carry the decimal comma.
TEST_F(Profile, TheRunsLengthSpeaksTheUsersLanguage) {
    i18n::set_language(i18n::Language::De);
    App &a = with(climb());
    a.tool = Tool::Grade;
    a.view = View{.pan = {0, 0}, .zoom = 1};
    a.drawn.refresh(a.layout(), a.layout_revision);
    CanvasInput in;
    in.pointer = in.press = {20, 0};
    in.hovered = in.clicked = true;
    in.clicks = 1;
    (void)a.tool_gesture(in);
    Driver d(a);
    d.frames(2);
    const std::string run = d.widget("grade-run").value;
    EXPECT_TRUE(run.ends_with(" m")) << run;
    EXPECT_NE(run.find(','), std::string::npos) << run;
    EXPECT_EQ(run.find('.'), std::string::npos) << run;
    EXPECT_EQ(d.widget("grade-steepest").value, "steilste 10,0 %");
    i18n::set_language(i18n::Language::En);
    d.frames(2);
    EXPECT_NE(d.widget("grade-run").value.find('.'), std::string::npos);
}

TEST(RunLabels, OnlyTheLengthTakesTheLanguagesSeparator) {
    i18n::set_language(i18n::Language::De);
    EXPECT_EQ(run_label_text("1.73 m"), "1,73 m");
    EXPECT_EQ(run_label_text("Level 1.5, 12.40 m"), "Level 1.5, 12,40 m");
    EXPECT_EQ(run_label_text("no length"), "no length");
    i18n::set_language(i18n::Language::En);
    EXPECT_EQ(run_label_text("1.73 m"), "1.73 m");
}

TEST_F(Profile, DragIsOneSnappedStepAndAStillReleaseNone) {
    App &a = open();
    Driver d(a);
    d.frames(2);
    drag_by(d, point_centre(d, 1), 0, -40);
    ASSERT_EQ(a.session.undo_labels(), std::vector<std::string>{"Set the height"}) << a.status;
    const double z = z_of(a, "n1");
    EXPECT_GT(z, 10.5);
    EXPECT_DOUBLE_EQ(z, std::round(z)); // the default step of 5 mm snaps to whole mm
    EXPECT_EQ(a.grade_view.drag, std::nullopt);
    EXPECT_EQ(a.grade_view.point, 1u);

    // Sideways only: let go at the point's own height.
    d.frame();
    drag_by(d, point_centre(d, 1), 30, 0);
    EXPECT_EQ(a.session.undo_steps(), 1u);
    EXPECT_DOUBLE_EQ(z_of(a, "n1"), z);
    // A drag begun on empty plot space moves nothing.
    const ImVec2 p = point_centre(d, 1);
    drag_by(d, ImVec2(p.x + 60, p.y + 30), 0, -40);
    EXPECT_EQ(a.session.undo_steps(), 1u);
}

// The axis holds still while a point is dragged: dragged to the plot's top
// edge, a point ends at the height the axis showed there, drag after drag,
// instead of lifting the axis under the pointer on every frame.
TEST_F(Profile, DraggedToTheTopAPointTakesTheHeightShownThere) {
    App &a = open();
    Driver d(a);
    d.frames(2);
    double before = 0; // the run's highest point
    for (const Node &n : a.layout().nodes)
        before = std::max(before, n.pos.z);
    for (int drag = 0; drag < 4; ++drag) {
        const ui::ProbeEntry &plot = d.widget("profile-plot");
        const ImVec2 from = point_centre(d, 1);
        d.move_to(from);
        d.mouse(true);
        for (int i = 1; i <= 12; ++i)
            d.move_to(ImVec2(from.x, from.y + (plot.y + 14 - from.y) * std::min(i, 8) / 8));
        d.mouse(false);
        d.frames(2);
        const double z = z_of(a, "n1");
        // The highest point before, and the axis's room above it.
        const double top = before + std::max(0.15 * before, 10.0);
        EXPECT_LE(z, top + 10) << "drag " << drag; // a snap step and a point
        EXPECT_GT(z, before - 5) << "drag " << drag;
        before = std::max(before, z);
    }
    EXPECT_LT(z_of(a, "n1"), 100);
}

TEST_F(Profile, HalfMillimetreStepSnapsToHalves) {
    Layout l = climb();
    l.settings.height_step_mm = 0.5;
    App &a = open(std::move(l));
    Driver d(a);
    d.frames(2);
    drag_by(d, point_centre(d, 2), 0, -37);
    ASSERT_EQ(a.session.undo_steps(), 1u) << a.status;
    const double z = z_of(a, "n2");
    EXPECT_DOUBLE_EQ(z * 2, std::round(z * 2));
    EXPECT_NE(z, 20.0);
}

TEST_F(Profile, ClickSelectsAPointAndEmptySpaceClearsIt) {
    App &a = open();
    Driver d(a);
    d.frames(2);
    d.move_to(point_centre(d, 2));
    d.mouse(true);
    d.mouse(false);
    d.frame();
    EXPECT_EQ(a.grade_view.point, 2u);
    EXPECT_TRUE(d.shown("grade-node"));
    const ImVec2 p = point_centre(d, 2);
    d.move_to(ImVec2(p.x - 50, p.y + 40));
    d.mouse(true);
    d.mouse(false);
    d.frame();
    EXPECT_EQ(a.grade_view.point, std::nullopt);
    EXPECT_FALSE(d.shown("grade-node"));
}

TEST_F(Profile, StartTypedAppliesOnlyAChangeAndRefusesNoNumbers) {
    App &a = open();
    Driver d(a);
    d.frames(2);
    for (const char *typed : {"0", "nan", "inf", "-inf"}) {
        d.click("grade-start");
        d.frame(); // the text field takes the focus
        d.type(typed);
        d.key(Key::Enter);
        d.frames(2);
        EXPECT_EQ(a.session.undo_steps(), 0u) << typed;
        EXPECT_DOUBLE_EQ(z_of(a, "n0"), 0) << typed;
    }
    d.click("grade-start");
    d.frame(); // the text field takes the focus
    d.type("4");
    d.key(Key::Enter);
    d.frames(2);
    ASSERT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_DOUBLE_EQ(z_of(a, "n0"), 4);
    EXPECT_DOUBLE_EQ(z_of(a, "n3"), 30);
    EXPECT_EQ(d.widget("grade-start").value, "4.0 mm");
}

TEST_F(Profile, CommandsOfSmoothLockAndEnds) {
    Layout l = climb();
    node_by_id(l, "n1")->pos.z = 25;
    App &a = open(std::move(l));
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::LockHeight{"n1", true, 0.1})).ok());
    std::optional<ProfileContext> ctx = profile::prepare(a);
    ASSERT_TRUE(ctx);
    ASSERT_EQ(ctx->profile.points.size(), 4u);

    // Smooth keeps the held interior point: only its lock box lets it go.
    const auto smooth = std::get<edit::Batch>(profile::smooth(*ctx, a));
    EXPECT_EQ(smooth.commands, std::vector<edit::EditCommand>{edit::EditCommand(edit::SetGrade{"e1", {}, {}})});
    // Unlocking sends no slope; locking sends the fitted one.
    EXPECT_EQ(profile::lock(*ctx, 2, false), edit::EditCommand(edit::LockHeight{"n2", false, {}}));
    EXPECT_EQ(profile::lock(*ctx, 2, true),
              edit::EditCommand(edit::LockHeight{"n2", true, ctx->slopes[2]}));
    // Only the end changed: both values go.
    EXPECT_EQ(profile::set_ends(*ctx, a, 0, 30 + 1e-7), std::nullopt);
    EXPECT_EQ(profile::set_ends(*ctx, a, 0, 35),
              edit::EditCommand(edit::SetGrade{"e1", 0.0, 35.0}));

    // Between two places: the ends unchanged, no lock let go.
    a.grade_view.from = "n1";
    a.grade_view.to = "n3";
    ctx = profile::prepare(a);
    ASSERT_TRUE(ctx && ctx->in_between_mode());
    EXPECT_EQ(std::get<edit::Batch>(profile::smooth(*ctx, a)).commands,
              std::vector<edit::EditCommand>{edit::EditCommand(edit::SetGradeBetween{"n1", "n3", 25, 30})});
    // No way between them: the single run again.
    a.grade_view.to = "nowhere";
    ctx = profile::prepare(a);
    ASSERT_TRUE(ctx);
    EXPECT_FALSE(ctx->in_between_mode());
    EXPECT_EQ(a.grade_view.to, std::nullopt);
}

TEST_F(Profile, SmoothTwiceKeepsAHeldPointUntilItsLockBoxLetsGo) {
    App &a = open();
    a.grade_view.point = 1;
    Driver d(a);
    d.frames(2);
    enter(d, "grade-node", "25");
    ASSERT_DOUBLE_EQ(z_of(a, "n1"), 25);
    d.click("grade-lock");
    d.frames(2);
    ASSERT_EQ(d.widget("grade-lock").state.find("checked"), 0u);
    for (int round = 0; round < 2; ++round) {
        d.click("grade-smooth");
        d.frames(2);
        EXPECT_DOUBLE_EQ(z_of(a, "n1"), 25) << "Smooth " << round + 1;
        EXPECT_EQ(d.widget("grade-lock").state.find("checked"), 0u) << "Smooth " << round + 1;
    }
    // Let go by its box, the next Smooth lays the even grade.
    d.click("grade-lock");
    d.frames(2);
    d.click("grade-smooth");
    d.frames(2);
    EXPECT_NEAR(z_of(a, "n1"), 10, 1e-6);
}

TEST_F(Profile, NodeHeightFieldFoldsChangesWithinASecond) {
    App &a = open();
    a.grade_view.point = 1;
    Driver d(a);
    d.frames(2);
    for (const char *typed : {"12", "14"})
        enter(d, "grade-node", typed);
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_DOUBLE_EQ(z_of(a, "n1"), 14);
    platform.advance(std::chrono::milliseconds(1500));
    enter(d, "grade-node", "nan");
    EXPECT_DOUBLE_EQ(z_of(a, "n1"), 14);
    enter(d, "grade-node", "16");
    EXPECT_EQ(a.session.undo_steps(), 2u);
}

TEST_F(Profile, GradeToolClickPicksTheRunAndShiftClickTheStretch) {
    App &a = with(climb());
    a.tool = Tool::Grade;
    a.view = View{.pan = {0, 0}, .zoom = 1}; // screen points are plan mm
    a.drawn.refresh(a.layout(), a.layout_revision);
    CanvasInput in;
    in.pointer = in.press = {20, 0};
    in.hovered = in.clicked = true;
    in.clicks = 1;
    (void)a.tool_gesture(in);
    EXPECT_EQ(a.grade_view.edge, "e1");
    EXPECT_EQ(a.grade_view.from, "n0");
    in.pointer = in.press = {280, 0};
    in.shift = true;
    (void)a.tool_gesture(in);
    EXPECT_EQ(a.grade_view.to, "n3");
    std::optional<ProfileContext> ctx = profile::prepare(a);
    ASSERT_TRUE(ctx && ctx->in_between_mode());
    // A plain click elsewhere starts again from there.
    in.shift = false;
    (void)a.tool_gesture(in);
    EXPECT_EQ(a.grade_view.from, "n3");
    EXPECT_EQ(a.grade_view.to, std::nullopt);
}

TEST_F(Profile, ShiftClickSelectsTheStretchOrSaysThereIsNone) {
    Layout l = climb();
    add_straight(l, "apart", {0, 300}, {100, 300});
    App &a = with(std::move(l));
    a.tool = Tool::Grade;
    a.view = View{.pan = {0, 0}, .zoom = 1};
    a.drawn.refresh(a.layout(), a.layout_revision);
    CanvasInput in;
    in.hovered = in.clicked = true;
    in.clicks = 1;
    auto click = [&](Vec2 at, bool shift) {
        in.pointer = in.press = at;
        in.shift = shift;
        (void)a.tool_gesture(in);
    };
    click({120, 0}, false); // e2 near n1: the whole run
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"e1", "e2", "e3"}));
    click({280, 0}, true); // from n1 to n3
    EXPECT_EQ(a.grade_view.to, "n3");
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"e2", "e3"}));
    click({50, 300}, true);
    EXPECT_EQ(a.status, i18n::tr("grade-no-stretch"));
    EXPECT_EQ(a.grade_view.to, "n3");
    EXPECT_EQ(a.selected_edges, (std::set<std::string>{"e2", "e3"}));
}

} // namespace
} // namespace cv::gui::test
