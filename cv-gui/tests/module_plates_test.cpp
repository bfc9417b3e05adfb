// Module end plates on the plan: plates of modules with boards, joints
// named alone, the track points of every profiled plate, the labels the
// view option hides, and a highlight that lasts the frame it was set for.

#include <gtest/gtest.h>

#include "cv/edit/plate_profiles.hpp"
#include "paint_fixture.hpp"
#include "ui/core/context.hpp"
#include "ui/modules/module_plates_ui.hpp"

namespace cv::gui::test {
namespace {

constexpr ImU32 kPlate = ui::rgba(200, 120, 20);
constexpr ImU32 kHighlight = ui::rgba(38, 100, 235, 128);

EndPlate plate(std::string name, Vec2 a, Vec2 b, std::string profile = {}, bool joint = false) {
    return EndPlate{std::move(name), a, b, std::move(profile), joint, std::nullopt};
}

Board plated_board(std::string module, Vec2 a, Vec2 b) {
    Board x;
    x.module = std::move(module);
    x.outline = {a, {b.x, a.y}, b, {a.x, b.y}};
    return x;
}

// "m" (standard H0-B96) with plate A and joint J1 on its two boards; "lone"
// without boards but with an H0-2B00 plate; "plain" with a plate of no profile.
Layout plated() {
    Layout l;
    Module m;
    m.id = "m";
    m.standard = "H0-B96";
    m.plates = {plate("A", {0, 0}, {0, 500}), plate("J1", {1000, 0}, {1000, 500}, {}, true)};
    Module lone;
    lone.id = "lone";
    lone.plates = {plate("B", {3000, 0}, {3000, 546}, "H0-2B00")};
    Module plain;
    plain.id = "plain";
    plain.plates = {plate("C", {4000, 0}, {4000, 500})};
    l.modules = {m, lone, plain};
    l.boards = {plated_board("m", {0, 0}, {1000, 500}), plated_board("m", {1000, 0}, {2000, 500}),
                plated_board("plain", {4000, 0}, {5000, 500})};
    return l;
}

class ModulePlates : public PaintTest {};

TEST_F(ModulePlates, PlatesOfModulesWithBoardsAndTrackPointsOfAll) {
    App &a = open(plated());
    const std::size_t tracks = edit::modules::profile_by_name("H0-B96")->tracks.size();
    ui::PaintCounts counts =
        paint(0.2f, {0, 0}, [&](ui::Painter &p) { canvas::draw_module_plates(a, p, kCanvas); });
    EXPECT_EQ(counts.texts_of("module-plates"),
              (std::vector<std::string>{"A \u00b7 H0-B96", "J1", "C"}));
    // Plates A and C; a ring and a tick per track point, lone's two included.
    EXPECT_EQ(counts.of("module-plates", kPlate).shapes, 2 + 2 * (tracks + 2));
    EXPECT_GT(counts.of("module-plates", ui::rgba(200, 120, 20, 179)).shapes, 0u)
        << "the dashed joint";

    a.show_plate_labels = false;
    counts =
        paint(0.2f, {0, 0}, [&](ui::Painter &p) { canvas::draw_module_plates(a, p, kCanvas); });
    EXPECT_TRUE(counts.texts_of("module-plates").empty());
}

TEST_F(ModulePlates, AHighlightLastsOneFrame) {
    App &a = open(plated());
    const ui::PaintCounts counts = paint(0.2f, {0, 0}, [&](ui::Painter &p) {
        ui::context().dark = false;
        canvas::set_highlighted_plate({"m", "A"});
        canvas::draw_module_plates(a, p, kCanvas); // the frame it was set for
        canvas::draw_module_plates(a, p, kCanvas); // the next, not set again
    });
    EXPECT_EQ(counts.of("module-plates", kHighlight).shapes, 1u);
}

} // namespace
} // namespace cv::gui::test
