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

// Two modules stacked, meeting at y = 500 (100 points down at zoom 0.2):
// each caption keeps to one side of the line, clear of the other.
TEST_F(ModulePlates, CaptionsWhereTwoModulesMeetKeepApart) {
    Layout l;
    Module top, bottom;
    top.id = "top";
    top.standard = "H0-B96";
    top.plates = {plate("B", {0, 500}, {1000, 500}, "H0-B96")};
    bottom.id = "bottom";
    bottom.standard = "H0-B96";
    bottom.plates = {plate("A", {0, 500}, {1000, 500}, "H0-B96")};
    l.modules = {top, bottom};
    l.boards = {plated_board("top", {0, 0}, {1000, 500}),
                plated_board("bottom", {0, 500}, {1000, 1000})};
    App &a = open(std::move(l));
    const ui::PaintCounts counts =
        paint(0.2f, {0, 0}, [&](ui::Painter &p) { canvas::draw_module_plates(a, p, kCanvas); });
    ASSERT_EQ(counts.texts.size(), 2u);
    ASSERT_EQ(counts.text_boxes.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto &b = counts.text_boxes[i];
        EXPECT_TRUE(b.max.y <= 100 || b.min.y >= 100)
            << counts.texts[i].second << " crosses the line: " << b.min.y << " to " << b.max.y;
    }
    const auto &p = counts.text_boxes[0], &q = counts.text_boxes[1];
    EXPECT_FALSE(p.min.x < q.max.x && q.min.x < p.max.x && p.min.y < q.max.y && q.min.y < p.max.y);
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
