// The plan canvas in process: the fit, the wheel, the pointer, the canvas
// button's clicks and drags, the empty-plan hint and the view controls.

#include <cmath>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/canvas/view/zoom.hpp"
#include "app/core/tool_hint.hpp"
#include "app_fixture.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "harness/driver.hpp"
#include "plan_fixtures.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/view_controls.hpp"

namespace cv::gui::test {
namespace {

using Canvas = AppTest;

// Turns a screen point into a plan point: pan is the plan point at the canvas's top-left corner,
// and zoom is the number of pixels per plan unit. With the canvas at x = 300, zoom 0.5 and pan
// 100, screen x = 400 gives 100 / 0.5 + 100 = 300. The subtraction is done in double, which keeps
// the tight tolerances below possible.
Vec2 plan_at(const App &ed, ImVec2 screen) {
    return Vec2{(double{screen.x} - ed.canvas_rect.x) / ed.view.zoom + ed.view.pan.x,
                (double{screen.y} - ed.canvas_rect.y) / ed.view.zoom + ed.view.pan.y};
}

ImVec2 centre_of(const ui::ProbeEntry &e) {
    return ImVec2(e.x + e.w / 2, e.y + e.h / 2);
}

// The outline lists four corners and does not repeat the first; the closing side is implied.
Board square_board(double x0, double y0, double size) {
    Board b;
    b.name = "b";
    b.outline = {{x0, y0}, {x0 + size, y0}, {x0 + size, y0 + size}, {x0, y0 + size}};
    return b;
}

// Without content the view fits the square from (0, 0) to (1000, 1000) with a tenth to spare,
// hence the divisor 1100 and the centre at (500, 500). A canvas whose shorter side is 880 would
// get zoom 0.8.
TEST_F(Canvas, EmptyPlanFitsItsFirstMetreWithoutNaN) {
    App &a = start({"--no-start"});
    Driver d(a);
    d.frames(2);
    const ui::ProbeEntry &c = d.widget("canvas");
    EXPECT_EQ(a.canvas_rect, (ScreenRect{c.x, c.y, c.w, c.h}));
    ASSERT_TRUE(std::isfinite(a.view.pan.x) && std::isfinite(a.view.pan.y));
    EXPECT_FLOAT_EQ(a.view.zoom, std::min(c.w, c.h) / 1100.0f);
    const Vec2 mid = plan_at(a, centre_of(c));
    EXPECT_NEAR(mid.x, 500, 1e-3);
    EXPECT_NEAR(mid.y, 500, 1e-3);
    // The fit clears its own request, so later frames leave the view to the user.
    EXPECT_FALSE(a.fit_requested);
    // The probe tells the view as painted.
    std::istringstream shown(c.value);
    // The probe's value is text: the zoom, then pan x and pan y, separated by blanks.
    float zoom = 0;
    Vec2 pan;
    shown >> zoom >> pan.x >> pan.y;
    EXPECT_FLOAT_EQ(zoom, a.view.zoom);
    EXPECT_NEAR(pan.x, a.view.pan.x, 1e-3);
    EXPECT_NEAR(pan.y, a.view.pan.y, 1e-3);
}

TEST_F(Canvas, FitTakesTheShownTrackBoardsAndDrawings) {
    Layout l;
    add_straight(l, "shown", {0, 0}, {1000, 0});
    // This track would stretch the box to 6000 if hidden layers counted.
    add_straight(l, "hidden", {5000, 5000}, {6000, 5000}).layer = "off";
    Layer off;
    off.name = "off";
    off.hidden = true;
    l.layers.push_back(off);
    Drawing d;
    // The first point alone gives the box its height of 400. The second is dropped as a whole: its
    // y of 9000 is a number, but must not count beside an x that is none.
    d.points = {{500, 400}, {std::nan(""), 9000}};
    l.drawings.push_back(d);
    App &a = start({"--no-start"});
    a.replace_layout(l, std::nullopt);
    Driver d1(a);
    d1.frames(2);
    const ui::ProbeEntry &c = d1.widget("canvas");
    // The box (0, 0)–(1000, 400), 1.1 times, fills the canvas.
    EXPECT_FLOAT_EQ(a.view.zoom, std::min(c.w / 1100.0f, c.h / 440.0f));
    // The middle of the box, (500, 200), must land in the middle of the canvas, whichever of the
    // two sides limits the zoom.
    const Vec2 mid = plan_at(a, centre_of(c));
    EXPECT_NEAR(mid.x, 500, 1e-3);
    EXPECT_NEAR(mid.y, 200, 1e-3);
}

TEST_F(Canvas, PaintsTheTrackLayerOfTheDemo) {
    App &a = start({"--no-start", "--demo"});
    Driver d(a);
    d.frames(2);
    std::size_t track = 0, hint = 0;
    // The painter's counts are keyed by a pair whose first part is the layer, so the counts of a
    // layer are summed over the second part.
    for (const auto &[key, n] : d.probe().painter) {
        track += key.first == "track" ? n : 0;
        hint += key.first == "hint" ? n : 0;
    }
    EXPECT_GT(track, 0u);
    EXPECT_EQ(hint, 0u); // the plan has track: no empty-plan hint
    EXPECT_FALSE(d.shown("hint-board-empty"));
}

TEST_F(Canvas, FitRepeatsOnceForANewCanvasSizeThenNever) {
    App &a = start({"--no-start"});
    Driver d(a);
    d.frames(2);
    const View fitted = a.view;
    // The panels settled to another size after the request: one more fit.
    a.view = View{.pan = {7, 7}, .zoom = 3};
    // A rectangle unlike the canvas's present one stands for a fit made at another size. The next
    // frame sees the difference, fits again and clears it.
    a.fit_rect = ScreenRect{0, 0, 10, 10};
    d.frame();
    EXPECT_EQ(a.view.zoom, fitted.zoom);
    EXPECT_FALSE(a.fit_rect);
    // With fit_rect empty nothing asks for a fit, so the user's own view must survive.
    a.view = View{.pan = {7, 7}, .zoom = 3};
    d.frames(2);
    EXPECT_EQ(a.view.zoom, 3.0f);
}

TEST_F(Canvas, WheelZoomsAboutThePointerOnlyOverTheCanvas) {
    App &a = start({"--no-start"});
    Driver d(a);
    d.frames(2);
    const ImVec2 at(700, 500);
    d.move_to(at);
    ASSERT_TRUE(a.pointer);
    // The plan point under the pointer before the zoom; it must be there afterwards too, which
    // means that pan has to change along with zoom.
    const Vec2 held = plan_at(a, at);
    EXPECT_NEAR(a.pointer->x, held.x, 1e-9);
    const float before = a.view.zoom;
    // ImGui clears the wheel at the end of a frame, so this is one notch for one frame.
    ImGui::GetIO().MouseWheel = 1;
    d.frame();
    // One notch counts as 50 units: exp(0.075) is about 1.078, so the view grows by nearly 8 %,
    // within the zoom limits.
    EXPECT_FLOAT_EQ(a.view.zoom, view::clamp_zoom(before * std::exp(0.0015 * 50)));
    const Vec2 now = plan_at(a, at);
    EXPECT_NEAR(now.x, held.x, 1e-6);
    EXPECT_NEAR(now.y, held.y, 1e-6);

    // Over the palette the wheel is not the canvas's, and there is no
    // pointer on the plan.
    d.move_to(ImVec2(100, 500));
    EXPECT_FALSE(a.pointer);
    const float kept = a.view.zoom;
    ImGui::GetIO().MouseWheel = 1;
    d.frame();
    EXPECT_EQ(a.view.zoom, kept);
}

TEST_F(Canvas, CentreOnIsTakenOnce) {
    App &a = start({"--no-start"});
    Driver d(a);
    d.frames(2);
    // Centring ends at zoom 1 and not at the fitted zoom. The request is cleared in the same
    // frame, or the view would jump back whenever the user moved it.
    a.centre_on = Vec2{250, 125};
    d.frame();
    EXPECT_FALSE(a.centre_on);
    EXPECT_EQ(a.view.zoom, 1.0f);
    const Vec2 mid = plan_at(a, centre_of(d.widget("canvas")));
    EXPECT_NEAR(mid.x, 250, 1e-3);
    EXPECT_NEAR(mid.y, 125, 1e-3);
}

TEST_F(Canvas, SecondaryClickKeepsItsPlanPoint) {
    App &a = start({"--no-start"});
    Driver d(a);
    d.frames(2);
    const ImVec2 at(800, 400);
    d.move_to(at);
    // Press and release get a frame each, so that ImGui sees both changes of the button.
    ImGui::GetIO().MouseDown[1] = true;
    d.frame();
    ImGui::GetIO().MouseDown[1] = false;
    d.frame();
    // The context menu's point, the side point and the target are all set by the one click, even
    // on an empty plan. The optionals are checked here because the next lines dereference them.
    ASSERT_TRUE(a.context_point && a.side_point && a.context_target);
    const Vec2 want = plan_at(a, at);
    EXPECT_NEAR(a.context_point->x, want.x, 1e-9);
    EXPECT_NEAR(a.side_point->y, want.y, 1e-9);
}

// The canvas button alone, in the driver's window for test widgets.
class CanvasButton : public Canvas {
  protected:
    // The order matters: the app must run before the driver is made, and the widget must be hooked
    // in before the first frames, since only drawing it tells its origin. Only then can the
    // pointer move onto it. The responses so far are dropped, so a test sees just the frames it
    // causes.
    void SetUp() override {
        Canvas::SetUp();
        App &a = start({"--no-start"});
        driver = std::make_unique<Driver>(a);
        // Runs in every frame of the driver. The origin is read before the button is drawn,
        // because drawing moves ImGui's cursor on.
        driver->extra = [this] {
            origin = ImGui::GetCursorScreenPos();
            seen.push_back(canvas::respond(ImVec2(200, 150)));
        };
        driver->frames(2);
        driver->move_to(ImVec2(origin.x + 50, origin.y + 50));
        seen.clear();
    }
    // The tests read the last response right after this call.
    void press(bool down) { driver->mouse(down); }
    // Answers whether something happened in any frame since the setup. It leaves hovered and press
    // at their defaults, and cannot tell one drag start from two.
    canvas::Response merged() const {
        canvas::Response m;
        for (const canvas::Response &r : seen) {
            m.clicked |= r.clicked;
            m.clicks = std::max(m.clicks, r.clicks);
            m.drag_started |= r.drag_started;
            m.drag_stopped |= r.drag_stopped;
            m.dragging |= r.dragging;
        }
        return m;
    }
    // A pointer because the driver needs the app, which exists only once SetUp has started it.
    std::unique_ptr<Driver> driver;
    ImVec2 origin{};
    // One response per drawn frame, the latest last.
    std::vector<canvas::Response> seen;
};

// The clicks follow each other quickly on the same spot, so each one raises the count instead of
// starting again at 1.
TEST_F(CanvasButton, CountsSingleDoubleAndTripleClicks) {
    for (int n = 1; n <= 3; ++n) {
        press(true);
        press(false);
        ASSERT_TRUE(seen.back().clicked) << n;
        EXPECT_EQ(seen.back().clicks, n);
    }
    EXPECT_TRUE(seen.back().hovered);
    // Looks at all frames of the three clicks, as a start in the middle would not show in the last
    // response.
    EXPECT_FALSE(merged().drag_started);
}

TEST_F(CanvasButton, DragStartsOnceStopsOnceAndIsNoClick) {
    const ImVec2 from(origin.x + 50, origin.y + 50);
    press(true);
    for (int i = 1; i <= 4; ++i)
        driver->move_to(ImVec2(from.x + 10 * i, from.y + 5 * i));
    // Counted by hand, since merged() would report two starts just like one.
    int starts = 0;
    for (const canvas::Response &r : seen)
        starts += r.drag_started ? 1 : 0;
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(seen.back().dragging);
    // The press point stays where the button went down, though the pointer is now 40 pixels to the
    // right and 20 down.
    EXPECT_FLOAT_EQ(seen.back().press.x, from.x);
    EXPECT_FLOAT_EQ(seen.back().press.y, from.y);
    press(false);
    EXPECT_TRUE(seen.back().drag_stopped);
    EXPECT_FALSE(merged().clicked);
    // The stop is reported for a single frame; a second report would end the drag twice.
    driver->frame();
    EXPECT_FALSE(seen.back().drag_stopped);
}

TEST_F(Canvas, EmptyPlanHintOnTheFirstBoardInTrackModeOnly) {
    Layout l;
    l.boards.push_back(square_board(0, 0, 400));
    // A second board, so that the hint has to choose; its centre would be at (2200, 200).
    l.boards.push_back(square_board(2000, 0, 400));
    App &a = start({"--no-start"});
    a.replace_layout(l, std::nullopt);
    Driver d(a);
    d.frames(2);
    const ui::ProbeEntry &hint = d.widget("hint-board-empty");
    EXPECT_EQ(hint.value, "Click a part on the left to place the first piece");
    const Vec2 c = plan_at(a, centre_of(hint));
    // Half a pixel in plan units, as the widget may sit on whole pixels: at zoom 0.4 that is 1.25.
    EXPECT_NEAR(c.x, 200, 0.5 / a.view.zoom);
    EXPECT_NEAR(c.y, 200, 0.5 / a.view.zoom);
    a.set_run_mode(true);
    d.frames(2);
    EXPECT_FALSE(d.shown("hint-board-empty"));
}

TEST_F(Canvas, ViewControls) {
    App &a = start({"--no-start"});
    Driver d(a);
    d.frames(2);
    const ui::ProbeEntry &c = d.widget("canvas");
    // The box hangs from the canvas's top-right corner, 12 points in.
    const ImGuiWindow *box = ImGui::FindWindowByName("###view-controls");
    ASSERT_TRUE(box);
    // The right edge is tested, not the left one, so the box may change its width with its
    // contents.
    EXPECT_FLOAT_EQ(box->Pos.x + box->Size.x, c.x + c.w - 12);
    EXPECT_FLOAT_EQ(box->Pos.y, c.y + 12);
    EXPECT_LT(d.widget("view-zoom-out").x, d.widget("view-zoom-in").x);
    EXPECT_EQ(d.widget("view-fit").tip, "Fit to window  (Ctrl+0)");
    EXPECT_EQ(d.widget("view-heights").tip, "Heights  (H)");

    a.view = View{.pan = {100, 100}, .zoom = 0.3f};
    d.frame();
    // The buttons zoom about the centre of the canvas, unlike the wheel, which holds the point
    // under the pointer.
    const Vec2 mid = plan_at(a, centre_of(c));
    d.click("view-zoom-in");
    // One step is a factor of 1.25, and a zoom of 0.3 reads as 100 %. So 0.3 becomes 0.375 or 125
    // %, and two steps down give 0.3 and then 0.24 or 80 %.
    EXPECT_FLOAT_EQ(a.view.zoom, 0.375f);
    EXPECT_EQ(d.widget("view-zoom").value, "125 %");
    const Vec2 still = plan_at(a, centre_of(c));
    EXPECT_NEAR(still.x, mid.x, 1e-6);
    EXPECT_NEAR(still.y, mid.y, 1e-6);
    d.click("view-zoom-out");
    d.click("view-zoom-out");
    EXPECT_FLOAT_EQ(a.view.zoom, 0.24f);
    EXPECT_EQ(d.widget("view-zoom").value, "80 %");

    // At a limit the view stays.
    a.view = View{.pan = {5, 6}, .zoom = 20};
    d.frame();
    d.click("view-zoom-in");
    EXPECT_EQ(a.view.zoom, 20.0f);
    // Compared exactly: a step that cannot change the zoom must not shift the plan either.
    EXPECT_EQ(a.view.pan, (Vec2{5, 6}));

    d.click("view-heights");
    EXPECT_TRUE(a.show_heights);
    EXPECT_TRUE(d.probe().has_state("view-heights", "selected"));
    d.click("view-part-numbers");
    EXPECT_TRUE(a.show_part_numbers);
    d.click("view-fit");
    // The request is already served by the time the click returns.
    EXPECT_FALSE(a.fit_requested);
    EXPECT_LT(a.view.zoom, 1.0f); // fitted back to the empty plan's metre
}

TEST_F(Canvas, DrawOptionsOnlyInTrackMode) {
    App &a = start({"--no-start"});
    a.tool = Tool::Draw;
    Driver d(a);
    d.frames(2);
    // ImGui keeps a window after it is no longer drawn, so finding it is not enough. WasActive
    // tells whether it was drawn in the frame before the latest, which is why two frames have to
    // pass after a change of mode.
    auto active = [](const char *name) {
        ImGuiWindow *w = ImGui::FindWindowByName(name);
        return w && w->WasActive;
    };
    EXPECT_TRUE(active("###draw-options"));
    EXPECT_FALSE(active("###terrain-options"));
    // The box holds the shape bar and the draw-as switch.
    d.click("draw-circle");
    EXPECT_EQ(a.draw_shape, DrawShape::Circle);
    d.click("draw-as-board");
    EXPECT_TRUE(a.draw_as_board);
    a.set_run_mode(true);
    d.frames(2);
    EXPECT_FALSE(active("###draw-options"));
}

TEST_F(Canvas, ShapeBarDropsTheShapeInProgressOnlyForAnotherShape) {
    App &a = start({"--no-start"});
    Driver d(a);
    d.extra = [&] { draw_shape_bar(a); };
    d.frames(2);
    // Two points stand for a shape in progress. The rectangle is already the chosen shape, so
    // clicking it again must keep them, while the circle cannot use them and starts empty.
    a.draw_tool.points = {{0, 0}, {10, 0}};
    d.click("draw-rect");
    EXPECT_EQ(a.draw_tool.points.size(), 2u);
    EXPECT_TRUE(d.probe().has_state("draw-rect", "selected"));
    d.click("draw-circle");
    EXPECT_EQ(a.draw_shape, DrawShape::Circle);
    EXPECT_TRUE(a.draw_tool.points.empty());
    EXPECT_EQ(d.widget("draw-circle").tip, i18n::tr("draw-circle-tip"));
}

TEST_F(Canvas, DrawAsSwitchSetsBothFlagsAndGreysOutForLines) {
    App &a = start({"--no-start"});
    Driver d(a);
    d.extra = [&] { draw_shape_bar(a); };
    a.draw_as_board = false;
    // Two flags hold three choices: no board is a drawing whatever the module flag says, board
    // alone is a board, and both together are a module.
    a.draw_as_module = true;
    d.frames(2);
    // Module alone without Board counts as a drawing.
    EXPECT_FALSE(d.probe().has_state("draw-as-module", "selected"));
    EXPECT_TRUE(d.probe().has_state("draw-as-drawing", "selected"));
    d.click("draw-as-board");
    EXPECT_TRUE(a.draw_as_board);
    // Choosing Board has to clear the module flag, or the pair would still read as a module.
    EXPECT_FALSE(a.draw_as_module);
    d.click("draw-as-module");
    EXPECT_TRUE(a.draw_as_board && a.draw_as_module);
    // The probe tells what was painted, so one more frame is drawn before the states are read.
    d.frames(1);
    EXPECT_TRUE(d.probe().has_state("draw-as-module", "selected"));
    EXPECT_FALSE(d.probe().has_state("draw-as-board", "selected"));
    EXPECT_EQ(d.widget("draw-as-module").tip, i18n::tr("draw-as-module-tip"));

    // With the line the row shows Drawing and takes no clicks; the choice
    // comes back with the rectangle.
    d.click("draw-line");
    d.frames(1);
    EXPECT_TRUE(d.probe().has_state("draw-as-drawing", "selected"));
    EXPECT_FALSE(d.probe().has_state("draw-as-module", "selected"));
    d.click("draw-as-board");
    // A click that got through would have cleared this flag, as it did further up.
    EXPECT_TRUE(a.draw_as_module);
    d.click("draw-rect");
    d.frames(1);
    EXPECT_TRUE(d.probe().has_state("draw-as-module", "selected"));
    d.click("draw-as-drawing");
    EXPECT_FALSE(a.draw_as_board);
    // Drawing clears only the board flag; the module flag may stay, since it means nothing without
    // the board.
    EXPECT_TRUE(a.draw_as_module);
}

TEST_F(Canvas, TerrainPromptTakesTheKeyboardAndConfirmsOrCancels) {
    App &a = start({"--no-start"});
    Driver d(a);
    std::string text;
    PromptResult result = PromptResult::Pending;
    TerrainTool tool = TerrainTool::Wall;
    // The lambda holds references, so the test can change the tool and reset the result between
    // frames.
    d.extra = [&] { terrain_value_prompt(tool, text, result); };
    // The field takes the focus by itself within these frames; the test never clicks it, and the
    // typing below relies on that.
    d.frames(3);
    EXPECT_EQ(d.widget("terrain-ask").value, i18n::tr("terrain-wall-ask"));
    EXPECT_TRUE(d.probe().has_state("terrain-value", "focused"));
    d.type("25");
    EXPECT_EQ(text, "25");
    d.key(Key::Enter);
    EXPECT_EQ(result, PromptResult::Confirmed);

    // The result keeps its last value, so it is set back before the second prompt. The new tool
    // must bring its own question and take the focus again.
    result = PromptResult::Pending;
    tool = TerrainTool::Contour;
    d.frames(3);
    EXPECT_EQ(d.widget("terrain-ask").value, i18n::tr("terrain-height-ask"));
    EXPECT_TRUE(d.probe().has_state("terrain-value", "focused"));
    d.key(Key::Escape);
    EXPECT_EQ(result, PromptResult::Cancelled);
}

TEST_F(Canvas, ToolHints) {
    App &a = start({"--no-start"});
    Layout one;
    add_straight(one, "e1", {0, 0}, {100, 0});
    // The defaults describe the plain case: track mode, a plan with track, nothing marked or
    // selected. A row names only what differs, up to the last member it needs.
    struct Case {
        const char *key;
        Tool tool;
        bool run = false, track = true;
        DrawShape shape = DrawShape::Rect;
        TerrainTool terrain = TerrainTool::Edit;
        bool grade_edge = false, marked = false;
        Selection::Kind selected = Selection::Kind::None;
    };
    // An empty {} in a row sets that enum to its zero value, not to the default given in Case. An
    // empty key stands for a tool without a hint.
    const Case cases[] = {
        {"hint-run", Tool::Flex, true},
        {"hint-first-piece", Tool::Select, false, false},
        {"hint-select", Tool::Select},
        {"hint-add-end", Tool::Select, false, true, {}, {}, false, true},
        {"hint-shape", Tool::Select, false, true, {}, {}, false, false, Selection::Kind::Drawing},
        {"hint-flex", Tool::Flex},
        {"hint-draw-line", Tool::Draw, false, true, DrawShape::Line},
        {"hint-terrain-brush", Tool::Terrain, false, true, {}, TerrainTool::Smooth},
        {"hint-terrain-profile", Tool::Terrain, false, true, {}, TerrainTool::Profile},
        {"hint-grade", Tool::Grade},
        {"hint-grade-run", Tool::Grade, false, true, {}, {}, true},
        {"hint-connect", Tool::Connect},
        {"", Tool::Gap},
        {"", Tool::PlaceTrain},
    };
    for (const Case &c : cases) {
        // The plan goes in first and the state after it, so whatever the replacement resets is set
        // again for the case. No frame is drawn: the hint is worked out from the app's state
        // alone.
        a.replace_layout(c.track ? one : Layout{}, std::nullopt);
        a.tool = c.tool;
        a.run_mode = c.run;
        a.draw_shape = c.shape;
        a.terrain_tool = c.terrain;
        a.grade_view.edge = c.grade_edge ? std::optional<std::string>("e1") : std::nullopt;
        a.marked_end = c.marked ? std::optional<EdgeEnd>(EdgeEnd{"e1", End::A}) : std::nullopt;
        a.selection = Selection{.kind = c.selected, .id = {}, .index = 0};
        // The empty key is not looked up; the hint must then be an empty string.
        const std::string want = *c.key ? i18n::tr(c.key) : std::string{};
        EXPECT_EQ(tool_hint(a), want) << c.key;
    }
    // With a table on the plan, run mode says that a click on its pit turns it.
    Layout table = one;
    // A default table will do, as its presence alone changes the hint.
    table.tables.push_back(Table{});
    a.replace_layout(table, std::nullopt);
    a.run_mode = true;
    EXPECT_EQ(tool_hint(a), "Click a turnout to switch it, a turntable's pit to turn it; drive the "
                            "trains with the throttles on the left");
    // The language is shared by the whole process, so it is set back at the end for the tests that
    // follow. The check between is an EXPECT, which lets the test reach that line even when it
    // fails.
    i18n::set_language(i18n::Language::De);
    EXPECT_EQ(tool_hint(a), "Eine Weiche anklicken, um sie zu stellen, die Grube einer Drehscheibe, "
                            "um sie zu drehen; die Züge mit den Fahrreglern links fahren");
    i18n::set_language(i18n::Language::En);
}

} // namespace
} // namespace cv::gui::test
