// The plan layers kept between frames: what a pan, a zoom step and a
// change of the plan, the theme or the filters do to the kept geometry,
// and that the canvas shows each change in the next frame.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/canvas/view/selection_facts.hpp"
#include "app/run/run.hpp"
#include "app_fixture.hpp"
#include "cv/sim/command.hpp"
#include "cv/sim/lib.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/track.hpp"
#include "harness/driver.hpp"
#include "harness/paint_frame.hpp"
#include "plan_fixture.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/canvas/overlay.hpp"
#include "ui/canvas/painters/track_draw.hpp"
#include "ui/canvas/retained_layer.hpp"

namespace cv::gui::test {
namespace {

using Retained = AppTest;

constexpr ScreenRect kCanvas{0, 0, 600, 400};

// A draw list of its own, as a window's starts its frame.
struct List {
    ImDrawList list{ImGui::GetDrawListSharedData()};
    List() {
        list._ResetForNewFrame();
        list.PushClipRectFullScreen();
        list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    }
    std::vector<std::pair<float, float>> positions() const {
        std::vector<std::pair<float, float>> out;
        for (const ImDrawVert &v : list.VtxBuffer)
            out.emplace_back(v.pos.x, v.pos.y);
        return out;
    }
};

using Positions = std::vector<std::pair<float, float>>;

void expect_near(const Positions &kept, const Positions &fresh, const char *what,
                 float within = 2e-3f) {
    ASSERT_EQ(kept.size(), fresh.size()) << what;
    float worst = 0;
    for (std::size_t i = 0; i < kept.size(); ++i)
        worst = std::max({worst, std::abs(kept[i].first - fresh[i].first),
                          std::abs(kept[i].second - fresh[i].second)});
    EXPECT_LT(worst, within) << what;
}

TEST_F(Retained, KeptTrackFollowsPansAndIsPaintedAnewForARestedZoom) {
    App &a = start({"--no-start"});
    a.appearance = Appearance::Light;
    a.replace_layout(plans::pieces_layout(), std::nullopt);
    a.drawn.refresh(a.layout(), a.layout_revision);
    PaintFrame frame;
    ui::RetainedLayer layer;
    auto track = [&](ui::Painter &p, const ScreenRect &region) {
        track_draw::draw_track(a, p, region, {}, {});
    };
    // The layer drawn at `m`: its vertices, and whether it asked for a frame.
    auto kept = [&](const view::Mapping &m, const ui::RetainedKey &key, bool *scaled = nullptr) {
        List l;
        ui::Painter p(l.list, m);
        const bool s = layer.draw(p, kCanvas, key, track);
        if (scaled)
            *scaled = s;
        return l.positions();
    };
    // Painted anew at `m` for the region the layer was kept for, as `m`
    // sees it.
    auto fresh = [&](const view::Mapping &m, const view::Mapping &built) {
        const double s = double{m.zoom} / built.zoom;
        auto at = [&](double x, double y) {
            return view::to_screen(m, view::to_plan(built, view::ScreenPoint{static_cast<float>(x),
                                                                              static_cast<float>(y)}));
        };
        const view::ScreenPoint lo = at(-kCanvas.w, -kCanvas.h);
        const ScreenRect region{lo.x, lo.y, static_cast<float>(3 * kCanvas.w * s),
                                static_cast<float>(3 * kCanvas.h * s)};
        List l;
        ui::Painter p(l.list, m);
        track(p, region);
        return l.positions();
    };

    const ui::RetainedKey key = ui::retained_key(a, List{}.list);
    const view::Mapping start{{-50, -150}, 1.0f, {0, 0}};
    const Positions first = kept(start, key);
    ASSERT_EQ(layer.builds(), 1u);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(kept(start, key), first) << "the same view: the kept vertices as they were";
    EXPECT_EQ(layer.builds(), 1u);

    const view::Mapping panned{{-20, -170}, 1.0f, {0, 0}};
    expect_near(kept(panned, key), fresh(panned, start), "a pan");
    EXPECT_EQ(layer.builds(), 1u) << "a pan within the region is no new painting";

    // A zoom step in the band shows the kept track scaled (its fringes and
    // its thinnest lines a little off) and asks for a frame; the same zoom
    // in the next frame is painted for itself.
    const view::Mapping zoomed{{-40, -140}, 1.1f, {0, 0}};
    bool scaled = false;
    expect_near(kept(zoomed, key, &scaled), fresh(zoomed, start), "a zoom step", 0.5f);
    EXPECT_TRUE(scaled);
    EXPECT_EQ(layer.builds(), 1u);
    EXPECT_EQ(kept(zoomed, key, &scaled), fresh(zoomed, zoomed)) << "the zoom at rest";
    EXPECT_FALSE(scaled);
    EXPECT_EQ(layer.builds(), 2u);

    struct Case {
        const char *what;
        view::Mapping view;
        bool new_key;
    } anew[] = {
        {"a pan beyond the region", {{2000, -150}, 1.1f, {0, 0}}, false},
        {"a zoom into the sleepers' band", {{2000, -150}, 1.5f, {0, 0}}, false},
        {"a new plan revision", {{2000, -150}, 1.5f, {0, 0}}, true},
    };
    ui::RetainedKey changed = key;
    for (const Case &c : anew) {
        const std::uint64_t before = layer.builds();
        if (c.new_key)
            changed.layout_revision += 1;
        EXPECT_EQ(kept(c.view, changed), fresh(c.view, c.view)) << c.what;
        EXPECT_EQ(layer.builds(), before + 1) << c.what;
    }
}

// The shapes of the track layer in the canvas's last frame.
std::size_t track_shapes(const Driver &d) {
    std::size_t n = 0;
    for (const auto &[key, count] : d.probe().painter)
        n += key.first == "track" ? count : 0;
    return n;
}
bool track_has(const Driver &d, ImU32 colour) {
    return d.probe().painter.contains({"track", colour});
}

TEST_F(Retained, CanvasShowsAnEditAThemeAndAFilterInTheNextFrame) {
    App &a = start({"--no-start"});
    // Two pieces, one deleted.
    Layout l;
    plans::add_node(l, "n0", {0, 0});
    plans::add_node(l, "n1", {400, 0});
    plans::add_node(l, "n2", {0, 200});
    plans::add_node(l, "n3", {400, 200});
    l.edges.push_back(plans::straight("e1", "n0", "n1", {0, 0}, {400, 0}, 1));
    l.edges.push_back(plans::straight("e2", "n2", "n3", {0, 200}, {400, 200}, 2));
    a.replace_layout(l, std::nullopt);
    a.settings_open = true;
    Driver d(a);
    d.ui.appearance = Appearance::Light;
    d.frames(3);
    const std::uint64_t built = d.ui.canvas->plan_layers.track.builds();
    const std::size_t both = track_shapes(d);
    ASSERT_GT(both, 0u);
    const ImU32 light_bed = ui::rgba(196, 192, 184), dark_bed = ui::rgba(88, 86, 82);
    ASSERT_TRUE(track_has(d, light_bed)) << "the fitted view shows the roadbed";
    d.frame();
    EXPECT_EQ(d.ui.canvas->plan_layers.track.builds(), built) << "an unchanged frame paints nothing anew";
    EXPECT_EQ(track_shapes(d), both);

    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"e2"}, false})).ok()) << a.status;
    d.frame();
    EXPECT_EQ(track_shapes(d), both / 2) << "the deleted track is gone";

    d.click("set-appearance-dark");
    d.frame();
    EXPECT_TRUE(track_has(d, dark_bed));
    EXPECT_FALSE(track_has(d, light_bed));

    d.click("menu-view");
    d.click_menu_item("menu-hidden-only");
    ASSERT_TRUE(a.view_filters.hidden_track_only);
    d.frame();
    EXPECT_EQ(track_shapes(d), 0u) << "no tunnel: the filter leaves no track";
}

