// cv-gui as users run it: a real window under a private Xvfb, its own
// configuration folder and port, watched through its title, its probe file,
// its frame picture and its port.

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "app/modules/module_wizard.hpp"
#include "app_fixture.hpp"
#include "cv/edit/modules.hpp"
#include "cv/edit/session.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/layout/join.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/file_text.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/cars.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "harness/png.hpp"
#include "harness/window_close.hpp"
#include "plan_fixture.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {
namespace {

using cv::test::file_text;

// The probe's entry of `key` once two reads 0.3 s apart agree, as the
// window and its panels settle after the first frames.
std::optional<ui::ProbeEntry> settled(const GuiProcess &g, const char *key) {
    std::optional<ui::ProbeEntry> now, before;
    const bool ok = wait_until([&] {
        before = std::exchange(now, g.probed(key));
        if (now && before && now->value == before->value && now->x == before->x && now->y == before->y)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return false;
    });
    return ok ? now : std::nullopt;
}

// How many frames of `g` ran shortcuts so far, and whether the last that
// did ran `action` after `before` such frames: the probe's "shortcuts-last"
// stays until the next, so a read frames after the key still sees it.
std::uint64_t shortcut_frames(const GuiProcess &g) {
    const auto e = g.probed("shortcuts-last");
    return e ? std::stoull(e->state) : 0;
}
bool ran_shortcut(const GuiProcess &g, std::string_view action, std::uint64_t before) {
    const auto e = g.probed("shortcuts-last");
    return e && e->value == action && std::stoull(e->state) > before;
}

// Where the canvas shows plan points: "zoom pan.x pan.y" of its probe.
struct CanvasMapping {
    float x = 0, y = 0, zoom = 0, pan_x = 0, pan_y = 0;
    std::pair<float, float> screen(double px, double py) const {
        return {x + static_cast<float>((px - pan_x) * zoom), y + static_cast<float>((py - pan_y) * zoom)};
    }
};
std::optional<CanvasMapping> canvas_mapping(const GuiProcess &g) {
    const std::optional<ui::ProbeEntry> canvas = settled(g, "canvas");
    CanvasMapping m;
    if (!canvas || std::sscanf(canvas->value.c_str(), "%f %f %f", &m.zoom, &m.pan_x, &m.pan_y) != 3 ||
        !(m.zoom > 0))
        return std::nullopt;
    m.x = canvas->x;
    m.y = canvas->y;
    return m;
}

std::string status_of(const GuiProcess &g) {
    const std::optional<ui::ProbeEntry> e = g.probed("status-line");
    return e ? e->value : "";
}

// A client of the editor's listener once it answers, its Hello sent in
// `role`; none before the deadline.
std::unique_ptr<LineClient> said_hello(std::uint16_t port, std::string_view role) {
    std::unique_ptr<LineClient> c;
    if (!wait_until([&] {
            c = std::make_unique<LineClient>(port);
            return c->ok();
        }))
        return nullptr;
    c->send(R"({"type":"Hello","client":"t","version":1,"role":")" + std::string(role) + R"("})");
    return c;
}

class Window : public ::testing::Test {
  protected:
    TempDir dir;
    const std::uint16_t port = free_port();
    std::string port_text() const { return std::to_string(port); }
    std::filesystem::path config() const { return dir.path() / "config"; }
};

TEST_F(Window, OpensTitledCorvaneAndListensOnLoopback) {
    GuiProcess g({"--port", port_text()}, config());
    ASSERT_TRUE(g.x().ok()) << "Xvfb did not start";
    ASSERT_TRUE(g.window()) << g.stderr_text();
    EXPECT_EQ(g.window_size(), "1500x950");
    // The built-in icon, 128 pixels square: set just after the window is mapped.
    EXPECT_TRUE(wait_until([&] {
        return g.window_property("_NET_WM_ICON").find("Icon (128 x 128)") != std::string::npos;
    })) << g.window_property("_NET_WM_ICON").substr(0, 200);
    EXPECT_TRUE(wait_until([&] { return g.window_name() == "Corvane"; })) << g.window_name();
    EXPECT_TRUE(wait_until([&] { return LineClient(port).ok(); }));
    // The start page: nothing of the plan's furniture.
    EXPECT_TRUE(wait_until([&] { return g.probed("panel-start").has_value(); }));
    EXPECT_FALSE(g.probed("panel-toolbar"));
    EXPECT_TRUE(g.screenshot(dir.path() / "start.png").ok());
    EXPECT_EQ(g.terminate(), 0);
}

TEST_F(Window, NoStartShowsTheUntitledPlanAndWelcomesAViewer) {
    GuiProcess g({"--no-start", "--port", port_text()}, config(),
                 {"GTK_THEME=Adwaita", GuiProcess::taking_pictures(config())});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    EXPECT_TRUE(wait_until([&] { return g.window_name() == "Untitled layout — Corvane"; }))
        << g.window_name();
    std::unique_ptr<LineClient> viewer = said_hello(port, "viewer");
    ASSERT_TRUE(viewer) << "nobody listens on " << port;
    EXPECT_EQ(
        viewer->line(),
        R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"Untitled layout"})");

    // The light theme: panels in its fill, the chosen tool in its accent.
    ASSERT_TRUE(wait_until([&] { return g.probed("tool-flex").has_value(); }));
    auto picture = read_png(g.picture_file());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(has_colour(*picture, *g.probed("tool-select"), 37, 99, 235));
    EXPECT_TRUE(has_colour(*picture, *g.probed("panel-status"), 242, 243, 246));

    // Keys through the window's own callbacks: Ctrl+Shift+Z is redo alone,
    // a tap of the space bar turns.
    const std::pair<const char *, const char *> typed[] = {{"ctrl+shift+z", "act-redo"},
                                                           {"space", "act-turn"}};
    for (const auto &[combo, action] : typed) {
        const std::uint64_t before = shortcut_frames(g);
        ASSERT_TRUE(g.keys(combo).ok()) << combo;
        EXPECT_TRUE(wait_until([&, action = action] { return ran_shortcut(g, action, before); }))
            << combo;
    }

    // A click through the window itself chooses a tool.
    ASSERT_TRUE(g.click("tool-flex").ok());
    EXPECT_TRUE(wait_until([&] {
        auto e = g.probed("tool-flex");
        return e && e->state.find("selected") != std::string::npos;
    }));
    EXPECT_EQ(g.terminate(), 0);
}

