// The drawn plan on the GPU: cv-gui under a private Xvfb with the GL 3
// renderer, the demo layout zoomed in until sleepers show, and the frame
// picture looked at where a demo edge runs; the marks of open ends and near
// gaps looked at where each lies in view.

#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/canvas/view/drawn_plan.hpp"
#include "app/canvas/view/mapping.hpp"
#include "app_fixture.hpp"
#include "cv/edit/command.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/track.hpp"
#include "plan_fixtures.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "harness/png.hpp"
#include "ui/canvas/overlay.hpp"

namespace cv::gui::test {
namespace {

// The view the canvas painted with: its rectangle and "zoom pan.x pan.y".
std::optional<view::Mapping> painted_view(const GuiProcess &g, ui::ProbeEntry *rect = nullptr) {
    auto c = g.probed("canvas");
    if (!c)
        return std::nullopt;
    std::istringstream in(c->value);
    view::Mapping m;
    if (!(in >> m.zoom >> m.pan.x >> m.pan.y))
        return std::nullopt;
    m.origin = {c->x, c->y};
    if (rect)
        *rect = *c;
    return m;
}

TEST(PlanPicture, DemoTrackShowsItsRoadbed) {
    TempDir dir;
    GuiProcess g({"--demo", "--port", std::to_string(free_port())}, dir.path() / "config",
                 {"GTK_THEME=Adwaita", GuiProcess::taking_pictures(dir.path() / "config")});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] {
        return painted_view(g).has_value() && g.probed("view-zoom-in").has_value();
    })) << g.stderr_text();
    // Zoom in with the view controls until the sleepers are drawn.
    for (int i = 0; i < 30 && painted_view(g)->zoom < 1.4f; ++i) {
        const float before = painted_view(g)->zoom;
        auto clicked = g.click("view-zoom-in");
        ASSERT_TRUE(clicked.ok()) << clicked.error();
        ASSERT_TRUE(wait_until([&] { return painted_view(g)->zoom > before; }));
    }
    ui::ProbeEntry canvas;
    auto m = painted_view(g, &canvas);
    ASSERT_TRUE(m && m->zoom >= 1.4f);

    // The middle of a demo edge inside the canvas, clear of its edges and
    // of the view controls in its top-right corner (the canvas is narrower
    // than the window: the panels stand beside it).
    const Layout demo = sim::demo::layout();
    DrawnPlan drawn;
    drawn.refresh(demo, 0);
    // The view controls stand in one row; the leftmost is zoom-out.
    const std::optional<ui::ProbeEntry> controls = g.probed("view-zoom-out");
    ASSERT_TRUE(controls);
    std::optional<view::ScreenPoint> spot;
    for (std::size_t i = 0; i < drawn.paths.size() && !spot; ++i) {
        if (demo.edges[i].tunnel || demo.edges[i].guide)
            continue;
        // Clear of the demo train, which the plan shows standing on e0 and
        // reaching back towards e4.
        if (demo.edges[i].id == "e0" || demo.edges[i].id == "e4")
            continue;
        const PiecePath &p = drawn.paths[i];
        for (double s = 20; s < p.total - 20 && !spot; s += 10) {
            view::ScreenPoint at = view::to_screen(*m, p.point_at(s));
            bool inside = at.x > canvas.x + 40 && at.x < canvas.x + canvas.w - 40 &&
                          at.y > canvas.y + 40 && at.y < canvas.y + canvas.h - 40;
            bool under_controls = at.x > controls->x - 40 && at.y < controls->y + controls->h + 40;
            if (inside && !under_controls)
                spot = at;
        }
    }
    ASSERT_TRUE(spot) << "no demo edge in view";
    ui::ProbeEntry around{};
    around.x = spot->x - 8;
    around.y = spot->y - 8;
    around.w = around.h = 16;
    // A zoom shows the kept pictures scaled until it rests; the layers are
    // painted at the new zoom after that.
    EXPECT_TRUE(wait_until([&] {
        auto picture = read_png(g.picture_file());
        return picture && has_colour(*picture, around, 196, 192, 184);
    })) << "no roadbed at " << spot->x << ", " << spot->y;
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