// The near gaps' labels the canvas's last frame wrote, sorted, and how
// many rings and dashes it drew in `colour`.
std::vector<std::string> gap_labels(const Driver &d) {
    std::vector<std::string> out;
    for (const ui::ProbeEntry &e : d.probe().entries)
        if (e.key.starts_with("plan-text:overlay-gaps:"))
            out.push_back(e.value);
    std::sort(out.begin(), out.end());
    return out;
}
std::size_t gap_shapes(const Driver &d, ImU32 colour) {
    const auto it = d.probe().painter.find({"overlay-gaps", colour});
    return it == d.probe().painter.end() ? 0 : it->second;
}

// Four loose straights in a row, 20 mm apart: a near gap at each joint.
Layout loose_row() {
    Layout l;
    l.name = "loose";
    cv::test::add_loose_straights(l, 4, {0, 0}, 120, 60, 0);
    return l;
}

// Loose straights in a row, 20 mm apart: a near gap at each joint. A move
// that closes a gap, opens one, brings one within the tolerance or changes
// its size shows in the next frame's marks and labels, and a frame at rest
// paints none of them anew.
TEST_F(Retained, CanvasShowsTheNearGapsAMoveChangesInTheNextFrame) {
    App &a = start({"--no-start"});
    a.replace_layout(loose_row(), std::nullopt);
    Driver d(a);
    d.ui.appearance = Appearance::Light;
    d.frames(3);
    const tools::OverlayColours c = tools::overlay_colours(false);
    const std::string twenty = "20.0 mm, 0.0°";
    ASSERT_EQ(gap_labels(d), std::vector<std::string>(3, twenty));
    const std::size_t warn_marks = gap_shapes(d, c.warn);
    ASSERT_GT(warn_marks, 3u);
    const ui::RetainedLayer &gaps = d.ui.canvas->plan_layers.near_gaps;
    const std::uint64_t built = gaps.builds();
    d.frames(2);
    EXPECT_EQ(gaps.builds(), built) << "frames at rest paint no gap anew";
    EXPECT_EQ(gap_shapes(d, c.warn), warn_marks);

    const auto move = [&](const std::string &edge, double dx) {
        edit::Move m;
        m.edges = {edge};
        m.dx = dx;
        m.strand = false;
        ASSERT_TRUE(a.apply(edit::EditCommand(m)).ok()) << a.status;
    };
    struct Step {
        const char *what;
        std::function<void()> change;
        std::vector<std::string> labels;
        std::size_t good; // gaps within the tolerance
    };
    const std::vector<Step> steps{
        {"a piece moved by 1 mm", [&] { move("L1.1", 1); }, {"19.0 mm, 0.0°", twenty, "21.0 mm, 0.0°"}, 0},
        {"its gap on the left closed, on the right within the tolerance", [&] { move("L1.1", 15); },
         {"4.0 mm, 0.0°", twenty}, 1},
        {"both gaps opened again", [&] { move("L1.1", -16); }, {twenty, twenty, twenty}, 0},
        {"undo", [&] { ASSERT_TRUE(a.undo().ok()) << a.status; }, {"4.0 mm, 0.0°", twenty}, 1},
        {"the end piece moved away", [&] { move("L3.1", 30); }, {"4.0 mm, 0.0°"}, 1},
    };
    for (const Step &step : steps) {
        step.change();
        d.frame();
        std::vector<std::string> want = step.labels;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(gap_labels(d), want) << step.what;
        EXPECT_EQ(gap_shapes(d, c.good) > 0, step.good > 0) << step.what;
        EXPECT_EQ(gap_shapes(d, c.warn) > 0, want.size() > step.good) << step.what;
        if (want == std::vector<std::string>(3, twenty)) {
            EXPECT_EQ(gap_shapes(d, c.warn), warn_marks) << step.what;
        }
    }
}