TEST_F(Window, CtrlCPutsTheSelectedTrackOnTheClipboard) {
    // Two library straights, one after the other.
    edit::EditSession plan(tracklib::Library::global(), new_layout("Copy"));
    edit::AddPiece piece;
    piece.system = std::string(kDefaultSystem);
    piece.part_no = "24188";
    piece.pose = Pose{{0, 0}, 0};
    ASSERT_TRUE(plan.apply(edit::EditCommand(piece)).ok());
    piece.pose = Pose{{188.3, 0}, 0};
    ASSERT_TRUE(plan.apply(edit::EditCommand(piece)).ok());
    const auto file = dir.path() / "copy.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, plan.layout()).ok());

    GuiProcess g({file.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "copy.cv-layout.json — Corvane"; }))
        << g.window_name();
    // The selection comes from an editor client on loopback; the editor
    // tells its clients once it holds it.
    std::unique_ptr<LineClient> client = said_hello(port, "editor");
    ASSERT_TRUE(client) << "nobody listens on " << port;
    ASSERT_TRUE(client->line()); // Welcome
    std::string ids;
    for (const Edge &e : plan.layout().edges)
        ids += (ids.empty() ? "\"" : ",\"") + e.id + "\"";
    client->send(R"({"type":"Select","ids":[)" + ids + "]}");
    EXPECT_TRUE(wait_until([&] {
        auto line = client->poll_line();
        return line && line->find(R"("type":"Selection")") != std::string::npos &&
               line->find(R"("from":"editor")") != std::string::npos;
    }));
    const std::uint64_t before = shortcut_frames(g);
    ASSERT_TRUE(g.keys("ctrl+c").ok());
    EXPECT_TRUE(wait_until([&] { return ran_shortcut(g, "act-copy", before); }));
    std::string text;
    EXPECT_TRUE(wait_until([&] {
        text = g.clipboard_text();
        return text.find("\"corvane_clip\":1") != std::string::npos;
    })) << text;
    // Compact, members in byte order.
    EXPECT_TRUE(text.starts_with(R"({"anchor":{"heading":)")) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_NE(text.find(R"("combination":{"format_version":1,"name":"clipboard","pieces":[{"heading":)"),
              std::string::npos)
        << text;
    EXPECT_EQ(g.terminate(), 0);
}

TEST_F(Window, ACopiedModuleGoesOnTheClipboardAndPastesBack) {
    // One board of the module "Harbour" around the plan's middle; its one
    // straight lies near a corner, away from where the click lands.
    Layout plan = new_layout("Modules");
    Module harbour;
    harbour.id = "harbour";
    harbour.name = "Harbour";
    plan.modules.push_back(harbour);
    Board board;
    board.outline = {{0, 0}, {1200, 0}, {1200, 600}, {0, 600}};
    board.module = "harbour";
    plan.boards.push_back(board);
    plans::add_node(plan, "s0", {100, 100});
    plans::add_node(plan, "s1", {300, 100});
    plan.edges.push_back(plans::straight("s", "s0", "s1", {100, 100}, {300, 100}));
    const auto file = dir.path() / "modules.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, plan).ok());

    GuiProcess g({file.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.probed("canvas").has_value(); }));
    ASSERT_TRUE(g.click("canvas").ok()); // selects the board under the plan's middle
    std::string text;
    EXPECT_TRUE(wait_until([&] {
        if (!g.keys("ctrl+c").ok())
            return false;
        text = g.clipboard_text();
        return text.find("\"module\":{") != std::string::npos;
    })) << text.substr(0, 200);
    EXPECT_TRUE(text.starts_with(R"({"corvane_clip":1,"module":{)")) << text.substr(0, 200);
    ASSERT_TRUE(g.keys("ctrl+v").ok());
    EXPECT_TRUE(wait_until([&] {
        auto e = g.probed("status-line");
        return e && e->value == "Module Harbour pasted";
    })) << (g.probed("status-line") ? g.probed("status-line")->value : std::string("no status"));
    EXPECT_EQ(g.terminate(), 0);
}

TEST_F(Window, DraggingAPieceOntoAnOpenEndJoinsItInOneStep) {
    // Two library straights of 188.3 mm with a gap of 211.7 mm between them.
    edit::EditSession plan(tracklib::Library::global(), new_layout("Drag"));
    edit::AddPiece piece;
    piece.system = std::string(kDefaultSystem);
    piece.part_no = "24188";
    piece.pose = Pose{{0, 0}, 0};
    ASSERT_TRUE(plan.apply(edit::EditCommand(piece)).ok());
    piece.pose = Pose{{400, 0}, 0};
    ASSERT_TRUE(plan.apply(edit::EditCommand(piece)).ok());
    const auto file = dir.path() / "drag.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, plan.layout()).ok());
    ASSERT_EQ(open_end_nodes(plan.layout()).size(), 4u);

    GuiProcess g({file.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "drag.cv-layout.json — Corvane"; }))
        << g.window_name();
    const std::optional<SteadyCanvas> canvas = steady_canvas(g);
    ASSERT_TRUE(canvas);
    auto screen = [&](double x, double y) { return canvas->screen(x, y); };
    // The second piece by its middle, its free end brought 2 mm short of
    // the first piece's end.
    ASSERT_TRUE(g.drag(screen(494, 0), screen(494 - 400 + 188.3 + 2, 0)).ok());
    EXPECT_TRUE(wait_until([&] {
        auto status = g.probed("status-line");
        return status && status->value.starts_with("Move and join");
    })) << (g.probed("status-line") ? g.probed("status-line")->value : "");
    ASSERT_TRUE(g.keys("ctrl+s").ok());
    std::optional<Layout> saved;
    EXPECT_TRUE(wait_until([&] {
        auto l = load_layout_file(file);
        if (l.ok() && open_end_nodes(*l).size() == 2)
            saved = *l;
        return saved.has_value();
    }));
    EXPECT_EQ(g.terminate(), 0);
}

