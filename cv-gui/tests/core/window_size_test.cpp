// The frame at any window size: every panel and window of the editor drawn
// from 1500 × 950 down to a single point and back, how the side panels
// narrow and fold for the plan when the window is too small for all of
// them, and where the editor's windows open.

#include <functional>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/core/menus.hpp"
#include "harness/driver.hpp"
#include "harness/menu_entries.hpp"
#include "plan_app.hpp"
#include "ui/core/window_place.hpp"

namespace cv::gui::test {
namespace {

using AnySize = PlanAppTest;

// Down to a single point, 0 × 0 as a minimised window reports, and back.
const ImVec2 kSweep[] = {{1500, 950}, {1000, 700}, {800, 600}, {400, 300}, {300, 200},
                         {200, 150},  {120, 90},   {60, 40},   {20, 10},   {1, 1},
                         {0, 0},      {400, 1},    {1, 300},   {1500, 950}};

void sweep(Driver &d) {
    for (ImVec2 s : kSweep) {
        d.resize(s);
        d.frames(2);
    }
}

// The menu item, chosen as the menu bar chooses it.
void choose(App &ed, std::string_view key) {
    for (const Menu &m : main_menu(ed))
        if (const MenuEntry *e = find_entry(m.entries, key)) {
            ed.menu_command(e->command);
            return;
        }
    ADD_FAILURE() << "no menu item " << key;
}

// The menu items that open a window of the editor's own.
constexpr std::string_view kWindowItems[] = {
    "menu-settings",   "menu-parts",       "act-shortcuts",     "menu-print",
    "menu-rules",      "menu-properties",  "menu-substructure", "menu-photos",
    "menu-own-models", "menu-inventories", "menu-new-module",
};

// Titled windows shown in the last frame: their corners and sizes.
std::vector<ImRect> open_windows() {
    std::vector<ImRect> out;
    for (const ImGuiWindow *w : ImGui::GetCurrentContext()->Windows)
        if (w->Active && !w->IsFallbackWindow && !(w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_NoTitleBar |
                                       ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)))
            out.emplace_back(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y));
    return out;
}

TEST_F(AnySize, EveryScreenSurvivesTheSweep) {
    {
        App &a = start({});
        Driver d(a);
        sweep(d);
        choose(a, "menu-new-guided");
        sweep(d);
    }
    App &a = with(chain(3));
    a.problems_open = true;
    a.developer = true;
    Driver d(a);
    for (std::string_view item : kWindowItems) {
        choose(a, item);
        d.frames(1);
    }
    sweep(d);
    a.tool = Tool::Grade;
    a.grade_view.edge = "e1";
    sweep(d);
    a.tool = Tool::Terrain;
    sweep(d);
    a.set_run_mode(true);
    sweep(d);
    EXPECT_TRUE(d.shown("panel-canvas"));
}

TEST_F(AnySize, SidePanelsNarrowAndFoldSoThePlanKeepsAboutHalf) {
    struct Case {
        float width;
        std::vector<std::string> sides;  // shown, left to right
        std::vector<std::string> folded; // to their strips
        float canvas;
    };
    // The palette is 320 points, the inspector 280 and the layers 230,
    // together at most 55.5 % of the width: past it the palette and the
    // layers, whose tiles and rows flow, narrow towards their smallest sizes
    // (220 and 110), and where that is not enough they fold to strips of
    // 44 points, the innermost first, before the inspector does; the plan
    // keeps 200 points while the window has them.
    const Case cases[] = {
        {1500, {"palette", "inspector", "layers"}, {}, 670},
        {1200, {"palette", "inspector", "layers"}, {}, 535},
        {1000, {"palette", "inspector"}, {"layers"}, 445},
        {800, {"inspector"}, {"palette", "layers"}, 432},
        {600, {}, {"palette", "inspector", "layers"}, 468},
        {400, {}, {"palette", "inspector", "layers"}, 268},
        {150, {}, {}, 150},
        {1, {}, {}, 1},
    };
    App &a = with(chain(3));
    Driver d(a);
    for (const Case &c : cases) {
        d.resize(ImVec2(c.width, 600));
        d.frames(2);
        std::vector<std::string> sides, folded;
        for (const char *id : {"palette", "inspector", "layers"}) {
            if (d.shown(std::string("panel-") + id))
                sides.emplace_back(id);
            if (d.shown(std::string("panel-fold-") + id))
                folded.emplace_back(id);
        }
        EXPECT_EQ(sides, c.sides) << c.width;
        EXPECT_EQ(folded, c.folded) << c.width;
        EXPECT_FLOAT_EQ(d.widget("panel-canvas").w, c.canvas) << c.width;
    }

    // A strip clicked unfolds its panel, and another folds in its place.
    d.resize(ImVec2(1000, 600));
    d.frames(2);
    d.click("unfold-layers");
    d.frames(2);
    EXPECT_TRUE(d.shown("panel-layers"));
    EXPECT_TRUE(d.shown("panel-fold-palette"));
    EXPECT_TRUE(d.shown("panel-inspector"));
    EXPECT_GE(d.widget("panel-canvas").w, 0.44f * 1000);

    // Bottom panels do the same upwards: the problems list (160 points)
    // gives way under a short window, and the plan keeps its height.
    a.problems_open = true;
    d.resize(ImVec2(1500, 950));
    d.frames(2);
    EXPECT_TRUE(d.shown("panel-problems"));
    d.resize(ImVec2(1500, 300));
    d.frames(2);
    EXPECT_FALSE(d.shown("panel-problems"));
    const ui::ProbeEntry &canvas = d.widget("panel-canvas");
    EXPECT_GE(canvas.h, 150) << "top bars and status take the rest";
    EXPECT_FLOAT_EQ(canvas.y + canvas.h, d.widget("panel-status").y);

    // The panels' sizes come back with the room.
    d.resize(ImVec2(1500, 950));
    d.frames(2);
    EXPECT_FLOAT_EQ(d.widget("panel-problems").h, 160);
    EXPECT_FLOAT_EQ(d.widget("panel-layers").w, 230);
}