// A user's window has no probe, and its frames take no texts down; a
// reader that comes after such frames reads the labels as they stand, the
// moves made meanwhile included (those patched the kept layer without
// handing its texts on), and one that finds them as it left them reads
// them so.
TEST_F(Retained, NearGapLabelsReadAfterFramesWithoutAReaderAreTheCurrentOnes) {
    const std::string twenty = "20.0 mm, 0.0°";
    struct Case {
        const char *what;
        std::vector<double> moves; // of L1.1, mm, while no one reads
        std::vector<std::string> labels;
    };
    const std::vector<Case> cases{
        {"a piece moved by 1 mm", {1}, {"19.0 mm, 0.0°", twenty, "21.0 mm, 0.0°"}},
        {"moved and back", {1, -1}, {twenty, twenty, twenty}},
        {"none moved", {}, {twenty, twenty, twenty}},
    };
    for (const Case &c : cases) {
        App &a = start({"--no-start"});
        a.replace_layout(loose_row(), std::nullopt);
        Driver d(a);
        d.frames(3);
        ASSERT_EQ(gap_labels(d), std::vector<std::string>(3, twenty)) << c.what;
        ui::Probe *const reader = std::exchange(d.ui.probe, nullptr);
        for (double dx : c.moves) {
            edit::Move m;
            m.edges = {"L1.1"};
            m.dx = dx;
            m.strand = false;
            ASSERT_TRUE(a.apply(edit::EditCommand(m)).ok()) << a.status;
            d.frames(2);
        }
        d.frames(2);
        EXPECT_TRUE(gap_labels(d).empty()) << c.what << ": nothing read them";
        d.ui.probe = reader;
        d.frame();
        std::vector<std::string> want = c.labels;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(gap_labels(d), want) << c.what;
    }
}