// Whether the window, nobody at it, comes to rest within `deadline`: for
// 3 s on end it draws no frame (its probe's "drawn" count stands) while
// it goes on processing them (its "frame" count grows: it answers, it is
// not stuck). Three seconds, so that a frame asked for now and then (a
// timer of a second or two) does not pass for rest between two of them.
bool comes_to_rest(const GuiProcess &g, std::chrono::milliseconds deadline) {
    const auto count = [&](const char *key) {
        const std::optional<ui::ProbeEntry> e = g.probed(key);
        return e ? std::stoll(e->value) : -1;
    };
    long long drawn = count("drawn"), frames = count("frame");
    auto since = std::chrono::steady_clock::now();
    return wait_until(
        [&] {
            const long long d = count("drawn");
            if (d < 0 || d != drawn) {
                drawn = d;
                frames = count("frame");
                since = std::chrono::steady_clock::now();
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return std::chrono::steady_clock::now() - since >= std::chrono::seconds(3) &&
                   count("frame") >= frames + 5;
        },
        deadline);
}

// Nobody at the window, the editor draws no frame while nothing changes,
// and it comes back to that after an edit: a client's move of a piece off
// its neighbour and back, and a hand's drag of another piece off its
// neighbour (each marks an open end, whose ring pulses a while).
// The window shows its frames as on a user's screen (no pictures taken,
// which would have every frame drawn).
TEST_F(Window, AfterAClientsMoveAndAHandsDragTheWindowRestsAgain) {
    // Three library straights of 188.3 mm joined end to end from (0, 0):
    // the client moves the last, the hand the first.
    edit::EditSession plan(tracklib::Library::global(), new_layout("Rest"));
    edit::AddPiece piece;
    piece.system = std::string(kDefaultSystem);
    piece.part_no = "24188";
    piece.pose = Pose{{0, 0}, 0};
    ASSERT_TRUE(plan.apply(edit::EditCommand(piece)).ok());
    piece.pose.reset();
    for (int i = 0; i < 2; ++i) {
        piece.at = EdgeEnd{plan.layout().edges.back().id, End::B};
        ASSERT_TRUE(plan.apply(edit::EditCommand(piece)).ok());
    }
    ASSERT_EQ(open_end_nodes(plan.layout()).size(), 2u);
    const std::string moved = plan.layout().edges.back().id;
    const auto file = dir.path() / "rest.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, plan.layout()).ok());

    GuiProcess g({file.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    const std::optional<SteadyCanvas> canvas = steady_canvas(g);
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(comes_to_rest(g, kDeadline)) << "at rest before any edit";

    const auto drawn = [&] { return std::stoll(probed_value(g, "drawn")); };
    const long long before_move = drawn();
    {
        std::unique_ptr<LineClient> c = said_hello(port, "editor");
        ASSERT_TRUE(c);
        for (const int request : {1, 2})
            c->send(R"({"type":"Edit","command":{"op":"move","edges":[")" + moved + R"("],"dx":)" +
                    (request == 1 ? "50" : "-50") + R"(,"dy":0,"strand":false},"request_id":)" +
                    std::to_string(request) + "}");
        for (int answers = 0; answers < 2;) {
            const std::optional<std::string> l = c->line();
            ASSERT_TRUE(l) << g.stderr_text();
            if (l->find(R"("type":"EditResult")") != std::string::npos) {
                EXPECT_NE(l->find(R"("ok":true)"), std::string::npos) << *l;
                ++answers;
            }
        }
    }
    EXPECT_TRUE(comes_to_rest(g, std::chrono::seconds(40)))
        << "at rest after the client's move and back";
    EXPECT_GT(drawn(), before_move) << "the moves were drawn";

    const long long before_drag = drawn();
    const std::pair<float, float> at = canvas->screen(94, 0), there = canvas->screen(-6, 0);
    ASSERT_TRUE(g.drag(at, there).ok());
    EXPECT_TRUE(comes_to_rest(g, std::chrono::seconds(40))) << "at rest after the drag";
    EXPECT_GT(drawn(), before_drag) << "the drag was drawn";
    EXPECT_EQ(g.terminate(), 0);
}

// A plan big enough that the canvas keeps its track as one picture: a
// triangle of loose straights (row r holds r + 1 of them, from the tip
// down), panned with Space and a drag, shows track where the triangle has
// some and none where it has none.
TEST_F(Window, ABigPlanPannedByADragShowsItsTrackWhereItWent) {
    constexpr int kRows = 56; // 1,596 pieces
    Layout plan = new_layout("Triangle");
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c <= r; ++c) {
            const std::string id = "p" + std::to_string(r) + "-" + std::to_string(c);
            const Vec2 at{150.0 * c, 150.0 * r};
            plan.nodes.push_back(Node{id + ".a", Vec3{at.x, at.y, 0}});
            plan.nodes.push_back(Node{id + ".b", Vec3{at.x + 100, at.y, 0}});
            Edge e;
            e.id = id;
            e.a = id + ".a";
            e.b = id + ".b";
            e.geometry = Straight{at, at + Vec2{100, 0}};
            e.length_mm = 100;
            e.source.index = plan.edges.size();
            e.source.part_no = "24188";
            plan.edges.push_back(std::move(e));
        }
    const auto file = dir.path() / "triangle.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, plan).ok());

    GuiProcess g({file.string(), "--port", port_text()}, config(),
                 {GuiProcess::taking_pictures(config())});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    const std::optional<SteadyCanvas> opened = steady_canvas(g);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(g.key_down("space").ok());
    const std::pair<float, float> from = opened->screen(150.0 * kRows / 2, 150.0 * kRows / 2);
    ASSERT_TRUE(g.drag(from, {from.first + 90, from.second + 60}).ok());
    ASSERT_TRUE(g.key_up("space").ok());
    const std::optional<SteadyCanvas> panned = steady_canvas(g);
    ASSERT_TRUE(panned);
    ASSERT_NE(panned->pan_x, opened->pan_x) << "the drag panned the view";

    // Near the triangle's tip: the start of row 10, which every row has,
    // and row 0 ten pieces along, which only the rows from 10 on have.
    const std::pair<double, double> full{50, 1500}, bare{1550, 0};
    const ui::ProbeEntry &c = panned->entry;
    for (auto [x, y] : {full, bare}) {
        const auto [sx, sy] = panned->screen(x, y);
        ASSERT_TRUE(sx > c.x + 8 && sx < c.x + c.w - 8 && sy > c.y + 8 && sy < c.y + c.h - 8)
            << "plan point " << x << " " << y << " is on the canvas";
    }
    // The light theme's track line, in a box of 16 points about a plan point.
    auto ink_at = [&](const Picture &p, std::pair<double, double> at) {
        const auto [sx, sy] = panned->screen(at.first, at.second);
        return has_colour(p, ui::ProbeEntry{"near", sx - 8, sy - 8, 16, 16, {}, {}, {}}, 70, 78, 90, 40);
    };
    EXPECT_TRUE(wait_until([&] {
        const std::optional<Picture> p = read_png(g.picture_file());
        return p && ink_at(*p, full) && !ink_at(*p, bare);
    })) << "track where the triangle has some, none where it has none";
    EXPECT_EQ(g.terminate(), 0);
}

TEST_F(Window, FilePropertiesOpensThePlanSettingsAndAScaleIsOneStep) {
    const auto file = dir.path() / "scale.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, chain(2)).ok());
    GuiProcess g({file.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(settled(g, "menu-file"));
    ASSERT_TRUE(g.click("menu-file").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("menu-properties").has_value(); }));
    ASSERT_TRUE(g.click("menu-properties").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("props-scale").has_value(); }));
    EXPECT_EQ(settled(g, "props-scale")->value, "1:87 (H0)");
    EXPECT_TRUE(g.screenshot(dir.path() / "properties.png").ok());
    ASSERT_TRUE(g.click("props-scale").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("props-scale-0").has_value(); }));
    ASSERT_TRUE(g.click("props-scale-0").ok());
    EXPECT_TRUE(wait_until([&] {
        const auto e = g.probed("props-scale");
        return e && e->value == "1:220 (Z)";
    }));
    // One undo step takes it back, and there is no other.
    ASSERT_TRUE(g.keys("ctrl+z").ok());
    EXPECT_TRUE(wait_until([&] {
        const auto scale = g.probed("props-scale");
        const auto undo = g.probed("hist-undo");
        return scale && scale->value == "1:87 (H0)" && undo &&
               undo->state.find("disabled") != std::string::npos;
    }));
    EXPECT_EQ(g.terminate(), 0);
}