TEST_F(AnySize, CascadeSpotsStepPastTakenCornersInsideTheArea) {
    const ImVec2 lo(0, 0), hi(1000, 800), size(300, 200);
    struct Case {
        ImVec2 origin;
        std::vector<ImVec2> taken;
        ImVec2 size;
        ImVec2 want;
    };
    const Case cases[] = {
        {{100, 100}, {}, size, {100, 100}},
        {{100, 100}, {{100, 100}}, size, {128, 128}},
        {{100, 100}, {{102, 99}, {128, 128}}, size, {156, 156}},
        // Past the area: the whole window is brought inside.
        {{900, 700}, {}, size, {700, 600}},
        // Larger than the area: the corner stays in, at the area's start.
        {{100, 100}, {}, {2000, 2000}, {0, 0}},
        // ... and the next one where it would open, its title bar inside.
        {{100, 100}, {{0, 0}}, {2000, 2000}, {100, 100}},
        // Outside to the left and above.
        {{-50, -80}, {}, size, {0, 0}},
    };
    for (const Case &c : cases) {
        const ImVec2 got = ui::cascade_spot(c.origin, lo, hi, c.size, 20, c.taken);
        EXPECT_FLOAT_EQ(got.x, c.want.x) << c.origin.x << "," << c.origin.y;
        EXPECT_FLOAT_EQ(got.y, c.want.y) << c.origin.x << "," << c.origin.y;
    }
    // Round from the start when the steps run past the end.
    std::vector<ImVec2> taken;
    for (int k = 0; k < 20; ++k) {
        const ImVec2 p = ui::cascade_spot({100, 100}, lo, hi, size, 20, taken);
        EXPECT_LE(p.x + size.x, hi.x);
        EXPECT_LE(p.y + size.y, hi.y);
        for (ImVec2 t : taken)
            EXPECT_FALSE(t.x == p.x && t.y == p.y) << k;
        taken.push_back(p);
    }
    // A single point: nowhere else to go.
    const ImVec2 p = ui::cascade_spot({5, 5}, {0, 0}, {1, 1}, size, 20, {{0, 0}});
    EXPECT_FLOAT_EQ(p.x, 0);
    EXPECT_FLOAT_EQ(p.y, 0);
}

TEST_F(AnySize, WindowsOpenCascadedInsideTheWorkArea) {
    for (const ImVec2 screen : {ImVec2(1500, 950), ImVec2(700, 500)}) {
        App &a = with(chain(3));
        Driver d(a, screen);
        d.frames(2);
        for (std::string_view item : kWindowItems) {
            choose(a, item);
            d.frames(3);
        }
        const std::vector<ImRect> windows = open_windows();
        ASSERT_EQ(windows.size(), std::size(kWindowItems)) << screen.x;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const ImRect &w = windows[i];
            EXPECT_GE(w.Min.x, 0) << i;
            EXPECT_GE(w.Min.y, 0) << i;
            // Wholly inside when it fits.
            if (w.GetWidth() <= screen.x) {
                EXPECT_LE(w.Max.x, screen.x) << i << " at " << screen.x;
            }
            if (w.GetHeight() <= screen.y) {
                EXPECT_LE(w.Max.y, screen.y) << i << " at " << screen.x;
            }
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(w.Min.x == windows[j].Min.x && w.Min.y == windows[j].Min.y)
                    << i << " on " << j << " at " << screen.x;
        }
        app.reset();
    }
}

} // namespace
} // namespace cv::gui::test