// Textures that picture whatever they are asked to, as a renderer does,
// and keep a note of the pictures they hold.
class NotedPictures final : public ui::Textures {
  public:
    std::set<std::string, std::less<>> held;
    std::optional<ImTextureID> get(std::string_view, const ui::TextureImage &) override {
        return std::nullopt;
    }
    void drop(std::string_view key) override {
        if (auto it = held.find(key); it != held.end())
            held.erase(it);
    }
    std::optional<ImTextureID> render(std::string_view key, const ui::Picture &) override {
        held.emplace(key);
        return reinterpret_cast<ImTextureID>(std::uintptr_t{1});
    }
    ImDrawCallback premultiplied_blend() const override {
        return [](const ImDrawList *, const ImDrawCmd *) {};
    }
};

TEST(RetainedPicture, ABigLayerIsPicturedAndItsPictureGoesWithIt) {
    PaintFrame frame;
    NotedPictures pictures;
    ui::RetainedLayer layer;
    auto lines = [](int n) {
        return [n](ui::Painter &p, const ScreenRect &) {
            for (int i = 0; i < n; ++i) {
                const ImVec2 pts[] = {{i * 0.5f, 10.0f}, {i * 0.5f + 20, 30.0f}};
                p.path(pts, {1.5f, ui::rgba(70, 78, 90)});
            }
        };
    };
    const view::Mapping m{{0, 0}, 1.0f, {0, 0}};
    auto frame_of = [&](const ui::RetainedKey &key, int n) {
        List l;
        ui::Painter p(l.list, m, nullptr, &pictures);
        layer.draw(p, kCanvas, key, lines(n));
    };
    ui::RetainedKey key;
    frame_of(key, 2000);
    EXPECT_EQ(pictures.held.size(), 1u) << "2,000 lines are pictured";
    frame_of(key, 2000);
    EXPECT_TRUE(layer.showed_picture());

    key.layout_revision += 1;
    frame_of(key, 10);
    EXPECT_TRUE(pictures.held.empty()) << "ten lines are not, and the old picture is dropped";
    frame_of(key, 10);
    EXPECT_FALSE(layer.showed_picture());
}