TEST_F(Window, MakeBoardsFromTwoClosedDrawingsIsOneStep) {
    Layout l = chain(2);
    l.name = "shapes";
    Drawing open;
    open.points = {{0, 500}, {300, 500}, {300, 800}};
    Drawing closed = open;
    closed.closed = true;
    closed.points = {{0, 100}, {400, 100}, {400, 400}, {0, 400}};
    Drawing triangle = closed;
    triangle.points = {{500, 100}, {800, 100}, {650, 400}};
    l.drawings = {closed, open, triangle};
    const auto file = dir.path() / "shapes.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, l).ok());
    GuiProcess g({file.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    const std::optional<ui::ProbeEntry> button = settled(g, "shape-make-boards");
    ASSERT_TRUE(button) << g.probe();
    EXPECT_EQ(button->value, "Make boards from 2 shapes");
    EXPECT_FALSE(g.probed("insp-board"));
    ASSERT_TRUE(g.click("shape-make-boards").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("insp-board") && !g.probed("shape-make-boards"); }))
        << g.probe();
    ASSERT_TRUE(g.keys("ctrl+s").ok());
    EXPECT_TRUE(wait_until([&] {
        auto saved = load_layout_file(file);
        return saved.ok() && saved->boards.size() == 2 && saved->drawings.size() == 1;
    }));
    // One Ctrl+Z takes both back, and there is no step before it.
    ASSERT_TRUE(g.keys("ctrl+z").ok());
    EXPECT_TRUE(wait_until([&] {
        const auto again = g.probed("shape-make-boards");
        const auto undo = g.probed("hist-undo");
        return again && again->value == "Make boards from 2 shapes" && !g.probed("insp-board") && undo &&
               undo->state.find("disabled") != std::string::npos;
    })) << g.probe();
    EXPECT_EQ(g.terminate(), 0);
}