TEST(PlanPicture, FlatBoardShowsTheGroundShade) {
    TempDir dir;
    Layout l;
    l.name = "flat";
    Board b;
    b.outline = {{0, 0}, {1200, 0}, {1200, 600}, {0, 600}};
    l.boards.push_back(b);
    Terrain t;
    t.trees.push_back(Tree{{20, 20}, TreeKind::birch, 30}); // something to draw, in a corner
    l.terrain = t;
    const auto file = dir.path() / "flat.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, l).ok());
    GuiProcess g({"--layout", file.string(), "--port", std::to_string(free_port())},
                 dir.path() / "config",
                 {"GTK_THEME=Adwaita", GuiProcess::taking_pictures(dir.path() / "config")});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ui::ProbeEntry canvas;
    std::optional<view::Mapping> m;
    // Agreeing reads: the view settles once the plan is fitted.
    ASSERT_TRUE(wait_until([&] {
        const std::optional<view::Mapping> now = painted_view(g, &canvas);
        const bool same = now && m && now->zoom == m->zoom && now->pan == m->pan;
        m = now;
        return same && m->zoom > 0;
    })) << g.stderr_text();
    const view::ScreenPoint at = view::to_screen(*m, Vec2{600, 300});
    ui::ProbeEntry around{};
    around.x = at.x - 8;
    around.y = at.y - 8;
    around.w = around.h = 16;
    ASSERT_TRUE(wait_until([&] {
        auto picture = read_png(g.picture_file());
        return picture && has_colour(*picture, around, 232, 222, 202);
    })) << "no ground shade at " << at.x << ", " << at.y;
    EXPECT_EQ(g.terminate(), 0);
}

// Loose straights of 100 mm in rows, 20 mm apart end to end: every end is
// open and every two facing ends make a near gap. Zoomed in past the
// fitted view, each end and each gap that shows on the canvas carries its
// mark, those beyond its edges being left out of the frame.
TEST(PlanPicture, OpenEndsAndNearGapsInViewAreMarked) {
    TempDir dir;
    Layout l;
    l.name = "loose";
    for (int k = 0; k < 48; ++k) {
        const double x = (k % 8) * 120.0, y = (k / 8) * 200.0;
        const std::string id = "L" + std::to_string(k);
        const Node a = cv::test::node(id + "a", x, y), b = cv::test::node(id + "b", x + 100, y);
        l.nodes.insert(l.nodes.end(), {a, b});
        l.edges.push_back(cv::test::straight(id, a, b, static_cast<std::size_t>(k)));
        l.track_ends.push_back({a.id, false});
        l.track_ends.push_back({b.id, false});
    }
    const std::vector<NearGap> gaps = find_gaps(l);
    ASSERT_EQ(gaps.size(), 42u);
    const auto file = dir.path() / "loose.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, l).ok());
    GuiProcess g({"--layout", file.string(), "--port", std::to_string(free_port())},
                 dir.path() / "config",
                 {"GTK_THEME=Adwaita", GuiProcess::taking_pictures(dir.path() / "config")});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] {
        const auto m = painted_view(g);
        return m && m->zoom > 0 && m->zoom < 1e6 && g.probed("view-zoom-in").has_value();
    })) << g.stderr_text();
    for (int i = 0; i < 2; ++i) {
        const float before = painted_view(g)->zoom;
        auto clicked = g.click("view-zoom-in");
        ASSERT_TRUE(clicked.ok()) << clicked.error();
        ASSERT_TRUE(wait_until([&] { return painted_view(g)->zoom > before; }));
    }
    ui::ProbeEntry canvas;
    std::optional<view::Mapping> m;
    ASSERT_TRUE(wait_until([&] {
        const std::optional<view::Mapping> now = painted_view(g, &canvas);
        const bool same = now && m && now->zoom == m->zoom && now->pan == m->pan;
        m = now;
        return same;
    }));
    const std::optional<ui::ProbeEntry> controls = g.probed("view-zoom-out");
    ASSERT_TRUE(controls);
    // Well inside the canvas and clear of the view controls.
    auto shown = [&](view::ScreenPoint at) {
        return at.x > canvas.x + 30 && at.x < canvas.x + canvas.w - 30 && at.y > canvas.y + 30 &&
               at.y < canvas.y + canvas.h - 30 &&
               !(at.x > controls->x - 40 && at.y < controls->y + controls->h + 40);
    };
    auto box = [](view::ScreenPoint at, float half) {
        ui::ProbeEntry e{};
        e.x = at.x - half;
        e.y = at.y - half;
        e.w = e.h = 2 * half;
        return e;
    };
    auto rgb = [](ImU32 c) {
        return std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(c >> IM_COL32_R_SHIFT),
                                           static_cast<std::uint8_t>(c >> IM_COL32_G_SHIFT),
                                           static_cast<std::uint8_t>(c >> IM_COL32_B_SHIFT)};
    };
    const std::array<std::uint8_t, 3> open{37, 99, 235}; // the light theme's open-end mark
    std::vector<std::pair<view::ScreenPoint, std::array<std::uint8_t, 3>>> marks;
    std::size_t off_canvas = 0;
    for (const Node &n : l.nodes) {
        const view::ScreenPoint at = view::to_screen(*m, n.pos.xy());
        if (shown(at))
            marks.push_back({at, open});
        else
            ++off_canvas;
    }
    const tools::OverlayColours colours = tools::overlay_colours(false);
    for (const NearGap &gap : gaps) {
        const view::ScreenPoint at = view::to_screen(*m, gap.middle);
        if (shown(at))
            marks.push_back(
                {at, rgb(tools::gap_colour(colours, l.settings.limits(), gap.distance_mm, gap.angle_deg))});
    }
    ASSERT_GT(off_canvas, 0u) << "every end is in view: zoom in further";
    ASSERT_GT(marks.size(), 20u);
    std::string missing;
    EXPECT_TRUE(wait_until([&] {
        const std::optional<Picture> picture = read_png(g.picture_file());
        if (!picture)
            return false;
        missing.clear();
        for (const auto &[at, colour] : marks)
            if (!has_colour(*picture, box(at, 11), colour[0], colour[1], colour[2], 24))
                missing += fmt::format(" ({}, {})", at.x, at.y);
        return missing.empty();
    })) << "no mark at" << missing;
    EXPECT_EQ(g.terminate(), 0);
}

