// The keys of the plan's kept layers: each input a layer's painting reads
// is in its key, so that changing that input alone, the way the user does,
// shows in the next frame just as a painting from nothing shows it. A key
// that loses an input keeps the layer as it was painted before, which
// these steps see as a frame unlike the fresh one.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <set>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "app/canvas/track/drag.hpp"
#include "app/canvas/view/selection_facts.hpp"
#include "app/core/plan_facts.hpp"
#include "app/inspector/blocks_logic.hpp"
#include "app/inspector/inspect.hpp"
#include "app/palette/palette.hpp"
#include "app/palette/palette_state.hpp"
#include "app/run/electrical_marks.hpp"
#include "app/windows/print_edit.hpp"
#include "app/plan_objects/layers.hpp"
#include "app/run/run.hpp"
#include "app/run/sim_steps.hpp"
#include "app/terrain/plan_caches.hpp"
#include "app_fixture.hpp"
#include "cv/sim/command.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/sim/lib.hpp"
#include "cv/testing/track.hpp"
#include "harness/driver.hpp"
#include "plan_fixture.hpp"
#include "plan_fixtures.hpp"
#include "ui/canvas/canvas.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/canvas/retained_layer.hpp"
#include "ui/inspector/blocks_kept.hpp"
#include "ui/widgets/style.hpp"
#include "window_switches.hpp"