// Two closed drawings made boards where they overlap: the problems list
// says so, with the area they share.
TEST_F(Window, BoardsMadeFromTwoOverlappingShapesAreMentioned) {
    Layout l = new_layout("shapes");
    Drawing a;
    a.closed = true;
    a.points = {{0, 0}, {1200, 0}, {1200, 600}, {0, 600}};
    Drawing b = a;
    b.points = {{1000, 300}, {2000, 300}, {2000, 900}, {1000, 900}};
    l.drawings = {a, b};
    const auto file = dir.path() / "shapes.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, l).ok());
    GuiProcess g({file.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    const std::optional<ui::ProbeEntry> button = settled(g, "shape-make-boards");
    ASSERT_TRUE(button) << g.probe();
    ASSERT_TRUE(g.click("shape-make-boards").ok());
    ASSERT_TRUE(wait_until([&] { return probed_value(g, "status-problems") == "1 problem"; }))
        << probed_value(g, "status-problems");
    ASSERT_TRUE(g.click("status-problems").ok());
    EXPECT_TRUE(wait_until([&] {
        return probed_value(g, "prob-row:0")
            .starts_with("boards 1 and 2 overlap by 0.06 m² at the same height");
    })) << g.probe();
    EXPECT_EQ(g.terminate(), 0);
}

TEST_F(Window, HeldPortShowsTheNoticeUntilItIsFree) {
    auto held = std::make_unique<PortHolder>(port);
    ASSERT_TRUE(held->ok());
    GuiProcess g({"--no-start", "--developer", "--port", port_text()}, config(),
                 {"GTK_THEME=Adwaita:dark", GuiProcess::taking_pictures(config())});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    const std::string addr = "127.0.0.1:" + port_text();
    std::optional<ui::ProbeEntry> notice;
    ASSERT_TRUE(wait_until([&] {
        notice = g.probed("not-listening");
        return notice.has_value();
    }));
    EXPECT_EQ(notice->value, "Not listening on " + addr + " (port in use)");
    // Drawn in the dark theme's red.
    auto picture = read_png(g.picture_file());
    ASSERT_TRUE(picture);
    EXPECT_TRUE(has_colour(*picture, *notice, 250, 120, 110));

    held.reset();
    EXPECT_TRUE(wait_until([&] {
        auto status = g.probed("status-listening");
        return status && status->value == "Listening on " + addr;
    }));
    EXPECT_FALSE(g.probed("not-listening"));
    EXPECT_TRUE(LineClient(port).ok());
    EXPECT_EQ(g.terminate(), 0);
}

TEST_F(Window, SigtermStoresTheSettingsAndTheNextStartSpeaksThem) {
    {
        GuiProcess g({"--no-start", "--port", port_text()}, config());
        ASSERT_TRUE(g.window()) << g.stderr_text();
        ASSERT_TRUE(wait_until([&] { return g.window_name() == "Untitled layout — Corvane"; }));
        EXPECT_EQ(g.terminate(), 0);
    }
    const std::string first = file_text(config() / "settings.json");
    for (const char *key :
         {"\"recent_trains\"", "\"recent_files\"", "\"developer\"", "\"lang\": null",
          "\"tips_seen\"", "\"share_network\"", "\"check_updates\""})
        EXPECT_NE(first.find(key), std::string::npos) << key << "\n" << first;

    // "Deutsch" chosen in the settings and the dark appearance: SIGTERM
    // stores "de" and the theme, and the next start speaks German.
    {
        GuiProcess g({"--no-start", "--port", port_text()}, config());
        ASSERT_TRUE(g.window()) << g.stderr_text();
        // Each click until what it opens shows, as a user clicks again
        // on a window that was still coming up.
        const std::pair<const char *, const char *> steps[] = {
            {"menu-file", "menu-settings"},
            {"menu-settings", "set-language"},
            {"set-language", "lang-de"},
        };
        for (const auto &step : steps) {
            const char *key = step.first, *opens = step.second;
            ASSERT_TRUE(wait_until([&] { return g.probed(key).has_value(); })) << key;
            EXPECT_TRUE(wait_until([&] {
                return g.click(key).ok() && wait_until([&] { return g.probed(opens).has_value(); },
                                                       std::chrono::milliseconds(1500));
            })) << key;
        }
        // The choice too, until the window speaks German: a click on a
        // list that was still being placed misses.
        const auto german = [&] {
            auto e = g.probed("set-appearance-label");
            return e && e->value == "Erscheinungsbild";
        };
        EXPECT_TRUE(wait_until([&] {
            if (g.probed("lang-de"))
                (void)g.click("lang-de");
            else if (g.probed("set-language"))
                (void)g.click("set-language");
            return wait_until(german, std::chrono::milliseconds(1500));
        }));
        ASSERT_TRUE(wait_until([&] { return g.probed("set-appearance-dark").has_value(); }));
        ASSERT_TRUE(g.click("set-appearance-dark").ok());
        EXPECT_TRUE(wait_until([&] {
            auto e = g.probed("set-language");
            return e && e->value == "Deutsch";
        }));
        EXPECT_TRUE(wait_until([&] {
            auto e = g.probed("set-appearance-dark");
            return e && e->state.find("selected") != std::string::npos;
        }));
        EXPECT_TRUE(g.screenshot(dir.path() / "settings.png").ok());
        EXPECT_EQ(g.terminate(), 0);
    }
    EXPECT_NE(file_text(config() / "settings.json").find("\"lang\": \"de\""), std::string::npos);
    EXPECT_NE(file_text(config() / "imgui.ini").find("theme=dark"), std::string::npos);
    GuiProcess g({"--no-start", "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    EXPECT_TRUE(wait_until([&] { return g.window_name() == "Unbenannte Anlage — Corvane"; }))
        << g.window_name();
    EXPECT_TRUE(wait_until([&] {
        auto e = g.probed("tool-select");
        return e && e->value == "Auswählen";
    }));
    EXPECT_EQ(g.terminate(), 0);
    EXPECT_NE(file_text(config() / "settings.json").find("\"lang\": \"de\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(config() / "imgui.ini"));
}

TEST_F(Window, DraggingAProfilePointSetsTheSnappedHeight) {
    // 10 %: above the steepest grade allowed.
    const auto file = dir.path() / "climb.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, climb()).ok());

    GuiProcess g({file.string(), "--port", port_text()}, config(),
                 {"GTK_THEME=Adwaita", GuiProcess::taking_pictures(config())});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "climb.cv-layout.json — Corvane"; }))
        << g.window_name();
    const std::optional<CanvasMapping> canvas = canvas_mapping(g);
    ASSERT_TRUE(canvas) << g.probe();
    ASSERT_TRUE(g.click("tool-grade").ok());
    ASSERT_TRUE(wait_until([&] {
        auto e = g.probed("tool-grade");
        return e && e->state.find("selected") != std::string::npos;
    }));
    const std::pair<float, float> middle = canvas->screen(150, 0);
    ASSERT_TRUE(g.drag(middle, middle, 1).ok()); // a click on the middle piece
    const std::optional<ui::ProbeEntry> point = settled(g, "profile-point-1");
    ASSERT_TRUE(point) << g.probe();
    // The plot shows the climb in the error colour of the light theme.
    ASSERT_TRUE(wait_until([&] {
        auto picture = read_png(g.picture_file());
        auto plot = g.probed("profile-plot");
        return picture && plot && has_colour(*picture, *plot, 210, 50, 45);
    }));
    const float px = point->x + point->w / 2, py = point->y + point->h / 2;
    ASSERT_TRUE(g.drag({px, py}, {px, py - 40}, 6).ok());
    EXPECT_TRUE(wait_until([&] { return status_of(g).starts_with("Set the height"); })) << status_of(g);
    ASSERT_TRUE(g.keys("ctrl+s").ok());
    std::optional<double> z;
    EXPECT_TRUE(wait_until([&] {
        auto saved = load_layout_file(file);
        if (saved.ok())
            if (const Node *n = node_by_id(*saved, "n1"); n && n->pos.z > 10.5)
                z = n->pos.z;
        return z.has_value();
    }));
    ASSERT_TRUE(z);
    EXPECT_DOUBLE_EQ(*z, std::round(*z)) << "snapped to whole mm";
    EXPECT_EQ(g.terminate(), 0);
}

// A ridge held at 60, 90 and 60 mm along a straight terrain profile of
// 1000 mm across a board.
Layout ridge() {
    Layout l;
    l.name = "ridge";
    Board b = Board::rectangle("Base", 1200, 400);
    b.z_mm = 50;
    l.boards.push_back(b);
    Terrain t;
    cv::Profile p;
    p.points = {{100, 200}, {1100, 200}};
    p.heights = {{0, 60}, {500, 90}, {1000, 60}};
    t.profiles.push_back(p);
    l.terrain = t;
    return l;
}

TEST_F(Window, DraggingAHeldPointOfTheSectionStripRaisesTheProfile) {
    const auto file = dir.path() / "ridge.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, ridge()).ok());

    GuiProcess g({file.string(), "--port", port_text()}, config(),
                 {"GTK_THEME=Adwaita", GuiProcess::taking_pictures(config())});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "ridge.cv-layout.json — Corvane"; }))
        << g.window_name();
    const std::optional<CanvasMapping> canvas = canvas_mapping(g);
    ASSERT_TRUE(canvas) << g.probe();
    ASSERT_TRUE(g.click("tool-terrain").ok());
    ASSERT_TRUE(wait_until([&] {
        auto e = g.probed("tool-terrain");
        return e && e->state.find("selected") != std::string::npos;
    }));
    // A click on the profile's line, away from its points, picks it, and
    // the strip opens under the plan with its three held points.
    const std::pair<float, float> on_line = canvas->screen(350, 200);
    ASSERT_TRUE(g.drag(on_line, on_line, 1).ok());
    const std::optional<ui::ProbeEntry> point = settled(g, "strip-point-1");
    ASSERT_TRUE(point) << g.probe();
    EXPECT_EQ(point->value, "90.0");
    EXPECT_TRUE(g.probed("strip-point-2").has_value());
    // The held points' curve in the strip's accent.
    EXPECT_TRUE(wait_until([&] {
        auto picture = read_png(g.picture_file());
        auto plot = g.probed("strip-plot");
        return picture && plot && has_colour(*picture, *plot, 124, 58, 237);
    }));

    // The drag again, as a hand tries again, while a window slowed by a
    // busy machine had the point elsewhere than its probe said.
    EXPECT_TRUE(wait_until([&] {
        if (status_of(g).starts_with("Set height"))
            return true;
        const std::optional<ui::ProbeEntry> at = settled(g, "strip-point-1");
        if (!at || at->value != "90.0") // moved: its step is on its way
            return false;
        const float px = at->x + at->w / 2, py = at->y + at->h / 2;
        return g.drag({px, py}, {px, py - 30}, 6).ok() &&
               wait_until([&] { return status_of(g).starts_with("Set height"); },
                          std::chrono::milliseconds(3000));
    })) << status_of(g);
    ASSERT_TRUE(g.keys("ctrl+s").ok());
    std::vector<ProfilePoint> held;
    EXPECT_TRUE(wait_until([&] {
        auto saved = load_layout_file(file);
        if (saved.ok() && saved->terrain && saved->terrain->profiles.size() == 1 &&
            saved->terrain->profiles[0].heights.size() == 3 &&
            saved->terrain->profiles[0].heights[1].height_mm > 95)
            held = saved->terrain->profiles[0].heights;
        return !held.empty();
    }));
    ASSERT_EQ(held.size(), 3u);
    EXPECT_NEAR(held[1].at_mm, 500, 1.5) << "a drag straight up keeps its place";
    EXPECT_DOUBLE_EQ(held[1].height_mm, std::round(2 * held[1].height_mm) / 2) << "snapped to 0.5 mm";
    EXPECT_EQ(held[0], (ProfilePoint{0, 60}));
    EXPECT_EQ(held[2], (ProfilePoint{1000, 60}));
    EXPECT_EQ(g.terminate(), 0);
}

