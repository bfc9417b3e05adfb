// The height axis of the grade profile and the terrain strips: its labels
// stand apart, are round, reach both ends of the plot, and the profile of a
// tall and of a flat run labels the heights the run has.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/driver.hpp"
#include "harness/paint_frame.hpp"
#include "plan_app.hpp"
#include "ui/canvas/painter.hpp"
#include "ui/terrain/height_axis.hpp"

namespace cv::gui::test {
namespace {

// Checks the height labels by reading back what drawing them logged in a probe. The axis is first
// drawn alone on a bare paint frame over many ranges and plot heights, then through the grade
// tool's panel for whole runs. `axis_labels` turns the probe entries into `Label` values, lowest
// first, on which the checks for step, order and overlap rely.
struct Label {
    std::string text;
    double mm = 0;
    float top = 0, bottom = 0; // screen points
};

// The labels of `key` in the probe, lowest first as logged.
std::vector<Label> axis_labels(const ui::Probe &probe, const std::string &key) {
    std::vector<Label> out;
    // Labels are logged under the key with a running number from 0, so the first number not found
    // ends the list.
    for (int k = 0;; ++k) {
        const ui::ProbeEntry *e = probe.find(key + ":" + std::to_string(k));
        if (!e)
            return out;
        // The height is parsed from the text drawn, so the checks see what a user reads, rounding
        // included. std::stod throws if a label does not start with a number.
        out.push_back(Label{e->value, std::stod(e->value), e->y, e->y + e->h});
    }
}

// Whether `step` is 1, 2 or 5 times a power of ten.
bool one_two_five(double step) {
    // Written as a negation so that NaN is turned away as well.
    if (!(step > 0))
        return false;
    // The small addend keeps a logarithm that comes out just under a whole number from falling
    // into the decade below: 1000 would then give 100 and a factor of 10, which is refused. For a
    // step of 200 the decade is 100 and the factor 2.
    const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double m = step / decade;
    return std::abs(m - 1) < 1e-9 || std::abs(m - 2) < 1e-9 || std::abs(m - 5) < 1e-9;
}

TEST(HeightAxis, LabelsStandApartAreRoundAndReachBothEnds) {
    struct Case {
        const char *what;
        double low, high; // mm
        float height;     // points of plot
    } cases[] = {
        {"a helix's two metres on a low strip", -300, 2300, 120},
        {"the same on a tall plot", -300, 2300, 600},
        {"a plot only a little taller than two labels", -50, 550, 34},
        {"a small climb", -15, 55, 200},
        {"heights below the board", -830, -170, 150},
        {"an odd range", -37.5, 1234.5, 250},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PaintFrame frame;
        ui::Probe probe;
        // Drawing logs into whatever probe the shared context points to, so it must be set before
        // `labels` runs. It is cleared again below because `probe` is local to this pass of the
        // loop and the pointer would dangle.
        ui::context().probe = &probe;
        ui::Painter painter(frame.list(), view::Mapping{}, nullptr);
        const terrain_axis::Axis axis{.low_mm = c.low,
                                      .high_mm = c.high,
                                      .top = 20,
                                      .bottom = 20 + c.height,
                                      .grid_left = 40,
                                      .grid_right = 400,
                                      .label_x = 2,
                                      .probe_key = "axis"};
        terrain_axis::labels(painter, axis);
        ui::context().probe = nullptr;
        const std::vector<Label> labels = axis_labels(probe, "axis");
        // Fatal, because the step is taken from the first two labels.
        ASSERT_GE(labels.size(), 2u);
        const double step = labels[1].mm - labels[0].mm;
        EXPECT_TRUE(one_two_five(step)) << step;
        EXPECT_GE(step, 10.0) << "never finer than a centimetre";
        for (std::size_t k = 0; k < labels.size(); ++k) {
            const Label &l = labels[k];
            // std::remainder measures to the nearest multiple from either side. A value a hair
            // under 300 with step 100 gives nearly 0, where std::fmod would give nearly 100.
            EXPECT_NEAR(std::remainder(l.mm, step), 0, 1e-6) << l.mm << " is no multiple of " << step;
            EXPECT_GE(l.mm, c.low);
            EXPECT_LE(l.mm, c.high);
            // This catches a zero written as "-0": it parses to negative zero, which still counts
            // as at least 0.
            if (l.mm >= 0) {
                EXPECT_NE(l.text.front(), '-') << l.text;
            }
            // Screen y grows downwards, so the bottom of the higher label must have a y no greater
            // than the top of the one beneath it.
            if (k > 0) {
                EXPECT_NEAR(l.mm - labels[k - 1].mm, step, 1e-6);
                // Higher is further up, and never on the label below it.
                EXPECT_LE(l.bottom, labels[k - 1].top) << l.mm << " overlaps " << labels[k - 1].mm;
            }
        }
        // A gap of a full step at either end would have had room for another label. With low at
        // -300 and a step of 200, the first multiple is -200, a gap of 100.
        EXPECT_LT(labels.front().mm - c.low, step) << "the bottom is labelled";
        EXPECT_LT(c.high - labels.back().mm, step) << "the top is labelled";
    }
}

TEST(HeightAxis, APlotWithoutARangeOrRoomHasNoLabels) {
    struct Case {
        const char *what;
        double low, high;
        float top, bottom;
    } cases[] = {
        {"no range", 40, 40, 20, 200},
        {"a range upside down", 50, 40, 20, 200},
        {"no room", 0, 100, 200, 200},
        {"a height that is no number", 0, std::nan(""), 20, 200},
    };
    // The NaN case matters because every ordered comparison with NaN is false, so a plain test for
    // high at or below low would let it through.
    for (const Case &c : cases) {
        PaintFrame frame;
        ui::Probe probe;
        ui::context().probe = &probe;
        ui::Painter painter(frame.list(), view::Mapping{}, nullptr);
        const terrain_axis::Axis axis{
            .low_mm = c.low, .high_mm = c.high, .top = c.top, .bottom = c.bottom, .probe_key = "axis"};
        terrain_axis::grid(painter, axis);
        terrain_axis::labels(painter, axis);
        ui::context().probe = nullptr;
        // The whole probe must be empty, not just the keys of the axis.
        EXPECT_TRUE(probe.entries.empty()) << c.what;
    }
}

// The grade profile of a run, through the grade tool's panel.
class ProfileAxis : public PlanAppTest {
  protected:
    std::vector<Label> shown(Layout l) {
        App &a = with(std::move(l));
        a.tool = Tool::Grade;
        // The run shown is picked by edge and starting node, so the layout must contain e1 and n0.
        a.grade_view.edge = "e1";
        a.grade_view.from = "n0";
        Driver d(a);
        d.frames(2);
        // Tells a plot that was not drawn apart from one drawn without labels, as both give an
        // empty list.
        EXPECT_TRUE(d.shown("profile-plot"));
        return axis_labels(d.probe(), "profile-axis");
    }
    static bool labelled(const std::vector<Label> &labels, double mm) {
        for (const Label &l : labels)
            if (std::abs(l.mm - mm) < 1e-6)
                return true;
        return false;
    }
};

// Gives node n0 the first height, n1 the second and so on, by the number in the node's id. `z`
// must not be empty: its size is unsigned, so taking 1 from 0 would wrap to a huge chain length.
Layout with_heights(std::vector<double> z) {
    Layout l = chain(z.size() - 1);
    for (Node &n : l.nodes)
        n.pos.z = z[std::stoul(n.id.substr(1))];
    for (Edge &e : l.edges) {
        // Edges hold end heights of their own, which are set here to agree with their nodes.
        e.height_a = node_by_id(l, e.a)->pos.z;
        e.height_b = node_by_id(l, e.b)->pos.z;
    }
    return l;
}

TEST_F(ProfileAxis, ATallRunIsLabelledAtItsFootAndItsTop) {
    const std::vector<Label> labels = shown(with_heights({0, 350, 700, 1000}));
    ASSERT_GE(labels.size(), 3u);
    EXPECT_TRUE(labelled(labels, 0));
    // 0 and 1000 are the exact ends of the run, so a label merely close to the top is not enough.
    EXPECT_TRUE(labelled(labels, 1000));
    for (std::size_t k = 1; k < labels.size(); ++k)
        EXPECT_LE(labels[k].bottom, labels[k - 1].top) << labels[k].mm;
}

TEST_F(ProfileAxis, AFlatRunIsLabelledAtItsHeight) {
    const std::vector<Label> labels = shown(with_heights({40, 40, 40}));
    // An axis from 40 to 40 has no labels, as the test of empty ranges shows, so the profile has
    // to hand over a wider range around a flat run.
    ASSERT_GE(labels.size(), 2u);
    EXPECT_TRUE(labelled(labels, 40));
}

} // namespace
} // namespace cv::gui::test
