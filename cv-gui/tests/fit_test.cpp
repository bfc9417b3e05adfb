// Every widget of the editor's panels and windows lies where the user can
// reach it: inside its window, or in a part the window scrolls to. Each
// case opens a panel or window as the user would find it and looks at the
// probe at the editor's default size and at 1024 × 700, in English and
// German.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/cars/car_pages.hpp"
#include "cv/i18n/language.hpp"
#include "cv/tracklib/cars.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test::fit_checks {
namespace {

// One board 1000 × 500 mm of module "m1" on the H0-B96 standard, its four
// sides as plates, a track leaving it on the left.
Layout module_plan() {
    Layout l;
    Board b;
    b.outline = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
    b.module = "m1";
    l.boards.push_back(b);
    Module m;
    m.id = "m1";
    m.name = "Bahnhof Nord";
    m.standard = "H0-B96";
    m.rail_height_mm = 1300;
    const Vec2 corners[] = {{0, 0}, {1000, 0}, {1000, 500}, {0, 500}};
    for (std::size_t i = 0; i < 4; ++i) {
        EndPlate p;
        p.name = std::string(1, char('A' + i));
        p.a = corners[i];
        p.b = corners[(i + 1) % 4];
        p.profile = "H0-B96";
        m.plates.push_back(p);
    }
    l.modules.push_back(m);
    add_straight(l, "e1", {-100, 250}, {500, 250});
    return l;
}

IrModule ir_module(const char *type) {
    const tracklib::IrModuleType &t = *tracklib::CarCatalogue::global().ir_module_type(type);
    return ir_module_from_type(t.for_layout(), "ir1", 5, "g", 100, 12, Dir::BtoA);
}

// Types over the field under `key` and leaves it with Enter.
void enter(Driver &d, std::string_view key, std::string_view text) {
    d.click(key);
    d.frame();
    d.type(text);
    d.key(Key::Enter);
    d.frames(2);
}

struct Case {
    const char *name;
    // Opens the panel or window on a started app; the driver has drawn a
    // frame before and draws frames after.
    std::function<void(App &, Driver &)> open;
    std::function<Layout()> plan = guide_plan;
};

const std::vector<Case> &cases() {
    static const std::vector<Case> all{
        {"ir module with a mistyped command",
         [](App &a, Driver &d) {
             a.car_selection = CarSelection{CarSelection::Kind::IrModule, "ir1", 0};
             d.frames(2);
             enter(d, "ir1-ir-playlist-0-all", "speed:x");
             EXPECT_TRUE(d.shown("ir1-ir-playlist-0-all-error"));
         },
         [] {
             Layout l = guide_plan();
             l.ir_modules.push_back(ir_module("viessmann8403"));
             return l;
         }},
        {"truck and distance control",
         [](App &a, Driver &) {
             a.place_car(*tracklib::CarCatalogue::global().road_vehicle("8018"), "g", 150, Dir::AtoB);
             a.car_selection = CarSelection{CarSelection::Kind::Truck, "truck1", 0};
         }},
        {"module with a standard",
         [](App &a, Driver &) { a.selection = Selection{Selection::Kind::Board, {}, 0, 0}; }, module_plan},
        {"cable car",
         [](App &a, Driver &) { a.selection = Selection{Selection::Kind::CableCar, "cable1", 0, 0}; },
         [] {
             Layout l = guide_plan();
             CableCar c;
             c.id = "cable1";
             c.stations[0].pos = {0, 0};
             c.stations[1].pos = {800, 300};
             l.cable_cars.push_back(c);
             return l;
         }},
        {"settings", [](App &a, Driver &) { a.settings_open = true; }},
        {"design rules", [](App &a, Driver &) { a.rules_open = true; }, module_plan},
        {"parts list", [](App &a, Driver &) { a.parts_open = true; }, module_plan},
        {"inventories", [](App &a, Driver &) { a.open_inventories(); }},
        {"print", [](App &a, Driver &) { a.open_print(false); }, module_plan},
        {"substructure", [](App &a, Driver &) { a.substructure_open = true; }, module_plan},
        {"own models", [](App &a, Driver &) { a.own_models_open = true; }},
    };
    return all;
}

class Fit : public PlanAppTest {};

TEST_F(Fit, EveryWidgetIsInsideItsWindowOrScrolledTo) {
    const struct {
        ImVec2 size;
        i18n::Language lang;
    } views[] = {{{1500, 950}, i18n::Language::En},
                 {{1024, 700}, i18n::Language::En},
                 {{1500, 950}, i18n::Language::De},
                 {{1024, 700}, i18n::Language::De}};
    for (const Case &c : cases())
        for (const auto &v : views) {
            i18n::set_language(v.lang);
            App &a = with(c.plan());
            Driver d(a, v.size);
            d.frame();
            c.open(a, d);
            d.frames(4);
            const std::string where = fmt::format("{} at {}x{} ({})", c.name, v.size.x, v.size.y,
                                                  v.lang == i18n::Language::De ? "de" : "en");
            for (const ui::ProbeEntry &e : d.probe().entries)
                EXPECT_TRUE(e.overflow.empty())
                    << where << ": " << e.key << " \"" << e.value << "\" runs out " << e.overflow << " of "
                    << e.window << " at " << e.x << "," << e.y << " " << e.w << "x" << e.h;
        }
}

} // namespace
} // namespace cv::gui::test::fit_checks
