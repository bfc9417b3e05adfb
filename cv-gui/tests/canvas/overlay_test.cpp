// The tools' overlay: its colour rules, the near gaps' marks and labels,
// the current end's pulse, and nothing at all in run mode.

#include <gtest/gtest.h>

#include "app/canvas/track/connect_tool.hpp"
#include "app/canvas/track/flex_handles.hpp"
#include "app/canvas/track/flex_tool.hpp"
#include "cv/i18n/language.hpp"
#include "paint_fixture.hpp"
#include "plan_fixtures.hpp"
#include "ui/canvas/overlay.hpp"
#include "ui/canvas/typed_ui.hpp"

namespace cv::gui::test {
namespace {

using tools::SnapHint;

TEST(OverlayColours, GapsAndSnapsByTheTolerances) {
    // A gap is good only while both values keep within the limits, which are inclusive: exactly 5
    // mm and 2° is good, 5.01 mm or 2.01° alone turns it to warn.
    const tools::OverlayColours c = tools::overlay_colours(false);
    const Limits lim; // 5 mm, 2°
    struct Gap {
        double mm, deg;
        ImU32 colour;
    };
    for (const Gap g : {Gap{5, 2, c.good}, Gap{5.01, 2, c.warn}, Gap{1, 2.01, c.warn}})
        EXPECT_EQ(tools::gap_colour(c, lim, g.mm, g.deg), g.colour) << g.mm << " " << g.deg;
    struct Snap {
        SnapHint snap;
        ImU32 colour;
    };
    // The fields run plate, engaged, distance in mm, angle in degrees and position. An engaged
    // pull outranks the numbers, so even 80 mm and 30° is good. The second plate case fails on its
    // angle, 3° over 2°, and then its 16 mm lies beyond 3 × 5 = 15 mm, which makes it bad and not
    // warn. In the last case 1 mm is well inside, but 2.5° alone costs it the good colour.
    const Snap snaps[] = {
        {{std::nullopt, true, 80, 30, {}}, c.good}, // the pull is engaged
        {{std::nullopt, false, 5, 2, {}}, c.good},
        {{"P1", false, 14, 2, {}}, c.good},         // a plate ignores the distance
        {{"P1", false, 16, 3, {}}, c.bad},          // but not for warn or bad
        {{std::nullopt, false, 15, 2, {}}, c.warn}, // exactly 3 × the tolerance
        {{std::nullopt, false, 15.01, 2, {}}, c.bad},
        {{std::nullopt, false, 1, 2.5, {}}, c.warn},
    };
    for (const Snap &s : snaps)
        EXPECT_EQ(tools::snap_colour(c, lim, s.snap), s.colour) << s.snap.gap_mm;
}

TEST(OverlayColours, ScalingRoundsEveryComponentAlphaIncluded) {
    const ImU32 accent = tools::overlay_colours(false).accent;
    struct Case {
        float f;
        unsigned alpha;
    };
    // Alpha is the top byte of an ImU32, so the shift leaves it alone. From an opaque 255, a
    // factor of 0.5 gives 127.5 and must round up to 128, and 0.7 gives 178.5 and must become 179;
    // cutting the fraction off would fail both.
    for (const Case c :
         {Case{0.6f, 153}, {0.5f, 128}, {0.7f, 179}, {0.28f, 71}, {0.8f, 204}, {0.08f, 20}})
        EXPECT_EQ(tools::scaled(accent, c.f) >> IM_COL32_A_SHIFT, c.alpha) << c.f;
    // The accent's red is 37 and its green 99: halved they are 18.5 and 49.5, rounded to 19 and
    // 50. Doubled they are 74 and 198, while blue and alpha would pass 255 and stop there instead
    // of running over into the next byte.
    EXPECT_EQ(tools::scaled(accent, 0.5f), IM_COL32(19, 50, 118, 128));
    EXPECT_EQ(tools::scaled(accent, 2.0f), IM_COL32(74, 198, 255, 255)); // clamped
}

class Overlay : public PaintTest {
  protected:
    // Paints the whole overlay for the fixture's app at the given zoom and returns the counts by
    // layer and colour. Tests change the app first and then call this, once for each state they
    // compare.
    ui::PaintCounts overlay(float zoom, tools::OverlayClock clock = {}) {
        return paint(zoom, {-50, -50}, [&](ui::Painter &p) {
            tools::draw_overlay(*app, p, std::nullopt, std::nullopt, clock);
        });
    }
};

TEST_F(Overlay, NearGapsAreRingedAndLabelledWithADashOnlyWhenApart) {
    App &a = open(chain(2, 1.5));
    // The expected label has decimal commas, so this also pins that the overlay's numbers follow
    // the chosen language.
    i18n::set_language(i18n::Language::De);
    const ui::PaintCounts near = overlay(1), far = overlay(4);
    EXPECT_EQ(near.texts_of("overlay-gaps"), std::vector<std::string>{"1,5 mm, 0,0°"});
    const ImU32 good = tools::overlay_colours(false).good;
    // The gap of 1.5 mm and 0° is within the limits, so its marks use the good colour. Zoomed in
    // four times, its two ends stand far enough apart on screen for one more shape, the dash
    // between them.
    EXPECT_EQ(far.of("overlay-gaps", good).shapes, near.of("overlay-gaps", good).shapes + 1);
    (void)a;
}

TEST_F(Overlay, ThePulsingEndAsksForFramesAndTheRestingOneNone) {
    App &a = open(chain(1));
    a.marked_end = EdgeEnd{"e1", End::B};
    // Requests logged while the layout was opened would spoil the exact comparison below, so the
    // log has to be emptied before painting.
    platform.repaints.clear();
    const ui::PaintCounts pulsing = overlay(1, {.dark = false, .time = 0.3, .pulse = true});
    EXPECT_GT(pulsing.total("overlay-ends").shapes, 0u);
    // One paint asks for exactly one further frame, 50 ms later; a pulse that asked twice would
    // fail as well as one that never asked.
    EXPECT_EQ(platform.repaints,
              std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(50)});
    platform.repaints.clear();
    // Only the pulse flag differs from the first paint. The mark is still drawn with as many
    // shapes, but a resting window must not be kept awake by repaint requests.
    const ui::PaintCounts resting = overlay(1, {.dark = false, .time = 0.3, .pulse = false});
    EXPECT_EQ(resting.total("overlay-ends").shapes, pulsing.total("overlay-ends").shapes);
    EXPECT_TRUE(platform.repaints.empty());
    EXPECT_FLOAT_EQ(tools::end_ring_radius(false, 0.3), 12);
    EXPECT_FLOAT_EQ(tools::end_ring_radius(true, 0), 10);
    // At rest the radius is 12. The pulse starts from 10 and reaches 13 at π/8, as 10 + 3·sin(4t)
    // does.
    EXPECT_NEAR(tools::end_ring_radius(true, std::numbers::pi / 8), 13, 1e-5);
}

// The current end pulses while the window has the focus, for 10 s after
// the end became another or the user's hand last moved; one step a frame.
TEST(EndPulse, PulsesForTenSecondsAfterTheEndOrTheHandMovedWhileFocused) {
    // Both are ends of the same edge, so the later step from a to b shows that a change of side
    // alone counts as another end.
    const EdgeEnd a{"e1", End::A}, b{"e1", End::B};
    struct Step {
        double time;
        std::optional<EdgeEnd> end;
        bool hand, focused, pulses;
        const char *what;
    };
    // The order matters, as each step builds on the ones before. Marking a at 1 lasts until just
    // before 11; the hand at 41 lasts until just before 51; marking b at 60 until just before 70.
    // Losing the focus hides the pulse without stopping the clock: at 46 it is back, 5 s after the
    // hand. Regaining the focus does not start a new span, so at 70 nothing pulses.
    const Step steps[] = {
        {0, std::nullopt, true, true, false, "no end marked"},
        {1, a, false, true, true, "an end marked"},
        {10.9, a, false, true, true, "within 10 s of it"},
        {11, a, false, true, false, "10 s after it was marked"},
        {40, a, false, true, false, "nobody at the window"},
        {41, a, true, true, true, "the hand moved"},
        {45, a, false, false, false, "the focus gone"},
        {46, a, false, true, true, "the focus back within 10 s of the hand"},
        {51, a, false, true, false, "10 s after the hand"},
        {60, b, false, true, true, "another end marked (a client's edit)"},
        {61, b, false, false, false, "the same end, the focus gone"},
        {70, b, false, true, false, "10 s after that end"},
        {71, std::nullopt, true, true, false, "the end gone"},
    };
    // One object lives through the whole table, since it has to remember the last end and the time
    // of the last change.
    tools::EndPulse pulse;
    for (const Step &s : steps)
        EXPECT_EQ(pulse.pulses(s.end, s.hand, s.focused, s.time), s.pulses) << s.what;
}

TEST_F(Overlay, ABandDragShowsItsFrameAndRunModeShowsNothing) {
    App &a = open(chain(2, 1.5));
    a.marked_end = EdgeEnd{"e1", End::A};
    connect_tool_state::first(a).end = EdgeEnd{"e2", End::B};
    // The gap, the marked end, the preview and this band give the overlay something to paint in
    // several layers, so the zeros in run mode are not due to an empty scene.
    a.drag.state = Drag::Band{{0, 0}, {80, 40}};
    a.connect = ConnectSetup{};
    a.connect->preview = {{{0, 0}, {50, 20}}};
    const ImU32 band = tools::scaled(tools::overlay_colours(false).accent, 0.08f);
    const ImU32 connect = tools::scaled(tools::overlay_colours(false).accent, 0.6f);
    // Before run mode is set, the band's fill and the connect preview are shown to be painted, one
    // shape each, from this very state.
    const ui::PaintCounts shown = overlay(1);
    EXPECT_EQ(shown.of("overlay-drag", band).shapes, 1u);
    EXPECT_EQ(shown.of("overlay-previews", connect).shapes, 1u);
    a.set_run_mode(true);
    // Dropping the requests made so far lets the last check speak for the run mode paint alone.
    platform.repaints.clear();
    const ui::PaintCounts counts = overlay(1);
    for (const char *layer : {"overlay-gaps", "overlay-ends", "overlay-previews", "overlay-drag"})
        EXPECT_EQ(counts.total(layer).shapes, 0u) << layer;
    EXPECT_TRUE(platform.repaints.empty());
}

TEST_F(Overlay, SnapGuidesAndBandPaintTheirLabels) {
    open(Layout{});
    const tools::OverlayColours c = tools::overlay_colours(false);
    const ui::PaintCounts counts = paint(1, {0, 0}, [&](ui::Painter &p) {
        p.set_layer("drag");
        // 7.26 mm is over the 5 mm tolerance but under three times it, hence the warn colour
        // looked for below, and the label rounds it to 7.3.
        tools::paint_move_snap(p, c, Limits{}, SnapHint{std::nullopt, false, 7.26, 1, {10, 10}});
        tools::Guides g;
        g.marks.push_back({{0, 0}, {0, 0}, 45, true}); // zero length: no normal, still drawn
        g.line.push_back({Vec2{0, 0}, Vec2{100, 0}});
        tools::paint_guides(p, c, g);
        // The second corner lies up and to the left of the first, so the band has to be filled
        // whichever way it is dragged.
        tools::paint_band(p, c, {50, 50}, {10, 20});
    });
    // The list is exact: the snap and the guide's mark bring a text each, the plain guide line and
    // the band none.
    EXPECT_EQ(counts.texts_of("drag"), (std::vector<std::string>{"7.3 mm, 1.0°", "45.0 mm"}));
    EXPECT_GT(counts.of("drag", c.warn).shapes, 0u);
    EXPECT_GT(counts.of("drag", tools::scaled(c.accent, 0.08f)).shapes, 0u);
}

TEST_F(Overlay, AddPinHandlesGoWhileAHandleIsDraggedAndTheLiveShapeShows) {
    App &a = open(facing_ends());
    a.tool = Tool::Flex;
    flex_tool::click(a, {102, 3});
    flex_tool::click(a, {598, -2});
    // The dragged handle below dereferences this optional, so the test must stop here if the two
    // clicks made no flex.
    ASSERT_TRUE(tools::selected_flex(a)) << a.status;
    const tools::OverlayColours c = tools::overlay_colours(false);
    const ImU32 live = tools::scaled(c.accent, 0.7f);
    const ui::PaintCounts still = overlay(1);
    // The label ground colour stands for the add-pin handles here and the faded accent for the
    // live shape, so the two counts trade places once a handle is dragged.
    EXPECT_GT(still.of("overlay-flex", c.label_ground).shapes, 0u);
    EXPECT_EQ(still.of("overlay-flex", live).shapes, 0u);
    a.drag.state = Drag::Handle{*tools::selected_flex(a), flex_handle::kStartTangent, 0, std::nullopt};
    const ui::PaintCounts dragged = overlay(1);
    EXPECT_EQ(dragged.of("overlay-flex", c.label_ground).shapes, 0u);
    EXPECT_EQ(dragged.of("overlay-flex", live).shapes, 1u);
    a.drag = Drag{};
    // PaintCount compares shapes and vertices, so the handles must come back just as they were
    // before the drag.
    EXPECT_EQ(overlay(1).of("overlay-flex", c.label_ground),
              still.of("overlay-flex", c.label_ground));
}

} // namespace
} // namespace cv::gui::test