// The frame the plan's layers share: a layer scaled for a zoom is painted
// anew only once the zoom has rested, one layer a frame; a move of the
// canvas keeps what was painted; while the panels settle, a layer never
// painted waits for the next frame.
TEST(RetainedFrames, ZoomRestCanvasMovesAndSettlingPanels) {
    PaintFrame frame;
    ui::RetainedLayer first, second;
    const auto paint = [](ui::Painter &p, const ScreenRect &) {
        const ImVec2 pts[] = {p.to_screen(Vec2{10, 10}), p.to_screen(Vec2{200, 120})};
        p.path(pts, {2.0f, ui::rgba(70, 78, 90)});
    };
    const ui::RetainedKey key;
    ui::RetainedFrame shared;
    // Both layers drawn in one frame at `zoom` on `canvas`, at time `t`;
    // whether either asked for another frame.
    const auto both = [&](float zoom, double t, const ScreenRect &canvas = kCanvas) {
        shared = ui::RetainedFrame{.settling = shared.settling, .rested_paints = 1, .now = t};
        List l;
        ui::Painter p(l.list, view::Mapping{{0, 0}, zoom, {canvas.x, canvas.y}});
        const bool a = first.draw(p, canvas, key, paint, &shared);
        const bool b = second.draw(p, canvas, key, paint, &shared);
        return a || b;
    };
    const auto builds = [&] { return std::pair{first.builds(), second.builds()}; };
    using Builds = std::pair<std::uint64_t, std::uint64_t>;

    shared.settling = true;
    EXPECT_TRUE(both(1.0f, 0.0)) << "a layer never painted waits while the panels settle";
    EXPECT_EQ(builds(), Builds(0, 0));
    shared.settling = false;
    EXPECT_FALSE(both(1.0f, 0.02));
    EXPECT_EQ(builds(), Builds(1, 1));
    shared.settling = true;
    EXPECT_FALSE(both(1.0f, 0.04)) << "a kept layer is shown while they settle";
    shared.settling = false;

    const ScreenRect moved{0, 5, 600, 395};
    EXPECT_FALSE(both(1.0f, 0.06, moved));
    EXPECT_EQ(builds(), Builds(1, 1)) << "a canvas moved by a toolbar's row keeps its layers";

    struct Step {
        const char *what;
        float zoom;
        double t;
        bool asks;
        Builds after;
    } steps[] = {
        {"a zoom step shows the kept layers scaled", 1.1f, 0.10, true, {1, 1}},
        {"another, across a band", 1.5f, 0.15, true, {1, 1}},
        {"the zoom still, not yet rested", 1.5f, 0.30, true, {1, 1}},
        {"rested: the first layer painted anew", 1.5f, 0.40, true, {2, 1}},
        {"the next frame: the second", 1.5f, 0.42, false, {2, 2}},
        {"at rest", 1.5f, 0.44, false, {2, 2}},
        {"back out", 1.0f, 0.50, true, {2, 2}},
        {"rested again", 1.0f, 0.80, true, {3, 2}},
        {"and the second", 1.0f, 0.82, false, {3, 3}},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(both(s.zoom, s.t, moved), s.asks) << s.what;
        EXPECT_EQ(builds(), s.after) << s.what;
    }
}

} // namespace
} // namespace cv::gui::test