namespace cv::gui::test {
namespace {

// The plan's kept layers, run with the window's off-frame switches and
// without.
class KeptKeys : public AppTest, public WindowSwitches {};
CV_WITH_WINDOW_SWITCHES(KeptKeys);
// The kept values other than the plan's layers, each with a table of steps
// that change one input of its key as the user does, run with the
// window's off-frame switches and without.
class KeptValues : public AppTest, public WindowSwitches {};
CV_WITH_WINDOW_SWITCHES(KeptValues);

// What a frame showed: the painter's shapes by layer and colour, the plan's
// texts, and every vertex of the canvas (position, texture coordinate and
// colour): a key that misses the theme's colour, the font atlas or
// the list's flags shows in them.
struct Shown {
    ui::PainterCounts painter;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<ImDrawVert> vertices;
    // The textures the canvas's commands draw with: a kept layer's pieces
    // keep the font atlas they were painted with.
    std::set<ImTextureID> textures;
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
            std::string_view(list._OwnerName).find("canvas") != std::string_view::npos) {
            s.vertices.insert(s.vertices.end(), list.VtxBuffer.begin(), list.VtxBuffer.end());
            for (const ImDrawCmd &cmd : list.CmdBuffer)
                if (cmd.ElemCount > 0 && !cmd.UserCallback)
                    s.textures.insert(cmd.GetTexID());
        }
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
    if (kept.textures != fresh.textures)
        return ::testing::AssertionFailure() << "the kept frame draws with other textures";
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

// `kept_keys_plan` with a turntable in the board's free corner, laid as
// the edit command lays it, turning 200°/s.
Layout kept_keys_plan_with_turntable(Layout l = kept_keys_plan()) {
    edit::PlaceTurntable t;
    t.system = "Maerklin H0 C";
    t.part_no = "74861";
    t.centre = Vec2{760, 330};
    const auto placed = edit::apply_command(l, tracklib::Library::global(), edit::Extensions{},
                                            edit::EditCommand(std::move(t)));
    EXPECT_TRUE(placed.ok()) << placed.error();
    if (!l.tables.empty())
        l.tables[0].speed = 200;
    return l;
}

// Each step changes one input of the kept layers' keys as the user does;
// the frame after it must show the change (it differs from the frame
// before) and equal a frame painted from nothing: the kept layers and the
// drawn plan dropped. The layout, its revision and the drawn plan's serial
// change together, as do the view filters and the edges they leave shown:
// a step changes one such group.
TEST_P(KeptKeys, EachInputOfThePlanLayersKeyShowsInTheNextFrameAsAFreshPaint) {
    off_frame = switches();
    App &a = start({"--no-start"});
    a.replace_layout(kept_keys_plan_with_turntable(), std::nullopt);
    ASSERT_EQ(a.layout().tables.size(), 1u);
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
    std::size_t from_stop = 0;
    // The simulator between frames: as the window runs, the ticks the last
    // frame owed run off the frame after it, and it is read once they have.
    const auto ticked = [&] {
        while (a.sim_steps && a.sim_steps->busy())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const auto sim_now = [&]() -> sim::Sim & {
        ticked();
        return *live_sim(a);
    };
    const auto sim_now_current = [&] {
        ticked();
        return sim_current(a);
    };
    // The plan point in the turntable's pit towards stop `k`.
    const auto in_pit = [&](std::size_t k) {
        const Table &t = a.layout().tables[0];
        const double inner = Vec2::distance(t.outline.front(), *t.centre);
        const double angle = *t.positions.at(k).angle_deg * std::numbers::pi / 180;
        return *t.centre + Vec2{std::cos(angle), std::sin(angle)} * (0.6 * inner);
    };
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
             a.replace_layout(kept_keys_plan_with_turntable(std::move(other)), std::nullopt);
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
             for (int i = 0; i < 300 && !(a.run_mode && sim_now_current()); ++i) {
                 platform.advance(std::chrono::milliseconds(10));
                 d.frame();
             }
             ASSERT_TRUE(a.run_mode && sim_now_current());
         }},
        {"a turnout switched (its inactive leg)",
         [&] {
             const std::size_t leg = sim_now().turnout_legs.at(1);
             a.sim_server->command(sim::cmd::SetTurnout{"v", leg == 0 ? "curve" : "straight"});
             for (int i = 0; i < 300 && sim_now().turnout_legs.at(1) == leg; ++i) {
                 platform.advance(std::chrono::milliseconds(10));
                 d.frame();
             }
             ASSERT_NE(sim_now().turnout_legs.at(1), leg);
         }},
        // A click in the pit towards the stop the bridge stands at selects
        // the table's tracks; one towards a stop a quarter turn on selects
        // the same and turns the bridge there.
        {"the turntable's pit clicked towards its stop (its tracks selected)",
         [&] {
             from_stop = sim_now().tables.at(0).current;
             d.click_plan(in_pit(from_stop));
             ASSERT_FALSE(sim_now().table_position(0).moving);
             ASSERT_TRUE(a.selected_edges.contains(a.layout().tables[0].positions[from_stop].edge));
         }},
        {"clicked towards another stop, the bridge there (the tables' skipped edges)",
         [&] {
             const std::size_t stops = a.layout().tables[0].positions.size();
             const std::size_t to_stop = (from_stop + stops / 4) % stops;
             const std::uint64_t selection = a.selected_edges.serial();
             d.click_plan(in_pit(to_stop));
             ASSERT_TRUE(sim_now().table_position(0).moving);
             for (int i = 0; i < 300 && sim_now().table_position(0).moving; ++i) {
                 platform.advance(std::chrono::milliseconds(10));
                 d.frame();
             }
             ASSERT_EQ(sim_now().tables.at(0).current, to_stop);
             ASSERT_EQ(a.selected_edges.serial(), selection);
         }},
        // As the window makes it anew after baking the fonts for a screen
        // of another scale. The bake is left out: it moves the panels, and
        // with them the canvas, for which the layers are painted anew anyway.
        {"the fonts' texture made again (the font atlas)",
         [&] {
             ImGui::GetIO().Fonts->TexID = reinterpret_cast<ImTextureID>(std::uintptr_t{7});
             d.frames(3);
         }},
    };
    // Painted anew where the canvas has settled: texts painted stand at
    // whole points, and kept ones painted while the panels found their
    // sizes stand a fraction off them.
    Shown before = fresh();
    for (const Step &step : steps) {
        step.change();
        // As the window runs, what the change sent off the frame comes in
        // first; without the switches the very next frame is compared.
        if (as_the_window())
            frames_until_in(a, [&] { d.frame(); });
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

// A step of a kept value's table: one input of its key changed as the
// user changes it.
struct Step {
    const char *what;
    std::function<void()> change;
};

// The screen point of plan point `at` in the canvas as it stands.
ImVec2 screen_at(const App &a, Vec2 at) {
    const view::ScreenPoint p = view::to_screen(canvas::mapping_of(a.view, a.canvas_rect), at);
    return ImVec2{p.x, p.y};
}

// The corner label under a pointer that stays where it is while the plan,
// the view and the settings change beneath it: after each step the label
// is the one searched for from nothing, and unlike the one before. The
// layout, its revision and the drawn plan's serial change together.
TEST_P(KeptValues, TheHoverLabelIsTheFreshOneAfterEachInputOfItsKey) {
    off_frame = switches();
    App &a = start({"--no-start"});
    Layout plan = chain(3);
    plan.edges[1].source.part_no = "24172";
    plan.edges[2].tunnel = true;
    a.replace_layout(plan, std::nullopt);
    a.settings_open = true;
    Driver d(a);
    const auto frame = [&] { frames_until_in(a, [&] { d.frame(); }); };
    frame();
    d.frames(2);
    const auto label = [&]() -> std::optional<std::string> {
        const ui::ProbeEntry *e = d.probe().find("hover-label");
        return e ? std::optional(e->value) : std::nullopt;
    };
    const auto fresh = [&] {
        d.ui.canvas->hover_label = {};
        d.frame();
        return label();
    };
    // The pointer's place on the plan, kept over the clicks on menus.
    Vec2 at{50, 0};
    const auto view_item = [&](const char *key) {
        d.click("menu-view");
        d.click_menu_item(key);
        // The menu's click leaves the pointer on the menu: back over the plan.
        d.move_to(screen_at(a, at));
    };
    // The view fitted to the plan once the panels found their sizes.
    d.move_to(screen_at(a, at));
    d.frames(3);
    d.move_to(screen_at(a, at));
    // A piece laid 28 points below the canvas's top-left corner.
    const Vec2 corner_piece = a.view.pan + Vec2{-40, 28.0 / a.view.zoom};
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::AddPiece{std::string(kDefaultSystem), "24188", {}, 0,
                                                         Pose{corner_piece, 0}, {}}))
                    .ok())
        << a.status;
    d.frame();
    const std::vector<Step> steps{
        {"the pointer on another piece",
         [&] {
             at = {150, 0};
             d.move_to(screen_at(a, at));
         }},
        // A zoom about a pointer 8 points in from the canvas's corner
        // leaves its plan point as it was to the last bit (the sums of the
        // pan and the pointer's offset come out the same), so that only
        // the pick radius changes: 12 points, which reach the piece 20
        // points off only zoomed out.
        {"the pointer near the canvas's corner, 20 points off a piece there",
         [&] {
             d.move_to(ImVec2{float(a.canvas_rect.x) + 8, float(a.canvas_rect.y) + 8});
             ASSERT_TRUE(a.canvas_state().pointer);
             at = *a.canvas_state().pointer;
         }},
        {"a zoom out about the pointer (the pick radius)",
         [&] {
             const float zoom = a.view.zoom;
             ImGui::GetIO().MouseWheel = -10;
             d.frame();
             ASSERT_LT(a.view.zoom, 0.55f * zoom);
             ASSERT_EQ(*a.canvas_state().pointer, at);
         }},
        {"the piece under it selected and deleted (an edit)",
         [&] {
             d.click_plan(corner_piece + Vec2{90, 0});
             ASSERT_EQ(a.selected_edges.size(), 1u);
             d.move_to(screen_at(a, at));
             d.key(Key::Delete);
         }},
        {"the delete undone", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"View → Hidden track only (the filters)", [&] { view_item("menu-hidden-only"); }},
        {"and off again", [&] { view_item("menu-hidden-only"); }},
        {"developer mode", [&] { view_item("menu-developer"); }},
        {"and off again", [&] { view_item("menu-developer"); }},
        {"German",
         [&] {
             d.click("set-language");
             d.click("lang-de");
             d.move_to(screen_at(a, at));
         }},
        {"another plan (the layout)",
         [&] {
             Layout other = chain(3);
             other.edges[1].source.part_no = "24172";
             a.replace_layout(other, std::nullopt);
         }},
    };
    std::optional<std::string> before = fresh();
    ASSERT_TRUE(before) << "the pointer is over e1";
    for (const Step &step : steps) {
        step.change();
        frame();
        const std::optional<std::string> kept = label();
        EXPECT_NE(kept, before) << step.what << ": the change shows";
        EXPECT_EQ(kept, fresh()) << step.what;
        before = kept;
    }
}

