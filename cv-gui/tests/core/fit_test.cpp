// Every widget of the editor's panels and windows lies where the user can
// reach it: inside its window, or in a part the window scrolls to. Each
// case opens a panel or window as the user would find it and looks at the
// probe at the editor's default size, at 1024 × 700 and at 800 × 600, in
// English and German. Every window the menus open is opened from its item.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/cars/car_pages.hpp"
#include "app/core/menus.hpp"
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

// Scrolls the field's window with the wheel, over a widget of it shown in
// the window's upper half, until the field is on the screen.
void scroll_to(Driver &d, std::string_view key) {
    const float bottom = ImGui::GetIO().DisplaySize.y;
    for (int i = 0; i < 20 && d.widget(key).y + d.widget(key).h > bottom - 40; ++i) {
        const std::string window = d.widget(key).window;
        std::string over;
        for (const ui::ProbeEntry &e : d.probe().entries)
            if (over.empty() && e.window == window && e.y > 0 && e.y < bottom / 2)
                over = e.key;
        if (over.empty())
            return;
        d.wheel(over, -3);
    }
}

// Types over the field under `key` and leaves it with Enter.
void enter(Driver &d, std::string_view key, std::string_view text) {
    scroll_to(d, key);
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
         [](App &ed, Driver &d) {
             ed.car_selection = CarSelection{CarSelection::Kind::IrModule, "ir1", 0};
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
         [](App &ed, Driver &) {
             cars::place_car(ed, *tracklib::CarCatalogue::global().road_vehicle("8018"), "g", 150,
                             Dir::AtoB);
             ed.car_selection = CarSelection{CarSelection::Kind::Truck, "truck1", 0};
         }},
        {"module with a standard",
         [](App &ed, Driver &) { ed.selection = Selection{Selection::Kind::Board, {}, 0, 0}; }, module_plan},
        {"cable car",
         [](App &ed, Driver &) { ed.selection = Selection{Selection::Kind::CableCar, "cable1", 0, 0}; },
         [] {
             Layout l = guide_plan();
             CableCar c;
             c.id = "cable1";
             c.stations[0].pos = {0, 0};
             c.stations[1].pos = {800, 300};
             l.cable_cars.push_back(c);
             return l;
         }},
        {"settings", [](App &ed, Driver &) { ed.settings_open = true; }},
        {"design rules", [](App &ed, Driver &) { ed.rules_open = true; }, module_plan},
        {"parts list", [](App &ed, Driver &) { ed.parts_open = true; }, module_plan},
        {"inventories", [](App &ed, Driver &) { inventories::open_inventories(ed); }},
        {"print", [](App &ed, Driver &) { open_print(ed, false); }, module_plan},
        {"substructure", [](App &ed, Driver &) { ed.substructure_open = true; }, module_plan},
        {"own models", [](App &ed, Driver &) { ed.own_models_open = true; }},
    };
    return all;
}

struct FitView {
    ImVec2 size;
    i18n::Language lang;
};
const FitView kViews[] = {{{1500, 950}, i18n::Language::En}, {{1024, 700}, i18n::Language::En},
                           {{800, 600}, i18n::Language::En},  {{1500, 950}, i18n::Language::De},
                           {{1024, 700}, i18n::Language::De}, {{800, 600}, i18n::Language::De}};

std::string where(std::string_view name, const FitView &v) {
    return fmt::format("{} at {}x{} ({})", name, v.size.x, v.size.y,
                       v.lang == i18n::Language::De ? "de" : "en");
}

void expect_all_inside(const Driver &d, const std::string &where) {
    for (const ui::ProbeEntry &e : d.probe().entries)
        EXPECT_TRUE(e.overflow.empty())
            << where << ": " << e.key << " \"" << e.value << "\" runs out " << e.overflow << " of "
            << e.window << " at " << e.x << "," << e.y << " " << e.w << "x" << e.h;
}

// The items of the menus that open a window, with the window's stable id.
const std::vector<std::pair<std::string, std::string>> &menu_windows() {
    static const std::vector<std::pair<std::string, std::string>> all{
        {"menu-properties", "props-title"},   {"menu-print", "print-title"},
        {"menu-print-1to1", "print-title"},   {"menu-settings", "menu-settings"},
        {"menu-photos", "photos-title"},      {"menu-own-models", "own-title"},
        {"menu-rules", "rules-title"},        {"menu-substructure", "sub-title"},
        {"menu-parts", "menu-parts"},         {"menu-inventories", "inv-title"},
        {"menu-new-module", "wiz-module-title"}, {"menu-clear-terrain", "ask-clear-terrain"},
        {"act-shortcuts", "act-shortcuts"},
    };
    return all;
}

// The menu keys that lead to `item`: its menu, any submenus, the item.
std::vector<std::string> menu_path(const App &ed, std::string_view item) {
    std::function<bool(const std::vector<MenuEntry> &, std::vector<std::string> &)> find =
        [&](const std::vector<MenuEntry> &entries, std::vector<std::string> &path) {
            for (const MenuEntry &e : entries) {
                path.push_back(e.key);
                if (e.key == item || find(e.entries, path))
                    return true;
                path.pop_back();
            }
            return false;
        };
    for (const Menu &m : main_menu(ed)) {
        std::vector<std::string> path{m.key};
        if (find(m.entries, path))
            return path;
    }
    return {};
}

class Fit : public PlanAppTest {};

TEST_F(Fit, EveryWidgetIsInsideItsWindowOrScrolledTo) {
    for (const Case &c : cases())
        for (const FitView &v : kViews) {
            i18n::set_language(v.lang);
            App &a = with(c.plan());
            Driver d(a, v.size);
            d.frame();
            c.open(a, d);
            d.frames(4);
            expect_all_inside(d, where(c.name, v));
        }
    i18n::set_language(i18n::Language::En);
}

// Each window as its menu item opens it, over a plan with a selection (the
// selection bar full of buttons) and terrain.
TEST_F(Fit, EveryWindowTheMenusOpenFits) {
    for (const auto &[item, window] : menu_windows())
        for (const FitView &v : kViews) {
            i18n::set_language(v.lang);
            Layout l = module_plan();
            l.terrain = Terrain{};
            App &a = with(std::move(l));
            a.selected_edges = {"e1"};
            Driver d(a, v.size);
            d.frames(2);
            const std::vector<std::string> path = menu_path(a, item);
            ASSERT_FALSE(path.empty()) << item << " is in no menu";
            d.click(path.front());
            d.frame();
            for (std::size_t i = 1; i < path.size(); ++i) {
                d.click_menu_item(path[i]);
                d.frame();
            }
            d.frames(4);
            ASSERT_TRUE(d.window_shown(window)) << where(item, v);
            expect_all_inside(d, where(item, v));
        }
    i18n::set_language(i18n::Language::En);
}

} // namespace
} // namespace cv::gui::test::fit_checks