namespace cv::gui::test {
namespace {

using RetainedRun = AppTest;

// Every vertex the last frame drew, over all draw lists.
std::vector<ImDrawVert> drawn_vertices() {
    std::vector<ImDrawVert> out;
    const ImDrawData *data = ImGui::GetDrawData();
    for (int i = 0; data && i < data->CmdListsCount; ++i)
        out.insert(out.end(), data->CmdLists[i]->VtxBuffer.begin(),
                   data->CmdLists[i]->VtxBuffer.end());
    return out;
}

// The run-mode layers kept between frames give the vertices a fresh paint
// gives, after each change the simulator or the user makes: the same
// count, colours and texture places, the positions within float rounding
// of a pan.
TEST_F(RetainedRun, KeptRunLayersAreTheFreshOnesAfterEachChange) {
    App &a = start({"--demo", "--run"});
    a.developer = true;
    Driver d(a);
    d.ui.appearance = Appearance::Light;
    d.frames(3);
    ASSERT_TRUE(a.run_mode);
    const auto running = [&]() -> const sim::Sim & { return *live_sim(a); };
    ASSERT_NE(live_sim(a), nullptr);
    ASSERT_FALSE(a.layout().sections.empty());
    ASSERT_FALSE(a.layout().turnouts.empty());
    const Turnout &turnout = a.layout().turnouts.front();
    ASSERT_GE(turnout.positions.size(), 2u);

    const std::uint64_t electrical = d.ui.canvas->plan_layers.electrical.builds();
    d.frame();
    EXPECT_EQ(d.ui.canvas->plan_layers.electrical.builds(), electrical)
        << "an unchanged frame keeps the overlay";

    struct Change {
        const char *what;
        std::function<void()> make;
        // Texts stand at whole points when painted; kept ones move with the
        // view by fractions of a point too.
        float within = 2e-3f;
    } changes[] = {
        {"a train starts and moves",
         [&] {
             a.sim_server->command(
                 sim::cmd::LocoSpeed{.address = 3, .percent = 80, .forward = true, .loco = {}});
             for (int i = 0; i < 5; ++i) {
                 platform.advance(std::chrono::milliseconds(100));
                 d.frame();
             }
         }},
        {"a section occupied or freed, its signals with it",
         [&] {
             const std::vector<bool> before = running().section_reported;
             for (int i = 0; i < 600 && running().section_reported == before; ++i) {
                 platform.advance(std::chrono::milliseconds(100));
                 d.frame();
             }
             EXPECT_NE(running().section_reported, before) << "the train reached another section";
         }},
        {"a turnout switched",
         [&] {
             const std::size_t leg = running().turnout_legs.at(0);
             for (const auto &position : turnout.positions) {
                 a.sim_server->command(sim::cmd::SetTurnout{turnout.id, position.name});
                 for (int i = 0; i < 20; ++i) {
                     platform.advance(std::chrono::milliseconds(100));
                     d.frame();
                 }
                 if (running().turnout_legs.at(0) != leg)
                     break;
             }
             EXPECT_NE(running().turnout_legs.at(0), leg);
         }},
        {"a section selected",
         [&] {
             a.selection =
                 Selection{.kind = Selection::Kind::Section, .id = a.layout().sections[0].id};
         }},
        {"the view panned by whole points", [&] { a.view.pan.x += 40 / a.view.zoom; }},
        {"the view panned by a fraction", [&] { a.view.pan.y += 7.3 / a.view.zoom; }, 1.0f},
        {"the trains stopped",
         [&] { a.sim_server->command(sim::Command(sim::cmd::EmergencyStop{})); }},
    };
    for (const Change &c : changes) {
        c.make();
        // The panels read the simulator a frame after a command.
        d.frames(2);
        const std::vector<ImDrawVert> kept = drawn_vertices();
        d.ui.canvas->plan_layers = ui::RetainedPlan{};
        d.frame();
        const std::vector<ImDrawVert> fresh = drawn_vertices();
        ASSERT_EQ(kept.size(), fresh.size()) << c.what;
        float worst = 0;
        std::size_t other = 0;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            worst = std::max({worst, std::abs(kept[i].pos.x - fresh[i].pos.x),
                              std::abs(kept[i].pos.y - fresh[i].pos.y)});
            other += kept[i].col != fresh[i].col || kept[i].uv.x != fresh[i].uv.x ||
                     kept[i].uv.y != fresh[i].uv.y;
        }
        EXPECT_LT(worst, c.within) << c.what;
        EXPECT_EQ(other, 0u) << c.what;
    }
}

// The kept layers that show the selection (the track's highlight, the
// facts the panels read) give what a fresh paint gives after each change
// of the selection, keyed on its serial; an unchanged frame after Ctrl+A
// paints nothing anew.
TEST_F(RetainedRun, KeptLayersAreTheFreshOnesAfterEachSelectionChange) {
    App &a = start({"--demo"});
    Driver d(a);
    d.ui.appearance = Appearance::Light;
    d.frames(3);
    ASSERT_GE(a.layout().edges.size(), 3u);
    const std::string first = a.layout().edges.front().id, last = a.layout().edges.back().id;

    d.key(Key::A, {.ctrl = true});
    d.frames(2);
    ASSERT_EQ(a.selected_edges.size(), a.layout().edges.size());
    const std::uint64_t built = d.ui.canvas->plan_layers.track.builds();
    d.frames(2);
    EXPECT_EQ(d.ui.canvas->plan_layers.track.builds(), built) << "an unchanged selection keeps the track";

    struct Change {
        const char *what;
        std::function<void()> make;
    } changes[] = {
        {"one removed",
         [&] {
             const std::uint64_t serial = a.selected_edges.serial();
             a.selected_edges.erase(first);
             EXPECT_NE(a.selected_edges.serial(), serial);
         }},
        {"the same set assigned again",
         [&] {
             const std::uint64_t serial = a.selected_edges.serial();
             a.selected_edges = EdgeSelection(a.selected_edges.ids());
             EXPECT_EQ(a.selected_edges.serial(), serial) << "the same ids keep their serial";
         }},
        {"it added again", [&] { a.selected_edges.insert(first); }},
        {"cleared", [&] { a.selected_edges.clear(); }},
        {"one selected", [&] { a.selected_edges = {last}; }},
        {"all selected again", [&] { d.key(Key::A, {.ctrl = true}); }},
        {"the selected pieces moved",
         [&] {
             edit::Move m;
             m.edges.assign(a.selected_edges.begin(), a.selected_edges.end());
             m.dx = 30;
             m.dy = -20;
             ASSERT_TRUE(a.apply(edit::EditCommand(m)).ok()) << a.status;
         }},
        {"undo", [&] { ASSERT_TRUE(a.undo().ok()); }},
        {"a selected piece deleted",
         [&] {
             ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{first}, false})).ok()) << a.status;
         }},
    };
    for (const Change &c : changes) {
        c.make();
        d.frames(2);
        // The checks' findings (the problem marks) come in from their worker:
        // both pictures are taken after them.
        a.settle_checks();
        d.frames(2);
        EXPECT_TRUE(a.selection_facts().same_as(find_selection_facts(a))) << c.what;
        const std::vector<ImDrawVert> kept = drawn_vertices();
        d.ui.canvas->plan_layers = ui::RetainedPlan{};
        d.frame();
        const std::vector<ImDrawVert> fresh = drawn_vertices();
        ASSERT_EQ(kept.size(), fresh.size()) << c.what;
        std::size_t other = 0;
        for (std::size_t i = 0; i < kept.size(); ++i)
            other += kept[i].pos.x != fresh[i].pos.x || kept[i].pos.y != fresh[i].pos.y ||
                     kept[i].col != fresh[i].col || kept[i].uv.x != fresh[i].uv.x ||
                     kept[i].uv.y != fresh[i].uv.y;
        EXPECT_EQ(other, 0u) << c.what;
    }
}