// The selection's facts (the inspector's counts, the one flex, the rotate
// handle's box) after each change of the selection or the plan, made
// through the canvas, the keys and the menus, equal those found afresh.
TEST_P(KeptValues, TheSelectionFactsAreTheFreshOnesAfterEachInputOfTheirKey) {
    off_frame = switches();
    App &a = start({"--no-start"});
    Layout plan = chain(3);
    add_straight(plan, "s1", {0, 200}, {100, 200});
    a.replace_layout(plan, std::nullopt);
    Driver d(a);
    const auto frame = [&] { frames_until_in(a, [&] { d.frame(); }); };
    frame();
    d.frames(2);
    const std::vector<Step> steps{
        {"a piece clicked (the selection)", [&] { d.click_plan({50, 0}); }},
        {"another piece clicked", [&] { d.click_plan({150, 0}); }},
        {"everything (Ctrl+A)", [&] { d.key(Key::A, Mods{.ctrl = true}); }},
        {"one piece again", [&] { d.click_plan({250, 0}); }},
        {"the piece moved by a drag (the revision)",
         [&] {
             d.move_to(screen_at(a, {250, 0}));
             d.mouse(true);
             d.frame();
             d.move_to(screen_at(a, {250, 40}));
             d.frame();
             d.mouse(false);
         }},
        {"a piece deleted (the edges)",
         [&] {
             d.click_plan({50, 200});
             ASSERT_TRUE(a.selected_edges.contains("s1"));
             d.key(Key::Delete);
             d.click_plan({50, 0});
         }},
        {"the delete undone", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"another plan (the layout)",
         [&] {
             Layout other = chain(2);
             a.replace_layout(other, std::nullopt);
             frame();
             d.click_plan({50, 0});
             ASSERT_TRUE(a.selected_edges.contains("e1"));
         }},
        {"nothing selected (Esc)", [&] { d.key(Key::Escape); }},
    };
    SelectionFacts before = find_selection_facts(a);
    for (const Step &step : steps) {
        step.change();
        frame();
        const SelectionFacts fresh = find_selection_facts(a);
        EXPECT_TRUE(a.selection_facts().same_as(fresh)) << step.what;
        EXPECT_FALSE(fresh.same_as(before)) << step.what << ": the change shows";
        before = fresh;
    }
}

// chain(3) wired: a section on each piece, gaps, a sensor and track ends,
// and block B0 over the three sections.
Layout wired_block_plan() {
    Layout l = chain(3);
    const auto section = [](std::string id, std::string edge, double from, double to) {
        Section s;
        s.id = std::move(id);
        s.block = "B0";
        s.intervals.push_back({std::move(edge), from, to});
        return s;
    };
    l.sections = {section("s1", "e1", 0, 100), section("s2", "e2", 0, 100),
                  section("s3", "e3", 100, 0)};
    l.gaps = {Gap{"g1", "e2", 40, Rail::both}, Gap{"g2", "e3", 0, Rail::left}};
    PointSensor ps;
    ps.id = "p1";
    ps.edge = "e3";
    ps.offset_mm = 50;
    l.point_sensors = {ps};
    l.track_ends = {TrackEnd{"n0", true}, TrackEnd{"n3", false}};
    Block b;
    b.id = "B0";
    b.sections = {"s1", "s2", "s3"};
    l.blocks.push_back(b);
    return l;
}