// A ring of guide wire: four quarter circles of radius 400 mm round
// (500, 500), and the built-in car profile.
Layout guide_ring() {
    Layout l;
    l.name = "ring";
    l.settings.car_profile = "viessmann";
    Vec2 at{500, 100};
    for (int k = 0; k < 4; ++k) {
        const std::string a = "n" + std::to_string(k), b = "n" + std::to_string((k + 1) % 4);
        Edge e = cv::test::arc("g" + std::to_string(k), a, b, at, 90.0 * k, 400, 90);
        e.guide = true;
        l.nodes.push_back(cv::test::node(a, at.x, at.y));
        at = cv::test::arc_end(e);
        l.edges.push_back(std::move(e));
    }
    return l;
}

// The last of the Frames a viewer has been sent so far, without waiting.
std::optional<sim::Frame> last_frame(LineClient &viewer) {
    std::optional<sim::Frame> frame;
    while (auto line = viewer.poll_line()) {
        auto msg = protocol::ServerMsg::from_line(*line);
        if (msg.ok())
            if (const sim::Frame *f = std::get_if<sim::Frame>(&msg->kind))
                frame = *f;
    }
    return frame;
}

// The newest Frame once one has come; none before the deadline.
std::optional<sim::Frame> next_frame(LineClient &viewer) {
    std::optional<sim::Frame> frame;
    wait_until([&] {
        frame = last_frame(viewer);
        return frame.has_value();
    });
    return frame;
}

TEST_F(Window, TwoPlacedTrucksRunAndAreDrawnWhereTheViewerSeesThem) {
    const auto file = dir.path() / "ring.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, guide_ring()).ok());
    TrainsFile trains;
    const RoadVehicle *truck = tracklib::CarCatalogue::global().road_vehicle("8018");
    ASSERT_TRUE(truck);
    trains.road_vehicles.push_back(*truck);
    for (const auto &[id, edge] : {std::pair{"truck1", "g0"}, std::pair{"truck2", "g2"}}) {
        CarPlacement p;
        p.id = id;
        p.vehicle = truck->id;
        p.at = TrackPos{edge, 100, Dir::AtoB};
        trains.car_placements.push_back(p);
    }
    ASSERT_TRUE(save_trains_file(dir.path() / "ring.cv-trains.json", trains).ok());

    GuiProcess g({file.string(), "--run", "--port", port_text()}, config(), {"GTK_THEME=Adwaita"});
    ASSERT_TRUE(g.window()) << g.stderr_text();
    std::unique_ptr<LineClient> viewer = said_hello(port, "viewer");
    ASSERT_TRUE(viewer) << "nobody listens on " << port;
    auto truck_ids = [](const sim::Frame &f) {
        std::vector<std::string> ids;
        for (const sim::FrameCar &c : f.cars)
            ids.push_back(c.id);
        return ids;
    };
    std::optional<sim::Frame> first;
    ASSERT_TRUE(wait_until([&] {
        first = next_frame(*viewer);
        return first && !first->cars.empty();
    })) << g.stderr_text();
    ASSERT_EQ(truck_ids(*first), (std::vector<std::string>{"truck1", "truck2"}));
    // Both move along the ring, 10 mm and more from where they were.
    auto moved = [](const sim::FrameCar &now, const sim::FrameCar &then) {
        return std::hypot(now.front[0] - then.front[0], now.front[1] - then.front[1]) > 10;
    };
    std::optional<sim::Frame> later;
    EXPECT_TRUE(wait_until([&] {
        later = next_frame(*viewer);
        return later && later->cars.size() == 2 && moved(later->cars[0], first->cars[0]) &&
               moved(later->cars[1], first->cars[1]);
    })) << (later ? later->cars.size() : 0);

    // Paused, they stay where the last Frame has them while the window is
    // taken.
    ASSERT_TRUE(wait_until([&] { return g.probed("run-play").has_value(); }));
    ASSERT_TRUE(g.click("run-play").ok());
    ASSERT_TRUE(wait_until([&] {
        auto e = g.probed("run-play");
        return e && e->value == "▶ Run";
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    std::optional<sim::Frame> still = last_frame(*viewer);
    ASSERT_TRUE(still && still->cars.size() == 2);
    const std::optional<CanvasMapping> canvas = canvas_mapping(g);
    ASSERT_TRUE(canvas) << g.probe();
    const auto window = g.window();
    ASSERT_TRUE(window);
    const auto png = dir.path() / "trucks.png";
    const Ran taken = run_program({"import", "-window", *window, png.string()},
                                  {"DISPLAY=" + g.x().display()});
    ASSERT_EQ(taken.status, 0) << taken.err;
    const std::optional<Picture> picture = read_png(png);
    ASSERT_TRUE(picture);
    for (const sim::FrameCar &c : still->cars) {
        const auto [x, y] = canvas->screen((c.front[0] + c.rear[0]) / 2, (c.front[1] + c.rear[1]) / 2);
        const ui::ProbeEntry near{c.id, x - 10, y - 10, 20, 20, "", "", ""};
        EXPECT_TRUE(has_colour(*picture, near, 240, 175, 30)) << c.id << " at " << x << ", " << y;
    }
    const auto [cx, cy] = canvas->screen(500, 500); // the ring's middle, where no truck goes
    EXPECT_FALSE(has_colour(*picture, ui::ProbeEntry{"middle", cx - 10, cy - 10, 20, 20, "", "", ""}, 240,
                            175, 30));
    EXPECT_EQ(g.terminate(), 0);
}

TEST_F(Window, AKitTurnedByItsHandleWithShiftIsSavedAtAMultipleOf15Degrees) {
    Layout l = new_layout("Kits");
    Board board;
    board.outline = {{0, 0}, {1200, 0}, {1200, 600}, {0, 600}};
    l.boards.push_back(board);
    const auto file = dir.path() / "kits.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, l).ok());
    GuiProcess g({file.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.probed("pal-buildings").has_value(); }));
    ASSERT_TRUE(g.click("pal-buildings").ok());
    const std::string kit = "kit/Faller/110099";
    ASSERT_TRUE(wait_until([&] { return g.probed(kit).has_value(); }));
    ASSERT_TRUE(g.click(kit).ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("bld-title").has_value(); })) << "not selected";
    // Saved once to learn where it landed; the view as the canvas last
    // painted it, once two reads 0.3 s apart agree.
    ASSERT_TRUE(g.keys("ctrl+s").ok());
    std::optional<Building> placed;
    ASSERT_TRUE(wait_until([&] {
        auto saved = load_layout_file(file);
        if (saved.ok() && saved->buildings.size() == 1)
            placed = saved->buildings[0];
        return placed.has_value();
    }));
    std::optional<ui::ProbeEntry> canvas;
    float zoom = 0, pan_x = 0, pan_y = 0;
    std::string last;
    ASSERT_TRUE(wait_until([&] {
        canvas = g.probed("canvas");
        if (!canvas || std::sscanf(canvas->value.c_str(), "%f %f %f", &zoom, &pan_x, &pan_y) != 3 ||
            zoom <= 0)
            return false;
        const bool steady = canvas->value == last;
        last = canvas->value;
        if (!steady)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return steady;
    }));
    // The station is 240 × 125 mm about its point; the handle stands 26
    // points above the middle of its top edge.
    const float cx = canvas->x + static_cast<float>((placed->pos.x - pan_x) * zoom);
    const float cy = canvas->y + static_cast<float>((placed->pos.y - pan_y) * zoom);
    const float top = cy - static_cast<float>(62.5 * zoom);
    const std::pair<float, float> handle{cx, top - 26};
    // 40° round the middle: Shift makes it a multiple of 15.
    const float r = cy - handle.second;
    const double a = 40 * std::numbers::pi / 180;
    const std::pair<float, float> to{cx + r * static_cast<float>(std::sin(a)),
                                     cy - r * static_cast<float>(std::cos(a))};
    ASSERT_TRUE(g.key_down("shift").ok());
    const Status dragged = g.drag(handle, to, 6);
    ASSERT_TRUE(g.key_up("shift").ok());
    ASSERT_TRUE(dragged.ok()) << dragged.error();
    ASSERT_TRUE(g.keys("ctrl+s").ok());
    std::optional<double> heading;
    EXPECT_TRUE(wait_until([&] {
        auto saved = load_layout_file(file);
        if (saved.ok() && saved->buildings.size() == 1 && saved->buildings[0].heading != 0)
            heading = saved->buildings[0].heading;
        return heading.has_value();
    })) << "the drag did not turn it";
    if (heading) {
        EXPECT_NEAR(std::remainder(*heading, 15.0), 0, 1e-9) << *heading;
    }
    EXPECT_EQ(g.terminate(), 0);
}

