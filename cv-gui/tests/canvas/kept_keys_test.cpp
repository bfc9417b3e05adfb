// The keys of the plan's kept layers: each input a layer's painting reads
// is in its key, so that changing that input alone, the way the user does,
// shows in the next frame just as a painting from nothing shows it. A key
// that loses an input keeps the layer as it was painted before, which
// these steps see as a frame unlike the fresh one.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/canvas/track/drag.hpp"
#include "app/plan_objects/layers.hpp"
#include "app/run/run.hpp"
#include "app_fixture.hpp"
#include "cv/sim/command.hpp"
#include "cv/sim/lib.hpp"
#include "cv/testing/track.hpp"
#include "harness/driver.hpp"
#include "plan_fixture.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/canvas/retained_layer.hpp"

namespace cv::gui::test {
namespace {

using KeptKeys = AppTest;

// What a frame showed: the painter's shapes by layer and colour, the plan's
// texts, and every vertex of the canvas (position, texture coordinate and
// colour): a key that misses the theme's colour, the font atlas or
// the list's flags shows in them.
struct Shown {
    ui::PainterCounts painter;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<ImDrawVert> vertices;
};

Shown shown(const Driver &d) {
    Shown s;
    s.painter = d.probe().painter;
    for (const ui::ProbeEntry &e : d.probe().entries)
        if (e.key.starts_with("plan-text:"))
            s.texts.emplace_back(e.key, e.value);
    const ImDrawData *data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i) {
        const ImDrawList &list = *data->CmdLists[i];
        if (list._OwnerName &&
            std::string_view(list._OwnerName).find("canvas") != std::string_view::npos)
            s.vertices.insert(s.vertices.end(), list.VtxBuffer.begin(), list.VtxBuffer.end());
    }
    if (s.vertices.empty())
        ADD_FAILURE() << "no canvas drawn";
    return s;
}

// Whether `kept` shows what `fresh` does, telling the first difference.
::testing::AssertionResult same(const Shown &kept, const Shown &fresh) {
    if (kept.painter != fresh.painter) {
        for (const auto &[key, n] : fresh.painter) {
            const auto it = kept.painter.find(key);
            const std::size_t k = it == kept.painter.end() ? 0 : it->second;
            if (k != n)
                return ::testing::AssertionFailure()
                       << "layer " << key.first << ", colour " << std::hex << key.second << std::dec
                       << ": " << k << " shapes kept, " << n << " fresh";
        }
        return ::testing::AssertionFailure()
               << "the kept frame paints shapes the fresh one does not";
    }
    if (kept.texts != fresh.texts)
        return ::testing::AssertionFailure() << kept.texts.size() << " texts kept, "
                                             << fresh.texts.size() << " fresh, or they differ";
    if (kept.vertices.size() != fresh.vertices.size())
        return ::testing::AssertionFailure()
               << kept.vertices.size() << " vertices kept, " << fresh.vertices.size() << " fresh";
    for (std::size_t i = 0; i < kept.vertices.size(); ++i) {
        const ImDrawVert &k = kept.vertices[i], &f = fresh.vertices[i];
        // What no one sees may stand anywhere (a transparent label slides
        // in from frame to frame).
        if (k.col == f.col && (k.col & IM_COL32_A_MASK) == 0)
            continue;
        if (std::abs(k.pos.x - f.pos.x) > 1e-3f || std::abs(k.pos.y - f.pos.y) > 1e-3f ||
            k.uv.x != f.uv.x || k.uv.y != f.uv.y || k.col != f.col)
            return ::testing::AssertionFailure()
                   << "vertex " << i << ": kept at (" << k.pos.x << ", " << k.pos.y << ") uv ("
                   << k.uv.x << ", " << k.uv.y << ") colour " << std::hex << k.col << ", fresh at ("
                   << std::dec << f.pos.x << ", " << f.pos.y << ") uv (" << f.uv.x << ", " << f.uv.y
                   << ") colour " << std::hex << f.col;
    }
    return ::testing::AssertionSuccess();
}

// `plans::turnout_layout`'s turnout as `id`, `dy` mm further down and of
// piece `piece`.
void add_turnout(Layout &l, const std::string &id, double dy, std::size_t piece) {
    Layout w = plans::turnout_layout();
    const auto renamed = [&](const std::string &name) { return id + name; };
    for (Node &n : w.nodes) {
        n.id = renamed(n.id);
        n.pos.y += dy;
    }
    for (Edge &e : w.edges) {
        e.id = id + e.id.substr(1);
        e.a = renamed(e.a);
        e.b = renamed(e.b);
        e.source.index = piece;
        if (auto *s = std::get_if<Straight>(&e.geometry)) {
            s->from.y += dy;
            s->to.y += dy;
        } else if (auto *a = std::get_if<Arc>(&e.geometry)) {
            a->centre.y += dy;
        }
    }
    for (Turnout &t : w.turnouts) {
        t.id = id;
        t.node = renamed(t.node);
        for (Leg &leg : t.legs)
            leg.end.edge = id + leg.end.edge.substr(1);
    }
    l.nodes.insert(l.nodes.end(), w.nodes.begin(), w.nodes.end());
    l.edges.insert(l.edges.end(), w.edges.begin(), w.edges.end());
    l.turnouts.insert(l.turnouts.end(), w.turnouts.begin(), w.turnouts.end());
}

// A board on a layer of its own; three pieces joined end to end, the
// middle one in a tunnel and on the board's layer, climbing; turnouts;
// and a row of loose straights 20 mm apart, whose near gaps are labelled.
Layout kept_keys_plan() {
    Layout l;
    l.name = "kept keys";
    Layer upper;
    upper.name = "upper";
    l.layers.push_back(upper);
    Board b;
    b.outline = {{-50, -150}, {950, -150}, {950, 550}, {-50, 550}};
    b.layer = "upper";
    l.boards.push_back(b);
    plans::add_node(l, "a0", {0, 0});
    plans::add_node(l, "a1", {200, 0});
    plans::add_node(l, "a2", {400, 0});
    plans::add_node(l, "a3", {600, 0});
    l.edges.push_back(plans::straight("p1", "a0", "a1", {0, 0}, {200, 0}, 1, "2200"));
    l.edges.push_back(plans::straight("p2", "a1", "a2", {200, 0}, {400, 0}, 2, "2201"));
    l.edges.push_back(plans::straight("p3", "a2", "a3", {400, 0}, {600, 0}, 3, "2202"));
    l.edges[1].tunnel = true;
    l.edges[1].layer = "upper";
    l.edges[1].height_a = 0;
    l.edges[1].height_b = 60;
    l.edges[2].height_a = l.edges[2].height_b = 60;
    add_turnout(l, "w", 200, 7);
    // Two turnouts of one piece: drawn without rails of their own, so
    // without blades, their inactive legs dimmed all the same.
    add_turnout(l, "v", 300, 8);
    add_turnout(l, "u", 400, 8);
    cv::test::add_loose_straights(l, 4, {0, -100}, 120, 60, 10);
    return l;
}

// Each step changes one input of the kept layers' keys as the user does;
// the frame after it must show the change (it differs from the frame
// before) and equal a frame painted from nothing: the kept layers and the
// drawn plan dropped. The layout, its revision and the drawn plan's serial
// change together, as do the view filters and the edges they leave shown:
// a step changes one such group.
TEST_F(KeptKeys, EachInputOfThePlanLayersKeyShowsInTheNextFrameAsAFreshPaint) {
    App &a = start({"--no-start"});
    a.replace_layout(kept_keys_plan(), std::nullopt);
    a.settings_open = true;
    Driver d(a);
    d.ui.appearance = Appearance::Light;
    d.frames(3);
    const auto fresh = [&] {
        d.ui.canvas->plan_layers = ui::RetainedPlan{};
        a.drawn = DrawnPlan{};
        d.frame();
        return shown(d);
    };
    const auto screen_of = [&](Vec2 at) {
        const view::ScreenPoint p = view::to_screen(canvas::mapping_of(a.view, a.canvas_rect), at);
        return ImVec2{p.x, p.y};
    };
    const float delta = ImGui::GetIO().DeltaTime;
    const auto view_item = [&](const char *key) {
        d.click("menu-view");
        d.click_menu_item(key);
    };
    struct Step {
        const char *what;
        std::function<void()> change;
    };
    const std::vector<Step> steps{
        {"an edit (the layout's revision)",
         [&] {
             edit::Move m;
             m.edges = {"L1.1"};
             m.dx = 6;
             m.strand = false;
             ASSERT_TRUE(a.apply(edit::EditCommand(m)).ok()) << a.status;
         }},
        {"another plan (the layout and the drawn plan)",
         [&] {
             Layout other = kept_keys_plan();
             other.edges.erase(other.edges.begin() + 2);
             a.replace_layout(std::move(other), std::nullopt);
         }},
        {"the dark theme", [&] { d.click("set-appearance-dark"); }},
        {"View → Joints off", [&] { view_item("menu-joints"); }},
        {"View → Joints on", [&] { view_item("menu-joints"); }},
        {"View → Part numbers", [&] { view_item("act-part-numbers"); }},
        {"German (the gaps' labels)",
         [&] {
             d.click("set-language");
             d.click("lang-de");
         }},
        {"the selection",
         [&] {
             d.click_plan({100, 0});
         }},
        {"another selection",
         [&] {
             d.click_plan({300, 0});
             ASSERT_TRUE(a.selected_edges.contains("p2"));
         }},
        {"the board's shape edited",
         [&] { a.plan_objects_state().edited_shape.emplace(Selection::Kind::Board, 0); }},
        {"and no longer", [&] { a.plan_objects_state().edited_shape.reset(); }},
        {"View → Hidden track only (the filters and the edges shown)",
         [&] { view_item("menu-hidden-only"); }},
        {"View → Faint hidden track", [&] { view_item("menu-faint-hidden"); }},
        {"View → Hidden track only off", [&] { view_item("menu-hidden-only"); }},
        {"a height window",
         [&] {
             a.canvas_state().view_filters.height_band = std::pair{30.0, 100.0};
         }},
        {"no height window", [&] { a.canvas_state().view_filters.height_band.reset(); }},
        {"a layer hidden (the edges shown, not the filters)",
         [&] {
             layers::set_layer_flags(a, LevelKey{"", "upper"}, true, std::nullopt);
         }},
        {"lines drawn without anti-aliasing (the list's flags)",
         [&] { ImGui::GetStyle().AntiAliasedLines = false; }},
        // The piece selected first: the press changes no selection.
        {"the selected piece dragged (the move drag's group)",
         [&] {
             d.click_plan({100, 0});
             d.frame();
             ASSERT_TRUE(a.selected_edges.contains("p1"));
             d.move_to(screen_of({100, 0}));
             d.mouse(true);
             d.frame();
             d.move_to(screen_of({100, 60}));
         }},
        {"dragged on",
         [&] {
             d.move_to(screen_of({100, 80}));
         }},
        {"and let go (an edit)",
         [&] {
             ASSERT_TRUE(a.canvas_state().drag.as<Drag::Move>()) << "a move drag";
             d.mouse(false);
         }},
        // The blades travel to their place a step per frame: with frames
        // of no time they stay where they were put.
        {"a turnout's blades away from their place",
         [&] {
             ImGui::GetIO().DeltaTime = 1e-9f;
             a.canvas_state().blades["w"] = 0.5;
         }},
        {"and back at their place",
         [&] {
             a.canvas_state().blades["w"] = 0;
             ImGui::GetIO().DeltaTime = delta;
         }},
        {"run mode (the turnout state's inactive legs)",
         [&] {
             d.click("mode-run");
             for (int i = 0; i < 300 && !(a.run_mode && sim_current(a)); ++i) {
                 platform.advance(std::chrono::milliseconds(10));
                 d.frame();
             }
             ASSERT_TRUE(a.run_mode && sim_current(a));
         }},
        {"a turnout switched (its inactive leg)",
         [&] {
             const std::size_t leg = live_sim(a)->turnout_legs.at(1);
             a.sim_server->command(sim::cmd::SetTurnout{"v", leg == 0 ? "curve" : "straight"});
             for (int i = 0; i < 300 && live_sim(a)->turnout_legs.at(1) == leg; ++i) {
                 platform.advance(std::chrono::milliseconds(10));
                 d.frame();
             }
             ASSERT_NE(live_sim(a)->turnout_legs.at(1), leg);
         }},
    };
    // Painted anew where the canvas has settled: texts painted stand at
    // whole points, and kept ones painted while the panels found their
    // sizes stand a fraction off them.
    Shown before = fresh();
    for (const Step &step : steps) {
        step.change();
        // The checks' findings (the problem marks, painted in every frame)
        // come from their worker: in before both frames are taken.
        a.settle_checks();
        // An edit marks an open end, whose ring and label pulse from frame
        // to frame over the kept layers, which read no marked end.
        a.canvas_state().marked_end.reset();
        d.frame();
        const Shown kept = shown(d);
        EXPECT_FALSE(same(kept, before)) << step.what << ": the change shows";
        EXPECT_TRUE(same(kept, fresh())) << step.what;
        before = shown(d);
    }
    ImGui::GetStyle().AntiAliasedLines = true;
}

} // namespace
} // namespace cv::gui::test