// The electrical overlay's places and the blocks' anchors, kept per plan
// and drawn plan, after each change of either made through the window,
// equal those found afresh; the overlay's also after a change of the
// edges shown.
TEST_P(KeptValues, TheElectricalMarksAndBlockAnchorsAreTheFreshOnesAfterEachInputOfTheirKeys) {
    off_frame = switches();
    App &a = start({"--no-start"});
    a.replace_layout(wired_block_plan(), std::nullopt);
    Driver d(a);
    const auto frame = [&] { frames_until_in(a, [&] { d.frame(); }); };
    frame();
    d.frames(2);
    const auto view_item = [&](const char *key) {
        d.click("menu-view");
        d.click_menu_item(key);
    };
    // The anchors are kept whether their edges are shown or not: the marks
    // leave out a hidden one as they draw.
    using Anchor = std::optional<std::tuple<std::size_t, Vec2, Vec2>>;
    const auto anchor_of = [](const std::optional<blocks::PlacedAnchor> &at) {
        return at ? Anchor{{at->edge, at->point, at->dir}} : std::nullopt;
    };
    const auto kept_anchors = [&] {
        std::vector<Anchor> out;
        for (const blocks::BlockAnchors &b :
             d.ui.blocks->anchors.anchors(a.layout(), a.ids(), a.drawn, a.layout_revision))
            for (const auto &at : {b.middle, b.first, b.last})
                out.push_back(anchor_of(at));
        return out;
    };
    const auto fresh_anchors = [&] {
        std::vector<Anchor> out;
        for (const Block &b : a.layout().blocks)
            for (const std::string *s : {&b.sections[b.sections.size() / 2], &b.sections.front(),
                                         &b.sections.back()})
                out.push_back(anchor_of(blocks::placed_anchor(a.layout(), a.ids(), a.drawn, *s)));
        return out;
    };
    const std::vector<Step> steps{
        {"a piece dragged (an edit)",
         [&] {
             d.click_plan({250, 0});
             d.move_to(screen_at(a, {250, 0}));
             d.mouse(true);
             d.frame();
             d.move_to(screen_at(a, {250, 40}));
             d.frame();
             d.mouse(false);
         }},
        {"the drag undone", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"View → Hidden track only (the edges shown)", [&] { view_item("menu-hidden-only"); }},
        {"and off again", [&] { view_item("menu-hidden-only"); }},
        {"a piece deleted",
         [&] {
             d.click_plan({150, 0});
             d.key(Key::Delete);
         }},
        {"another plan",
         [&] {
             Layout other = wired_block_plan();
             other.gaps.front().offset_mm = 70;
             other.blocks.front().sections = {"s3", "s1"};
             a.replace_layout(std::move(other), std::nullopt);
         }},
    };
    ElectricalMarks before = find_electrical_marks(a);
    std::vector<Anchor> anchors_before = fresh_anchors();
    for (const Step &step : steps) {
        step.change();
        frame();
        const ElectricalMarks fresh = find_electrical_marks(a);
        const std::vector<Anchor> anchors = fresh_anchors();
        EXPECT_EQ(a.electrical_marks(), fresh) << step.what;
        EXPECT_EQ(kept_anchors(), anchors) << step.what;
        EXPECT_TRUE(fresh != before || anchors != anchors_before) << step.what << ": the change shows";
        before = fresh;
        anchors_before = anchors;
    }
}