TEST_F(Window, ASweepOfSizesDownToOnePixelAndBackKeepsTheEditorAnswering) {
    GuiProcess g({"--no-start", "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    std::unique_ptr<LineClient> client = said_hello(port, "editor");
    ASSERT_TRUE(client) << "nobody listens on " << port;
    const std::pair<int, int> sizes[] = {
        {1500, 950}, {1000, 700}, {600, 400}, {400, 300}, {200, 150}, {120, 90},  {60, 40},
        {10, 10},    {1, 1},      {400, 1},   {1, 300},   {800, 600}, {1500, 950}};
    for (const auto &[w, h] : sizes) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        ASSERT_TRUE(g.resize(w, h).ok()) << size;
        // A frame at that size, then a query that only a running frame
        // loop answers.
        EXPECT_TRUE(wait_until([&, w = w] {
            const std::optional<ui::ProbeEntry> menu = g.probed("panel-menu");
            return !g.running() || (menu && menu->w == static_cast<float>(w));
        })) << size;
        ASSERT_TRUE(g.running()) << "ended at " << size << ": " << g.stderr_text();
        client->send(R"({"type":"Query","what":"open_ends","args":{}})");
        std::optional<std::string> answer;
        EXPECT_TRUE(wait_until([&] {
            while (auto l = client->poll_line())
                if (l->find(R"("type":"QueryResult")") != std::string::npos)
                    answer = *l;
            return answer.has_value() || !g.running();
        })) << size;
        ASSERT_TRUE(answer) << "no answer at " << size;

        if (w == 400 && h == 300) {
            // The side panels have given way: the plan keeps its space.
            const std::optional<ui::ProbeEntry> canvas = g.probed("panel-canvas");
            ASSERT_TRUE(canvas);
            EXPECT_GE(canvas->w, 200) << canvas->w;
            EXPECT_GE(canvas->h, 100) << canvas->h;
        }
    }
    EXPECT_EQ(g.terminate(), 0);
}

// A laptop's 1024 × 700 screen and a fresh configuration: the first window
// fits the screen with its status bar in view, the plan keeps about half
// of the width beside the panels, the layers fold to their strip and come
// back when it is clicked, and all of them take their full sizes again
// once the window is wide.
TEST_F(Window, OnASmallScreenTheWindowFitsAndThePlanKeepsAboutHalf) {
    GuiProcess g({"--no-start", "--port", port_text()}, config(), {}, "1024x700");
    ASSERT_TRUE(g.window()) << g.stderr_text();
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(g.window_size().c_str(), "%dx%d", &w, &h), 2) << g.window_size();
    EXPECT_LE(w, 1024);
    EXPECT_LE(h, 700);
    EXPECT_GE(w, 900) << "the window takes what the screen has";
    const std::optional<ui::ProbeEntry> status = settled(g, "panel-status");
    ASSERT_TRUE(status) << g.probe();
    EXPECT_LE(status->y + status->h, static_cast<float>(h));
    const std::optional<ui::ProbeEntry> canvas = settled(g, "panel-canvas");
    ASSERT_TRUE(canvas);
    EXPECT_GE(canvas->w, 0.44f * static_cast<float>(w)) << "of " << w;
    ASSERT_TRUE(g.probed("panel-palette")) << g.probe();
    const std::optional<ui::ProbeEntry> inspector = g.probed("panel-inspector");
    ASSERT_TRUE(inspector) << g.probe();
    EXPECT_FLOAT_EQ(inspector->x + inspector->w, static_cast<float>(w));
    EXPECT_TRUE(g.probed("panel-fold-layers")) << g.probe();

    // The layers' strip clicked: they come back, another panel folds.
    ASSERT_TRUE(g.click("unfold-layers").ok());
    EXPECT_TRUE(wait_until([&] { return g.probed("panel-layers").has_value(); })) << g.probe();
    EXPECT_TRUE(g.probed("panel-fold-inspector") || g.probed("panel-fold-palette")) << g.probe();
    EXPECT_GE(settled(g, "panel-canvas")->w, 0.44f * static_cast<float>(w));

    // Wide again: every panel at its first size.
    ASSERT_TRUE(g.resize(1900, 1000).ok());
    EXPECT_TRUE(wait_until([&] {
        const std::optional<ui::ProbeEntry> p = g.probed("panel-palette"),
                                            i = g.probed("panel-inspector"),
                                            l = g.probed("panel-layers");
        return p && i && l && p->w == 320 && i->w == 280 && l->w == 230;
    })) << g.probe();
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// The window shows each frame by copying the part of the back buffer it
// drew (under Xvfb's llvmpipe): after a plan opened and the pointer moved
// over it, what the X server shows of the window is what a whole redraw
// shows (an Expose, as when the window is uncovered).
TEST_F(Window, WhatItShowsAfterFramesDrawnInPartIsTheWholeFrame) {
    const std::filesystem::path plan = cv::test::write_club_plan(dir.path(), {.copies = 1, .scenery = true});
    GuiProcess g({plan.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    const unsigned long window = std::stoul(*g.window());
    // The plan fitted to the canvas: an empty one shows 1:1.
    std::optional<CanvasMapping> m;
    ASSERT_TRUE(wait_until([&] { return (m = canvas_mapping(g)) && m->zoom < 0.5f; })) << g.probe();
    const std::optional<ui::ProbeEntry> canvas = settled(g, "canvas");
    ASSERT_TRUE(canvas);
    // Over the track and off it, a step every few frames.
    for (int i = 0; i <= 40; ++i) {
        const auto x = static_cast<int>(canvas->x + canvas->w * (0.2f + 0.015f * static_cast<float>(i)));
        const auto y = static_cast<int>(canvas->y + canvas->h * (0.3f + 0.01f * static_cast<float>(i)));
        ASSERT_FALSE(move_pointer(g.x().display(), window, x, y));
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    const auto shot = [&](const char *name) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::filesystem::path png = dir.path() / name;
        EXPECT_TRUE(g.screenshot(png).ok());
        return read_png(png);
    };
    const std::optional<Picture> shown = shot("shown.png");
    ASSERT_FALSE(expose_window(g.x().display(), window));
    const std::optional<Picture> whole = shot("whole.png");
    ASSERT_TRUE(shown && whole);
    ASSERT_EQ(shown->rgb.size(), whole->rgb.size());
    // Under llvmpipe about a hundred channels of the panels and the canvas
    // (of 4 million) come out one off either way between the window drawn
    // in part and drawn whole; a pixel left from an earlier frame, or
    // copied to other rows, differs by far more.
    std::size_t off = 0;
    int x0 = shown->width, y0 = shown->height, x1 = -1, y1 = -1;
    for (std::size_t i = 0; i < shown->rgb.size(); ++i)
        if (std::abs(int{shown->rgb[i]} - int{whole->rgb[i]}) > 1) {
            ++off;
            const auto px = static_cast<int>(i / 3);
            x0 = std::min(x0, px % shown->width);
            x1 = std::max(x1, px % shown->width);
            y0 = std::min(y0, px / shown->width);
            y1 = std::max(y1, px / shown->width);
        }
    EXPECT_EQ(off, 0u) << "channels that differ from the whole frame's by more than 1, within " << x0 << ","
                       << y0 << " - " << x1 << "," << y1 << " of the screen";
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// A module the wizard made with H0-B96 plates, its Left typed in the
// inspector: it moves with its track as a drag moves it, and both plates
// stay, on the screen and in the saved file.
TEST_F(Window, TypingAModulesLeftMovesItWithItsEndPlates) {
    edit::EditSession made(tracklib::Library::global(), new_layout("Modules"));
    ModuleWizard w;
    w.end_a = w.end_b = "H0-B96";
    ASSERT_TRUE(
        made.apply(edit::modules::new_module_command(w.spec("module1", "Module 1"), {1000, 1000}))
            .ok());
    const auto box =
        edit::modules::outline_bounds(edit::modules::module_outlines(made.layout(), "module1"));
    ASSERT_TRUE(box && box->min.x > 0);
    // A piece of track on the board, away from its plates and the corner clicked.
    edit::AddPiece piece;
    piece.system = std::string(kDefaultSystem);
    piece.part_no = "24188";
    piece.pose = Pose{{box->min.x + 200, box->min.y + 150}, 0};
    ASSERT_TRUE(made.apply(edit::EditCommand(piece)).ok());
    const Layout before = made.layout();
    ASSERT_EQ(before.modules.at(0).plates.size(), 2u);
    const auto file = dir.path() / "modules.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, before).ok());

    GuiProcess g({file.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    const std::optional<CanvasMapping> canvas = canvas_mapping(g);
    ASSERT_TRUE(canvas) << g.probe();
    const auto corner =
        canvas->screen(box->min.x + 20, box->min.y + 20); // the board, off its track
    ASSERT_TRUE(g.drag(corner, corner, 1).ok());
    ASSERT_TRUE(wait_until([&] { return probed_value(g, "mod-transitions") == "Transitions (2)"; }))
        << probed_value(g, "mod-transitions");
    ASSERT_TRUE(g.click("shape-x").ok());
    ASSERT_TRUE(wait_until([&] {
        const auto e = g.probed("shape-x");
        return e && e->state.find("typing") != std::string::npos;
    }));
    const std::string left = std::to_string(static_cast<int>(std::lround(box->min.x)) + 150);
    for (char c : left)
        ASSERT_TRUE(g.keys(std::string(1, c)).ok());
    // Held a moment, as a finger holds it: a press and release sent together
    // (xdotool's key) left the field typing.
    ASSERT_TRUE(g.key_down("Return").ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(g.key_up("Return").ok());
    EXPECT_TRUE(wait_until([&] { return status_of(g).starts_with("Move module"); }))
        << status_of(g);
    EXPECT_EQ(probed_value(g, "mod-transitions"), "Transitions (2)");

    ASSERT_TRUE(g.keys("ctrl+s").ok());
    std::optional<Layout> saved;
    EXPECT_TRUE(wait_until([&] {
        auto l = load_layout_file(file);
        if (l.ok() && !(l->boards == before.boards))
            saved = *l;
        return saved.has_value();
    }));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->modules.at(0).plates.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(saved->modules[0].plates[i].a.x, before.modules[0].plates[i].a.x + 150, 0.05)
            << i;
        EXPECT_EQ(saved->modules[0].plates[i].profile, before.modules[0].plates[i].profile) << i;
    }
    EXPECT_NEAR(saved->edges.at(0).point_3d_at(0).x, before.edges.at(0).point_3d_at(0).x + 150,
                0.05);
    EXPECT_EQ(g.terminate(), 0);
}

// A truck placed on the car system's guide from the plan's context menu,
// then Ctrl+S: the trains file beside the plan is written with it, and the
// status says both files were saved.
TEST_F(Window, ATruckOnTheGuideIsSavedWithThePlan) {
    Layout plan = new_layout("Cars");
    cv::test::add_straight(plan, "g", "ga", "gb", {0, 0}, {1000, 0}).guide = true;
    const auto file = dir.path() / "cars.cv-layout.json";
    ASSERT_TRUE(save_layout_file(file, plan).ok());

    GuiProcess g({file.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    const std::optional<CanvasMapping> canvas = canvas_mapping(g);
    ASSERT_TRUE(canvas) << g.probe();
    ASSERT_TRUE(g.right_click(canvas->screen(500, 0)).ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("car-place").has_value(); })) << g.probe();
    ASSERT_TRUE(g.click("car-place").ok());
    const std::string type = tracklib::CarCatalogue::global().vehicles.at(0).id;
    ASSERT_TRUE(wait_until([&] { return g.probed("car-place-" + type).has_value(); })) << g.probe();
    ASSERT_TRUE(g.click("car-place-" + type).ok());
    ASSERT_TRUE(wait_until([&] { return status_of(g) == "truck1 placed"; })) << status_of(g);

    ASSERT_TRUE(g.keys("ctrl+s").ok());
    const auto trains = dir.path() / "cars.cv-trains.json";
    EXPECT_TRUE(wait_until([&] {
        return status_of(g) == "Saved " + file.string() + " and the trains (cars.cv-trains.json)";
    })) << status_of(g);
    const Result<TrainsFile> back = load_trains_file(trains);
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back->car_placements.size(), 1u);
    EXPECT_EQ(back->car_placements[0].at.edge, "g");
    EXPECT_EQ(back->road_vehicles.size(), 1u);
    EXPECT_EQ(g.terminate(), 0);
}

} // namespace
} // namespace cv::gui::test