// The texts painted on the plan (here the near gaps' labels) are in the
// probe's file when a test asks for them with CV_GUI_PROBE_TEXTS=1, and
// left out otherwise: the same frames, the same kept layers.
TEST(PlanPicture, PlanTextsAreProbedWhenAsked) {
    TempDir dir;
    Layout l;
    l.name = "loose";
    cv::test::add_loose_straights(l, 4, {0, 0}, 120, 60, 0); // 20 mm apart
    ASSERT_EQ(find_gaps(l).size(), 3u);
    const auto file = dir.path() / "loose.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, l).ok());
    for (const bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        std::vector<std::string> env{"GTK_THEME=Adwaita"};
        if (asked)
            env.emplace_back("CV_GUI_PROBE_TEXTS=1");
        GuiProcess g({"--layout", file.string(), "--port", std::to_string(free_port())},
                     dir.path() / (asked ? "config-asked" : "config"), env);
        ASSERT_TRUE(g.window()) << g.stderr_text();
        // The gaps' layer painted: its labels are on the plan.
        ASSERT_TRUE(wait_until([&] {
            const auto kept = g.probed("kept-layers");
            return kept && kept->value.find("near-gaps 0") == std::string::npos &&
                   kept->value.find("near-gaps") != std::string::npos;
        })) << g.probe();
        if (asked) {
            EXPECT_TRUE(wait_until([&] {
                const auto label = g.probed("plan-text:overlay-gaps:2");
                return label && label->value.find("mm") != std::string::npos &&
                       !g.probed("plan-text:overlay-gaps:3");
            })) << g.probe();
        } else {
            EXPECT_EQ(g.probe().find("plan-text:"), std::string::npos) << g.probe();
        }
        EXPECT_EQ(g.terminate(), 0);
    }
}

// What the probe's "kept-layers" (paintings) or "kept-patches" (those
// that were patches) counts of `layer` in the editor's last frame.
std::optional<long> kept_count(const GuiProcess &g, std::string_view key, std::string_view layer) {
    const auto e = g.probed(key);
    if (!e)
        return std::nullopt;
    std::istringstream in(e->value);
    std::string name;
    long n = 0;
    while (in >> name >> n)
        if (name == layer)
            return n;
    return std::nullopt;
}