// The run layers (the blocks' marks, the set legs, the electrical overlay
// and the turnout markers) on the demo plan in run mode, after each input
// of their keys changed as the user changes it, equal a frame painted from
// nothing. The occupied sections and the active sensors are painted over
// the kept overlay in every frame: their step holds that they show at once.
TEST_P(KeptValues, TheRunLayersAreTheFreshOnesAfterEachInputOfTheirKeys) {
    off_frame = switches();
    App &a = start({"--demo", "--run"});
    a.settings_open = true;
    Driver d(a);
    d.ui.appearance = Appearance::Light;
    const auto frame = [&] { frames_until_in(a, [&] { d.frame(); }); };
    // Frames on the manual clock, until `done`.
    const auto run_until = [&](const std::function<bool()> &done) {
        for (int i = 0; i < 600 && !done(); ++i) {
            platform.advance(std::chrono::milliseconds(20));
            frame();
        }
        return done();
    };
    ASSERT_TRUE(run_until([&] { return a.run_mode && sim_current(a); }));
    d.frames(3);
    const auto running = [&]() -> const sim::Sim & { return *live_sim(a); };
    // A turnout of its own piece with positions to step through by clicks.
    std::optional<std::size_t> turnout;
    for (std::size_t t = 0; t < a.layout().turnouts.size() && !turnout; ++t)
        if (a.layout().turnouts[t].positions.size() >= 2 && a.drawn.piece_turnouts(t).size() < 2)
            turnout = t;
    ASSERT_TRUE(turnout) << "the demo has a single turnout with positions";
    const std::size_t t = *turnout;
    const std::string turnout_id = a.layout().turnouts[t].id;
    const Vec2 turnout_at = a.drawn.turnout_marks.at(t);
    ASSERT_FALSE(a.layout().sections.empty());
    const std::string section_id = a.layout().sections.front().id;
    const auto view_item = [&](const char *key) {
        d.click("menu-view");
        d.click_menu_item(key);
    };
    std::size_t leg = 0;
    const std::vector<Step> steps{
        {"a turnout clicked (its blades on their way)",
         [&] {
             leg = running().turnout_legs.at(t);
             d.click_plan(turnout_at);
             ASSERT_TRUE(run_until([&] {
                 return running().moving_turnouts().contains(t) || running().turnout_legs.at(t) != leg;
             }));
         }},
        {"at its other leg (the set legs)",
         [&] {
             ASSERT_TRUE(run_until([&] {
                 return !running().moving_turnouts().contains(t) && running().turnout_legs.at(t) != leg;
             }));
         }},
        {"the dark theme (the plan's key)", [&] { d.click("set-appearance-dark"); }},
        {"German (the turnouts' roads)",
         [&] {
             d.click("set-language");
             d.click("lang-de");
         }},
        {"View → Hidden track only (the edges shown)", [&] { view_item("menu-hidden-only"); }},
        {"and off again", [&] { view_item("menu-hidden-only"); }},
        // As the inspector's lists set it.
        {"a section selected",
         [&] { a.selection = Selection{.kind = Selection::Kind::Section, .id = section_id}; }},
        {"a turnout selected",
         [&] { a.selection = Selection{.kind = Selection::Kind::Turnout, .id = turnout_id}; }},
        // Stopped once there, so that the kept frame and the fresh one
        // show the train at one place.
        {"a train run onto another section (the occupied sections, the active sensors)",
         [&] {
             a.sim_server->command(
                 sim::cmd::LocoSpeed{.address = 3, .percent = 80, .forward = true, .loco = {}});
             const std::vector<bool> before = running().section_reported;
             const std::vector<sim::ActiveSensor> active = running().active_sensors();
             ASSERT_TRUE(run_until([&] { return running().section_reported != before; }));
             a.sim_server->command(sim::Command(sim::cmd::EmergencyStop{}));
             ASSERT_TRUE(run_until([&] { return !off_frame_busy(a); }));
             EXPECT_NE(running().active_sensors(), active);
         }},
    };
    const auto fresh = [&] {
        d.ui.canvas->plan_layers = ui::RetainedPlan{};
        a.drawn = DrawnPlan{};
        d.frame();
        return shown(d);
    };
    Shown before = fresh();
    for (const Step &step : steps) {
        step.change();
        frame();
        a.settle_checks();
        d.frame();
        const Shown kept = shown(d);
        EXPECT_FALSE(same(kept, before)) << step.what << ": the change shows";
        EXPECT_TRUE(same(kept, fresh())) << step.what;
        before = shown(d);
    }
}

// The end marks of the plan's open ends and buffers, whose shapes are
// copied from the last painting while the view, the canvas and the theme
// stay: after each of these changed through the window, the frame equals
// one painted from nothing.
TEST_P(KeptValues, TheEndMarksAreTheFreshOnesAfterEachInputOfTheirKey) {
    off_frame = switches();
    App &a = start({"--no-start"});
    a.replace_layout(kept_keys_plan(), std::nullopt);
    a.settings_open = true;
    Driver d(a);
    d.ui.appearance = Appearance::Light;
    const auto frame = [&] { frames_until_in(a, [&] { d.frame(); }); };
    frame();
    d.frames(2);
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    const auto resized = [&](float dx, float dy) {
        d.resize(ImVec2(size.x + dx, size.y + dy));
        d.frames(2);
    };
    const std::vector<Step> steps{
        {"the window narrower (the canvas's place)", [&] { resized(-300, 0); }},
        {"and shorter", [&] { resized(-300, -200); }},
        {"and as it was", [&] { resized(0, 0); }},
        {"the dark theme", [&] { d.click("set-appearance-dark"); }},
    };
    const auto fresh = [&] {
        d.ui.canvas->plan_layers = ui::RetainedPlan{};
        a.drawn = DrawnPlan{};
        d.frame();
        return shown(d);
    };
    Shown before = fresh();
    for (const Step &step : steps) {
        step.change();
        frame();
        a.canvas_state().marked_end.reset();
        d.frame();
        const Shown kept = shown(d);
        EXPECT_FALSE(same(kept, before)) << step.what << ": the change shows";
        EXPECT_TRUE(same(kept, fresh())) << step.what;
        before = shown(d);
    }
}