namespace cv::gui::test {
namespace {

class TypedPrompt : public PaintTest {};

TEST_F(TypedPrompt, ShowsBesideThePointerOnlyWithAKindAValueAndThePointerInside) {
    App &a = open(chain(1));
    // The selected edge is what makes the typed 15 a turn; without a selection the value has no
    // kind.
    a.selected_edges = {"e1"};
    a.typed_value = "15";
    const ImU32 fill = ui::rgba(96, 150, 250); // the painting context's theme is dark
    // Sets the pointer anew on each call and leaves the rest of the app alone, so successive calls
    // differ only in what the test changes.
    const auto prompt = [&](std::optional<Vec2> pointer) {
        a.pointer = pointer;
        return paint(1, {0, 0}, [&](ui::Painter &p) {
            p.set_layer("typed");
            ui::draw_typed_prompt(a, p, kCanvas);
        });
    };
    const ui::PaintCounts shown = prompt(Vec2{100, 100});
    EXPECT_EQ(shown.texts_of("typed"), std::vector<std::string>{"Turn 15° · Enter"});
    EXPECT_EQ(shown.of("typed", fill).shapes, 1u);
    EXPECT_EQ(prompt(Vec2{1300, 100}).total("typed").shapes, 0u); // off the canvas
    // The value and a pointer inside the canvas stay as in the first case, so only the missing
    // kind can hide the prompt.
    a.selected_edges.clear();                                     // no kind
    EXPECT_EQ(prompt(Vec2{100, 100}).total("typed").shapes, 0u);
}

} // namespace
} // namespace cv::gui::test