// The editor started with a plan paints each kept layer once: its first
// frame, whose panels are still finding their sizes, waits for the canvas's
// place in the second.
TEST_F(Retained, AStartWithAPlanPaintsEachKeptLayerOnce) {
    const Path file = dir.path() / "turnout.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, plans::turnout_layout()).ok());
    App &a = start({"--layout", file.string()});
    ASSERT_EQ(a.layout().turnouts.size(), 1u) << a.status;
    Driver d(a);
    d.frame();
    EXPECT_EQ(d.ui.canvas->plan_layers.track.builds(), 0u) << "the first frame paints no kept layer";
    d.frames(4);
    for (const auto &[name, layer] : d.ui.canvas->plan_layers.layers())
        EXPECT_LE(layer->builds(), 1u) << name;
    EXPECT_EQ(d.ui.canvas->plan_layers.track.builds(), 1u);
    EXPECT_GT(track_shapes(d), 0u);
}

// The plan an editor opens comes from a read off the frame, some frames
// after the window first shows: the kept layers wait for it rather than
// being painted for the empty plan shown meanwhile and again for the plan.
TEST_F(Retained, APlanReadOffTheFramePaintsEachKeptLayerOnce) {
    // The plan, once the test lets the read end.
    struct HeldImport : server::Importers {
        std::atomic<bool> go{false};
        Result<server::Imported> import(std::string_view, std::string_view, const std::optional<std::string> &,
                                        const std::string &, const server::ImportOptions &) const override {
            while (!go.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return server::Imported{plans::turnout_layout(), {}};
        }
        bool reads_plans() const override { return true; }
    };
    const Path file = dir.path() / "club.any";
    std::ofstream(file) << "x";
    App &a = start({"--no-start"});
    const auto held = std::make_shared<HeldImport>();
    a.importers = held;
    a.open_off_frame = true;
    a.import_plans({ImportSpec{.path = file.string(), .name = "club"}});
    Driver d(a);
    d.frames(4);
    ASSERT_TRUE(a.opening) << "the read is held";
    for (const auto &[name, layer] : d.ui.canvas->plan_layers.layers())
        EXPECT_EQ(layer->builds(), 0u) << name << " painted for the empty plan";
    held->go = true;
    a.opening->wait();
    d.frames(4);
    ASSERT_EQ(a.layout().turnouts.size(), 1u) << a.status;
    for (const auto &[name, layer] : d.ui.canvas->plan_layers.layers())
        EXPECT_LE(layer->builds(), 1u) << name;
    EXPECT_EQ(d.ui.canvas->plan_layers.track.builds(), 1u);
    EXPECT_GT(track_shapes(d), 0u);
}

// The turnouts' blades, left as they stand from frame to frame while they
// rest, still follow each change: a leg the simulator sets moves them to
// it over the frames after (0.35 s from leg to leg), the leg set back moves
// them back, and a blade put elsewhere by another hand goes back to rest.
TEST_F(RetainedRun, BladesAtRestFollowEachSetLeg) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    d.frames(3);
    ASSERT_TRUE(a.run_mode);
    ASSERT_NE(live_sim(a), nullptr);
    const Turnout &turnout = a.layout().turnouts.front();
    const std::string id = turnout.id;
    std::string to_leg[2];
    for (const TurnoutPosition &p : turnout.positions)
        if (p.leg < 2)
            to_leg[p.leg] = p.name;
    ASSERT_FALSE(to_leg[0].empty() || to_leg[1].empty());
    ASSERT_EQ(a.blades.count(id), 1u);
    ASSERT_EQ(a.blades.at(id), 0.0);
    const auto set = [&](const std::string &position) {
        live_sim(a)->command(sim::cmd::SetTurnout{id, position}, std::nullopt);
        for (int i = 0; i < 100; ++i)
            live_sim(a)->tick();
    };
    // Frames until the blades stand at `leg`, then three more in which they stay.
    const auto frames_to = [&](double leg) {
        int frames = 0;
        for (; frames < 200 && a.blades.at(id) != leg; ++frames)
            d.frame();
        d.frames(3);
        EXPECT_EQ(a.blades.at(id), leg);
        return frames;
    };
    struct Step {
        const char *what;
        std::function<void()> change;
        double leg;
    } steps[] = {
        {"the turnout set to its other leg", [&] { set(to_leg[1]); }, 1.0},
        {"set back", [&] { set(to_leg[0]); }, 0.0},
        {"a blade put halfway by another hand", [&] { a.blades[id] = 0.5; }, 0.0},
        {"set again", [&] { set(to_leg[1]); }, 1.0},
    };
    for (const Step &step : steps) {
        step.change();
        const int frames = frames_to(step.leg);
        EXPECT_GT(frames, 5) << step.what << ": moved over the frames";
        EXPECT_LT(frames, 60) << step.what;
    }
}

// The frame that shows a plan just opened draws its turnouts' blades where
// they rest and only then gives them positions of their own, at the same
// places: the frame after keeps every layer the first one painted.
TEST_F(Retained, TheFrameAfterAnOpenKeepsWhatTheOpenPainted) {
    const Path file = dir.path() / "turnout.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, plans::turnout_layout()).ok());
    App &a = start({"--no-start"});
    Driver d(a);
    d.frames(2); // the panels fitted to their content
    a.open_layout(file);
    ASSERT_EQ(a.layout().turnouts.size(), 1u) << a.status;
    const ui::RetainedPlan &kept = d.ui.canvas->plan_layers;
    const auto builds = [&] {
        return std::vector{kept.boards.builds(), kept.track.builds(), kept.end_marks.builds(),
                           kept.joints.builds(), kept.part_numbers.builds(), kept.bridges.builds()};
    };
    const std::vector<std::uint64_t> before = builds();
    d.frame();
    ASSERT_EQ(a.blades.size(), 1u) << "the first frame set the blades";
    const std::vector<std::uint64_t> first = builds();
    EXPECT_GT(first[1], before[1]) << "the open painted the track";
    d.frame();
    EXPECT_EQ(builds(), first);
}

} // namespace
} // namespace cv::gui::test