// The print window's page grid, kept per revision and options, and its
// layer on the plan, kept per plan's key and the grid's revision and
// options: after each option clicked in the window, a page left out on the
// plan, the theme, an edit and another plan, the grid equals the grid made
// from nothing and the frame one painted from nothing.
TEST_P(KeptValues, ThePrintPageGridIsTheFreshOneAfterEachInputOfItsKey) {
    off_frame = switches();
    App &a = start({"--no-start"});
    // A metre of track and a piece far off it: pages between them are empty.
    Layout plan = chain(10);
    plan.name = "Bf Nord";
    add_straight(plan, "far", {900, 900}, {1000, 900});
    a.replace_layout(plan, std::nullopt);
    a.settings_open = true;
    Driver d(a);
    d.ui.appearance = Appearance::Light;
    const auto frame = [&] { frames_until_in(a, [&] { d.frame(); }); };
    frame();
    d.frames(2);
    d.click("menu-file");
    d.click_menu_item("menu-print-1to1");
    frame();
    ASSERT_TRUE(a.print_options);
    const std::vector<Step> steps{
        {"fit to the page (an option)", [&] { d.click("print-fit"); }},
        {"1:n", [&] { d.click("print-ratio"); }},
        {"1:1 again", [&] {
             d.click("menu-file");
             d.click_menu_item("menu-print-1to1");
         }},
        {"A3", [&] { d.click("print-paper-A3"); }},
        {"landscape", [&] { d.click("print-landscape"); }},
        {"empty pages skipped", [&] { d.click("print-skip-empty"); }},
        {"a page left out by a click on the plan",
         [&] {
             d.click("print-pick-pages");
             ASSERT_TRUE(a.print_picking.pages);
             d.click_plan({500, 450});
             d.click("print-pick-pages");
             ASSERT_FALSE(a.print_options->left_out.empty());
         }},
        {"the dark theme (the layer's key)", [&] { d.click("set-appearance-dark"); }},
        {"every piece deleted (an edit)",
         [&] {
             d.click_plan({500, 0});
             d.key(Key::A, Mods{.ctrl = true});
             d.key(Key::Delete);
             ASSERT_TRUE(a.layout().edges.empty());
         }},
        {"the delete undone", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"another plan",
         [&] {
             a.replace_layout(chain(4), std::nullopt);
             ASSERT_TRUE(a.print_options);
         }},
    };
    const auto fresh = [&] {
        a.windows_state().print_pages_cache = PrintPageCache{};
        return print_pages(a);
    };
    const auto fresh_frame = [&] {
        d.ui.canvas->plan_layers = ui::RetainedPlan{};
        a.drawn = DrawnPlan{};
        d.frame();
        return shown(d);
    };
    PrintPageCache before = fresh();
    Shown shown_before = fresh_frame();
    for (const Step &step : steps) {
        step.change();
        frame();
        const PrintPageCache kept = print_pages(a);
        // The theme is the layer's alone.
        if (!std::string_view(step.what).starts_with("the dark theme")) {
            EXPECT_FALSE(kept.pages == before.pages && kept.printed == before.printed)
                << step.what << ": the change shows in the grid";
        }
        EXPECT_EQ(kept, fresh()) << step.what;
        before = kept;
        d.frame();
        const Shown kept_frame = shown(d);
        EXPECT_FALSE(same(kept_frame, shown_before)) << step.what << ": the change shows";
        EXPECT_TRUE(same(kept_frame, fresh_frame())) << step.what;
        shown_before = shown(d);
    }
}

// The plan's piece facts (its systems, part numbers and piece count), kept
// per plan, library and revision, after each delete, undo and other plan
// made through the window, equal those found afresh.
TEST_P(KeptValues, ThePlanFactsAreTheFreshOnesAfterEachInputOfTheirKey) {
    off_frame = switches();
    App &a = start({"--no-start"});
    Layout plan = chain(3);
    plan.edges[2].source.part_no = "24172";
    a.replace_layout(plan, std::nullopt);
    Driver d(a);
    const auto frame = [&] { frames_until_in(a, [&] { d.frame(); }); };
    frame();
    d.frames(2);
    PlanFacts &kept = d.ui.canvas->plan_facts;
    struct Facts {
        std::vector<std::string> systems;
        std::set<std::string> part_numbers;
        std::size_t pieces = 0;
        bool operator==(const Facts &) const = default;
    };
    const auto fresh = [&] {
        return Facts{a.layout_systems(), plan_part_numbers(a.layout()),
                     inspect::plan_piece_count(a.layout())};
    };
    const std::vector<Step> steps{
        {"a piece deleted (the revision)",
         [&] {
             d.click_plan({250, 0});
             d.key(Key::Delete);
         }},
        {"the delete undone", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"the delete redone", [&] { d.key(Key::Z, Mods{.ctrl = true, .shift = true}); }},
        {"undone again", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"a piece deleted whose part number stays in use (the piece count alone)",
         [&] {
             d.click_plan({50, 0});
             d.key(Key::Delete);
         }},
        {"that delete undone", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"another plan (the layout)",
         [&] {
             Layout other = chain(2);
             other.settings.systems = {"Maerklin H0 K"};
             a.replace_layout(std::move(other), std::nullopt);
         }},
    };
    Facts before = fresh();
    for (const Step &step : steps) {
        step.change();
        frame();
        const Facts now{kept.systems(a), kept.part_numbers(a), kept.piece_count(a)};
        EXPECT_NE(now, before) << step.what << ": the change shows";
        EXPECT_EQ(now, fresh()) << step.what;
        before = now;
    }
}