// Loose straights 20 mm apart end to end in rows 40 mm apart: a client's
// move that closes a near gap, opens one or brings one within the
// tolerance patches the near gaps' kept picture (the gaps it changed
// painted alone) and never paints it whole.
TEST(PlanPicture, AClientsMoveThatOpensOrClosesANearGapPatchesTheKeptGaps) {
    TempDir dir;
    Layout l;
    l.name = "loose";
    cv::test::add_loose_straights(l, 3000, {0, 0}, 120, 40, 0);
    const auto file = dir.path() / "loose.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, l).ok());
    const std::uint16_t port = free_port();
    // The gaps' labels in the probe: they show once the gaps' layer is
    // painted for the plan.
    GuiProcess g({"--layout", file.string(), "--port", std::to_string(port)}, dir.path() / "config",
                 {"GTK_THEME=Adwaita", "CV_GUI_PROBE_TEXTS=1"});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    const auto builds = [&] { return kept_count(g, "kept-layers", "near-gaps"); };
    const auto patches = [&] { return kept_count(g, "kept-patches", "near-gaps"); };
    // The plan is read while the window draws, and its layers are painted
    // a step a frame before they show: a move before that paints the gaps
    // whole, as there is no painting to patch.
    ASSERT_TRUE(wait_until([&] { return g.probed("plan-text:overlay-gaps:0").has_value(); }))
        << probed_value(g, "insp-piece-count");
    // The gaps' layer painted and at rest.
    std::optional<long> rested;
    ASSERT_TRUE(wait_until([&] {
        const auto b = builds();
        const bool same = b && *b > 0 && rested == b;
        rested = b;
        if (!same)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return same;
    })) << g.probe();
    const std::unique_ptr<LineClient> client = connect_at_once(port);
    ASSERT_TRUE(client->ok());
    client->send(R"({"type":"Hello","client":"test","version":1,"role":"editor"})");
    const auto until = [&](std::string_view marker) {
        for (int i = 0; i < 100; ++i)
            if (const auto line = client->line(); line && line->find(marker) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(until("Welcome"));
    struct Step {
        const char *what;
        double dx; // mm, of the piece in the middle of row 12
    };
    const std::vector<Step> steps{
        {"a gap closed, the other narrowed", -10},
        {"and opened again", 10},
        {"the other side's closed, the first within the tolerance", 16},
        {"both open again", -16},
    };
    int id = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const long builds_before = builds().value_or(-1), patches_before = patches().value_or(-1);
        edit::Move m;
        m.edges = {"L1250.1"};
        m.dx = step.dx;
        m.strand = false;
        const std::string rid = std::to_string(++id);
        client->send(R"({"type":"Edit","command":)" + edit::EditCommand(m).to_text() + R"(,"request_id":)" + rid +
                     "}");
        ASSERT_TRUE(until(R"("request_id":)" + rid));
        EXPECT_TRUE(wait_until([&] { return patches().value_or(-1) > patches_before; })) << g.probe();
        client->send(R"({"type":"Query","what":"state"})");
        ASSERT_TRUE(until("QueryResult"));
        EXPECT_EQ(builds().value_or(-1) - builds_before, patches().value_or(-1) - patches_before)
            << "painted whole";
    }
    EXPECT_EQ(g.terminate(), 0);
}

// A straight laid level on level ground: a client's delete of it, and its
// undo, bring a new ground off the frame that looks as the one shown, and
// the terrain's kept layer is not painted anew for it.
TEST(PlanPicture, AClientsDeleteOfLevelTrackKeepsTheTerrainsLayer) {
    TempDir dir;
    Layout l;
    l.name = "level";
    Board b;
    b.outline = {{0, 0}, {1200, 0}, {1200, 600}, {0, 600}};
    l.boards.push_back(b);
    l.terrain = Terrain{};
    l.terrain->trees.push_back(Tree{{100, 100}, TreeKind::birch, 50});
    add_straight(l, "t", {200, 300}, {800, 300});
    const auto file = dir.path() / "level.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, l).ok());
    const std::uint16_t port = free_port();
    GuiProcess g({"--layout", file.string(), "--port", std::to_string(port)}, dir.path() / "config",
                 {"GTK_THEME=Adwaita"});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    const auto paints = [&] { return kept_count(g, "kept-layers", "terrain").value_or(-1); };
    // The terrain painted with its ground, and at rest.
    long rested = -1;
    ASSERT_TRUE(wait_until([&] {
        const long n = paints();
        const bool same = n > 0 && !probed_value(g, "ground-shown").empty() && n == rested;
        rested = n;
        if (!same)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return same;
    })) << g.probe();
    const std::unique_ptr<LineClient> client = connect_at_once(port);
    ASSERT_TRUE(client->ok());
    client->send(R"({"type":"Hello","client":"test","version":1,"role":"editor"})");
    const auto until = [&](std::string_view marker) {
        for (int i = 0; i < 100; ++i)
            if (const auto line = client->line(); line && line->find(marker) != std::string::npos)
                return true;
        return false;
    };
    ASSERT_TRUE(until("Welcome"));
    const struct {
        const char *what;
        std::string request, answer;
    } steps[] = {
        {"the delete", R"({"type":"Edit","command":)" + edit::EditCommand(edit::Delete{{"t"}, false}).to_text() +
                           R"(,"request_id":1})",
         R"("request_id":1)"},
        {"its undo", R"({"type":"History","action":"undo","request_id":2})", R"("request_id":2)"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        const std::string shown = probed_value(g, "ground-shown");
        const long before = paints();
        client->send(step.request);
        ASSERT_TRUE(until(step.answer));
        ASSERT_TRUE(wait_until([&] { return probed_value(g, "ground-shown") != shown; })) << g.probe();
        // Painted anew, the layer would be within a few frames (it waits
        // for its inputs to rest a fifth of a second).
        EXPECT_FALSE(wait_until([&] { return paints() != before; }, std::chrono::milliseconds(1500)))
            << g.probe();
    }
    EXPECT_EQ(g.terminate(), 0);
}

// The buildings view's kit buttons carry their previews as GL textures:
// the 48 × 48 picture on the screen is more than the button behind it.
TEST(PlanPicture, KitPreviewShowsOnItsButton) {
    TempDir dir;
    GuiProcess g({"--no-start", "--port", std::to_string(free_port())}, dir.path() / "config",
                 {"GTK_THEME=Adwaita"});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.probed("pal-buildings").has_value(); }))
        << g.stderr_text();
    auto clicked = g.click("pal-buildings");
    ASSERT_TRUE(clicked.ok()) << clicked.error();
    const std::string key = "kit/Faller/110099";
    std::optional<ui::ProbeEntry> button, preview;
    ASSERT_TRUE(wait_until([&] {
        button = g.probed(key);
        preview = g.probed(key + "/preview");
        return button && preview;
    })) << "no preview beside " << key;
    EXPECT_EQ(preview->w, 48);
    EXPECT_EQ(preview->h, 48);
    const auto shot = dir.path() / "screen.png";
    std::size_t differing = 0;
    EXPECT_TRUE(wait_until([&] {
        if (!g.screenshot(shot).ok())
            return false;
        const std::optional<Picture> p = read_png(shot);
        if (!p)
            return false;
        auto pixel = [&](int x, int y) {
            return &p->rgb[(static_cast<std::size_t>(y) * p->width + x) * 3];
        };
        // The button's own face, right of its text.
        const std::uint8_t *face = pixel(static_cast<int>(button->x + button->w - 4),
                                         static_cast<int>(button->y + button->h / 2));
        differing = 0;
        for (int y = static_cast<int>(preview->y); y < static_cast<int>(preview->y + 48); ++y)
            for (int x = static_cast<int>(preview->x); x < static_cast<int>(preview->x + 48); ++x) {
                if (x < 0 || y < 0 || x >= p->width || y >= p->height)
                    continue;
                const std::uint8_t *q = pixel(x, y);
                if (std::abs(q[0] - face[0]) + std::abs(q[1] - face[1]) + std::abs(q[2] - face[2]) > 40)
                    ++differing;
            }
        // The station's picture covers about a third of its square.
        return differing > 48 * 48 / 10;
    })) << differing << " pixels of the preview differ from the button";
    EXPECT_EQ(g.terminate(), 0);
}

} // namespace
} // namespace cv::gui::test
