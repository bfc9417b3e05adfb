// Access hatches: hits, dashes, resizing and the selected hatch's view.

#include <gtest/gtest.h>

#include "app/plan_objects/hatches.hpp"
#include "app_fixture.hpp"
#include "harness/driver.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {
namespace {

Hatch square(std::string id, double x, double y, double w, double h) {
    return Hatch{.id = std::move(id), .name = "", .outline = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}};
}

TEST(HatchShapes, DashesAndResizing) {
    using Pieces = std::vector<std::pair<double, double>>;
    EXPECT_EQ(hatches::dashes(4), (Pieces{{0, 1}}));
    EXPECT_EQ(hatches::dashes(0), (Pieces{{0, 1}}));
    EXPECT_EQ(hatches::dashes(30), (Pieces{{0, 0.2}, {0.4, 0.6}, {0.8, 1}}));
    // 400 × 300 from (100, 50) made 800 wide: x stretches from 100, y stays.
    const auto out = hatches::resized(square("h", 100, 50, 400, 300).outline, 800, 300);
    EXPECT_EQ(out, (std::vector<Vec2>{{100, 50}, {900, 50}, {900, 350}, {100, 350}}));
    const Hatch m = hatches::moved(square("h", 0, 0, 10, 10), 5, -2);
    EXPECT_EQ(m.outline.front(), (Vec2{5, -2}));
}

class HatchView : public AppTest {
  protected:
    Driver &open(Layout l) {
        start({"--no-start"});
        app->replace_layout(std::move(l), std::nullopt);
        driver = std::make_unique<Driver>(*app, ImVec2{1500, 1000});
        driver->frames(2);
        return *driver;
    }
    std::unique_ptr<Driver> driver;
};

TEST_F(HatchView, HitsTheLaterOneAndEditsTheSelected) {
    Layout l = chain(1);
    l.hatches = {square("h1", 0, 0, 400, 300), square("h2", 200, 100, 400, 300)};
    l.hatches.push_back(Hatch{.id = "flat", .name = "", .outline = {{0, 0}, {1000, 1000}}});
    Driver &d = open(l);
    EXPECT_EQ(hatches::hatch_at(*app, 300, 200), "h2");
    EXPECT_EQ(hatches::hatch_at(*app, 100, 50), "h1");
    EXPECT_EQ(hatches::hatch_at(*app, 500, 500), std::nullopt); // only the flat one's line

    // A click inside h1 only, away from the track, selects it; the
    // inspector shows its own section.
    app->view = View{.pan = {-100, -100}, .zoom = 1};
    d.click_plan({100, 200});
    d.frames(1);
    EXPECT_EQ(app->selection, (Selection{.kind = Selection::Kind::Hatch, .id = "h1"}));
    EXPECT_FALSE(d.shown("insp-nothing"));
    EXPECT_EQ(d.widget("hatch-title").value, "Access hatch");
    EXPECT_EQ(d.widget("hatch-reach").value, "A hand reaches 650 mm in from its edge.");
    EXPECT_EQ(d.widget("hatch-width").value, "400 mm");
    // A drag of the width is one step however many frames it changes.
    d.drag("hatch-width", {60, 0});
    d.frames(1);
    const Hatch &h = app->layout().hatches.front();
    EXPECT_EQ(app->session.undo_steps(), 1u);
    const hatches::Box box = hatches::bounds(h.outline);
    EXPECT_GT(box.width, 400);
    EXPECT_DOUBLE_EQ(box.height, 300);
    EXPECT_EQ(box.min, (Vec2{0, 0}));

    d.click("hatch-remove");
    d.frames(1);
    EXPECT_EQ(app->layout().hatches.size(), 2u);
    EXPECT_EQ(app->selection.kind, Selection::Kind::None);
}

} // namespace
} // namespace cv::gui::test