// A board with a hill, a pond, a road, a tree and a profile, and a piece
// of track beside the hill.
Layout terrain_plan() {
    Layout l;
    l.name = "terrain";
    Board b;
    b.outline = {{0, 0}, {1200, 0}, {1200, 600}, {0, 600}};
    l.boards.push_back(b);
    Terrain t;
    t.points = {{600, 300, 90}, {200, 150, 0}, {1000, 450, 0}};
    Water pond;
    pond.outline = {{150, 400}, {350, 400}, {350, 550}, {150, 550}};
    t.waters.push_back(pond);
    Road road;
    road.points = {{50, 50}, {600, 80}, {1150, 50}};
    road.width_mm = 40;
    t.roads.push_back(road);
    t.trees.push_back(Tree{{900, 450}, TreeKind::birch, 50});
    // Drawn with the Terrain tool on only.
    Profile cut;
    cut.points = {{700, 100}, {1100, 300}};
    cut.name = "cut";
    t.profiles.push_back(cut);
    l.terrain = std::move(t);
    plans::add_node(l, "n0", {100, 250});
    plans::add_node(l, "n1", {400, 250});
    l.edges.push_back(plans::straight("e1", "n0", "n1", {100, 250}, {400, 250}, 1));
    return l;
}

// The terrain layer, kept per theme, font atlas, list flags and its own
// inputs' serial, and the ground's picture under it, kept per ground
// revision, brush step and theme: after each of these changed through the
// window the frame equals one painted from nothing, and the picture the one
// shaded afresh from the plan's ground.
TEST_P(KeptValues, TheTerrainLayerAndTheGroundPictureAreTheFreshOnesAfterEachInputOfTheirKeys) {
    off_frame = switches();
    App &a = start({"--no-start"});
    a.replace_layout(terrain_plan(), std::nullopt);
    a.settings_open = true;
    Driver d(a);
    d.ui.appearance = Appearance::Light;
    const auto frame = [&] { frames_until_in(a, [&] { d.frame(); }); };
    frame();
    d.frames(2);
    Terrain pond_moved = *a.layout().terrain;
    for (Vec2 &q : pond_moved.waters[0].outline)
        q = q + Vec2{300, -100};
    Terrain raised = *a.layout().terrain;
    raised.points[0].height_mm = 140;
    const std::vector<Step> steps{
        {"the pond moved (the layer's inputs)",
         [&] { ASSERT_TRUE(a.apply(edit::EditCommand(edit::SetTerrain{pond_moved})).ok()) << a.status; }},
        {"the edit undone", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"the hill raised (the ground)",
         [&] { ASSERT_TRUE(a.apply(edit::EditCommand(edit::SetTerrain{raised})).ok()) << a.status; }},
        {"the dark theme (the layer's and the picture's)", [&] { d.click("set-appearance-dark"); }},
        {"the Terrain tool (the layer's inputs)", [&] { d.click("tool-terrain"); }},
        {"lines drawn without anti-aliasing (the list's flags)",
         [&] { ImGui::GetStyle().AntiAliasedLines = false; }},
        // As the window makes it anew after baking the fonts for a screen
        // of another scale. The bake is left out: it moves the panels, and
        // with them the canvas, for which the layers are painted anew anyway.
        {"the fonts' texture made again (the font atlas)",
         [&] {
             ImGui::GetIO().Fonts->TexID = reinterpret_cast<ImTextureID>(std::uintptr_t{7});
             d.frames(3);
         }},
    };
    const auto fresh = [&] {
        d.ui.canvas->plan_layers = ui::RetainedPlan{};
        a.drawn = DrawnPlan{};
        a.terrain_caches().road_bands.clear();
        a.terrain_caches().flat_terrain.reset();
        d.frame();
        return shown(d);
    };
    const auto expect_fresh_picture = [&](const char *what) {
        const std::optional<HeightField> ground = ground_heights(a.layout());
        ASSERT_TRUE(ground && a.ground_picture) << what;
        const GroundPicture made = make_ground_picture(*ground, a.dark_mode(), a.ground_picture->key);
        EXPECT_EQ(a.ground_picture->dark, a.dark_mode()) << what;
        EXPECT_TRUE(a.ground_picture->rgba == made.rgba && a.ground_picture->min == made.min &&
                    a.ground_picture->max == made.max && a.ground_picture->iso == made.iso)
            << what;
    };
    Shown before = fresh();
    expect_fresh_picture("the plan opened");
    for (const Step &step : steps) {
        step.change();
        frame();
        const Shown kept = shown(d);
        expect_fresh_picture(step.what);
        EXPECT_FALSE(same(kept, before)) << step.what << ": the change shows";
        EXPECT_TRUE(same(kept, fresh())) << step.what;
        before = shown(d);
    }
    ImGui::GetStyle().AntiAliasedLines = true;
}

// What the painters and pickers read of the drawn plan, less the turnouts'
// rails built on first use.
struct DrawnShown {
    std::vector<PiecePath> paths;
    std::vector<std::pair<Vec2, Vec2>> bounds;
    std::vector<JointMark> joints;
    std::vector<std::vector<std::pair<double, double>>> tunnels;
    std::vector<Vec2> turnouts;
    std::vector<std::uint32_t> levels;
    std::vector<std::uint8_t> visible, pickable;
    std::set<std::string> hidden_nodes;
    Vec2 extent_min, extent_max;
    bool operator==(const DrawnShown &) const = default;
};

DrawnShown drawn_shown(const DrawnPlan &d) {
    std::vector<JointMark> joints = d.joints; // in no defined order
    std::sort(joints.begin(), joints.end(), [](const JointMark &x, const JointMark &y) {
        return x.node < y.node;
    });
    return {d.paths,    d.path_bounds,   std::move(joints), d.tunnel_stretches, d.turnout_marks,
            d.edge_level_id, d.visible, d.pickable,        d.hidden_nodes,      d.extent_min,
            d.extent_max};
}

// The drawn plan the canvas refreshes each frame, after each edit, undo,
// filter, hidden layer and other plan made through the window, equals one
// built from nothing for the plan and filters as they stand.
TEST_P(KeptValues, TheDrawnPlanIsTheFreshOneAfterEachInputOfItsKey) {
    off_frame = switches();
    App &a = start({"--no-start"});
    a.replace_layout(kept_keys_plan(), std::nullopt);
    Driver d(a);
    const auto frame = [&] { frames_until_in(a, [&] { d.frame(); }); };
    frame();
    d.frames(2);
    const auto view_item = [&](const char *key) {
        d.click("menu-view");
        d.click_menu_item(key);
    };
    const std::vector<Step> steps{
        // The last loose piece, away from the others' ends: its move
        // changes neither the counts nor the lengths.
        {"a loose piece dragged (the revision alone)",
         [&] {
             d.click_plan({411, -100});
             ASSERT_TRUE(a.selected_edges.contains("L3.1"));
             const std::size_t nodes = a.layout().nodes.size();
             d.move_to(screen_at(a, {411, -100}));
             d.mouse(true);
             d.frame();
             d.move_to(screen_at(a, {451, -60}));
             d.frame();
             d.mouse(false);
             d.frame();
             ASSERT_EQ(a.layout().nodes.size(), nodes);
         }},
        {"the drag undone", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"a joined piece dragged",
         [&] {
             d.click_plan({100, 0});
             ASSERT_TRUE(a.selected_edges.contains("p1"));
             d.move_to(screen_at(a, {100, 0}));
             d.mouse(true);
             d.frame();
             d.move_to(screen_at(a, {100, 60}));
             d.frame();
             d.mouse(false);
         }},
        {"the drag undone", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"a piece deleted (the counts)",
         [&] {
             d.click_plan({500, 0});
             ASSERT_TRUE(a.selected_edges.contains("p3"));
             d.key(Key::Delete);
         }},
        {"the delete undone", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"the delete redone", [&] { d.key(Key::Z, Mods{.ctrl = true, .shift = true}); }},
        {"undone again", [&] { d.key(Key::Z, Mods{.ctrl = true}); }},
        {"a client's piece added",
         [&] {
             ASSERT_TRUE(a.apply(edit::EditCommand(edit::AddPiece{std::string(kDefaultSystem), "24188", {}, 0,
                                                                  Pose{{700, 300}, 0}, {}}))
                             .ok())
                 << a.status;
         }},
        {"a client's delete of the middle piece",
         [&] {
             edit::Delete del;
             del.edges = {"p2"};
             ASSERT_TRUE(a.apply(edit::EditCommand(del)).ok()) << a.status;
         }},
        {"its undo by the client", [&] { ASSERT_TRUE(a.undo().ok()) << a.status; }},
        {"View → Hidden track only (the filters)", [&] { view_item("menu-hidden-only"); }},
        {"and off again", [&] { view_item("menu-hidden-only"); }},
        {"a layer hidden",
         [&] {
             layers::set_layer_flags(a, LevelKey{"", "upper"}, true, std::nullopt);
         }},
        {"another plan",
         [&] {
             Layout other = kept_keys_plan();
             other.edges.erase(other.edges.begin());
             a.replace_layout(std::move(other), std::nullopt);
         }},
    };
    const auto fresh = [&] {
        DrawnPlan f;
        f.refresh(a.layout(), a.layout_revision);
        f.refresh_filters(a.layout(), a.view_filters);
        return drawn_shown(f);
    };
    DrawnShown before = fresh();
    for (const Step &step : steps) {
        step.change();
        frame();
        const DrawnShown now = fresh();
        EXPECT_TRUE(drawn_shown(a.drawn) == now) << step.what;
        EXPECT_FALSE(now == before) << step.what << ": the change shows";
        // The ids the frame's loops look records up by, followed too.
        const LayoutIds &ids = a.ids(), made = LayoutIds::build(a.layout());
        EXPECT_TRUE(ids.edges == made.edges && ids.nodes == made.nodes && ids.sections == made.sections &&
                    ids.blocks == made.blocks)
            << step.what;
        before = now;
    }
}

} // namespace
} // namespace cv::gui::test
