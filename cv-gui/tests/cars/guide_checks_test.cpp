// The car system's guide checked as a user meets it in the real editor:
// curves laid with the inspector's exact shape measured at their radius in
// the design rules and the inspector, and a parallel track laid beside a
// guide from the plan's context menu that is a guide itself.

#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "cv/edit/apply.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/join.hpp"
#include "cv/testing/temp_dir.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;
using cv::test::TempDir;

// A guide curve of `radius` turning 90° from (0, y), as the inspector's
// exact shape lays it: a flex of the car system's tape.
void lay_guide_curve(Layout &l, double radius, double y) {
    const ExactFlex laid = flex_shape::exact_curve(Pose{{0, y}, 0}, ExactCurve{radius, 90});
    edit::AddFlex f;
    f.free_start = FreeEnd{0, y, 0};
    f.free_end = FreeEnd{laid.end.pos.x, laid.end.pos.y, laid.end.heading};
    f.handle_from_mm = laid.handle_from_mm;
    f.handle_to_mm = laid.handle_to_mm;
    f.pins = laid.pins;
    f.part_no = "tape";
    auto made = edit::apply_command(l, tracklib::Library::global(), edit::Extensions{},
                                    edit::EditCommand(f));
    ASSERT_TRUE(made.ok()) << made.error();
}

// The plan's board under every guide.
void board_under(Layout &l, double w, double h) {
    Board b;
    b.outline = {{-100, -100}, {w, -100}, {w, h}, {-100, h}};
    l.boards.push_back(std::move(b));
}

// The probe's key whose value holds `text`, or "".
std::string key_showing(const GuiProcess &g, std::string_view prefix, std::string_view text) {
    auto tree = g.probe();
    for (std::size_t at = tree.find("\"key\":\"" + std::string(prefix)); at != std::string::npos;
         at = tree.find("\"key\":\"" + std::string(prefix), at + 1)) {
        const std::size_t begin = at + 7, end = tree.find('"', begin);
        const std::string key = tree.substr(begin, end - begin);
        if (probed_value(g, key).find(text) != std::string::npos)
            return key;
    }
    return {};
}

class GuideChecks : public ::testing::Test {
  protected:
    TempDir dir;
    const std::uint16_t port = free_port();
    fs::path config() const { return dir.path() / "config"; }
    std::unique_ptr<GuiProcess> open(const Layout &l) {
        const fs::path file = dir.path() / "guides.cv-layout.json";
        EXPECT_TRUE(save_layout_file(file, l).ok());
        fs::create_directories(config());
        std::ofstream(config() / "settings.json") << R"({"lang": "en", "check_updates": false})";
        auto g = std::make_unique<GuiProcess>(
            std::vector<std::string>{file.string(), "--port", std::to_string(port), "--no-3d"},
            config());
        EXPECT_TRUE(g->window()) << g->stderr_text();
        EXPECT_TRUE(wait_until([&] {
            return g->window_name() == "guides.cv-layout.json — Corvane";
        })) << g->window_name();
        return g;
    }
};

// R80 to R95 guides pass the catalogue's trucks (80 mm) in the design
// rules, an R75 one is the one finding, at its radius; the inspector gives
// each its radius, and a valid guide is measured against the trucks.
TEST_F(GuideChecks, GuidesOfR80ToR95AreMeasuredAtTheirRadius) {
    Layout l;
    l.name = "Guides";
    const double radii[] = {75, 80, 85, 90, 95};
    for (std::size_t i = 0; i < std::size(radii); ++i)
        lay_guide_curve(l, radii[i], 200.0 * static_cast<double>(i));
    board_under(l, 300, 1100);
    std::unique_ptr<GuiProcess> g = open(l);

    ASSERT_TRUE(wait_until([&] { return g->probed("menu-layout").has_value(); }));
    ASSERT_TRUE(g->click("menu-layout").ok());
    ASSERT_TRUE(wait_until([&] { return g->probed("menu-rules").has_value(); }));
    ASSERT_TRUE(g->click("menu-rules").ok());
    std::string row;
    ASSERT_TRUE(wait_until([&] {
        return !(row = key_showing(*g, "rule:", "Smallest guide radius")).empty();
    })) << g->probe();
    EXPECT_TRUE(probed_value(*g, row).starts_with("1  Smallest guide radius [Car system]"))
        << probed_value(*g, row);
    ASSERT_TRUE(g->click(row).ok());
    const std::string index = row.substr(row.find(':') + 1);
    ASSERT_TRUE(wait_until([&] { return g->probed("rule-violation:" + index + ":0").has_value(); }))
        << g->probe();
    EXPECT_TRUE(probed_value(*g, "rule-violation:" + index + ":0")
                    .starts_with("Guide radius 75 mm, tighter than"))
        << probed_value(*g, "rule-violation:" + index + ":0");
    EXPECT_FALSE(g->probed("rule-violation:" + index + ":1")) << "R80 and wider pass";

    // The R90 guide selected: its radius as laid.
    const std::unique_ptr<LineClient> c = [&] {
        std::unique_ptr<LineClient> client;
        EXPECT_TRUE(wait_until([&] {
            client = std::make_unique<LineClient>(port);
            return client->ok();
        }));
        client->send(R"({"type":"Hello","client":"assistant","version":1,"role":"editor"})");
        return client;
    }();
    ASSERT_TRUE(g->keys("Escape").ok());
    const std::string r90 = l.plan_edits.flex[3].id;
    c->send(R"({"type":"Select","ids":[")" + flex_edges(l, r90).front() + R"("]})");
    EXPECT_TRUE(wait_until([&] {
        return probed_value(*g, "insp-flex-measured").find("R min 90 mm") != std::string::npos;
    })) << probed_value(*g, "insp-flex-measured");
    EXPECT_EQ(g->terminate(), 0);
}

// "Parallel track" from the plan's context menu beside a guide lays a
// guide: saved with the guide flag, no railway radius finding, and the two
// lanes too close for two trucks are the car rules' finding.
TEST_F(GuideChecks, ParallelTrackBesideAGuideIsAGuide) {
    Layout l;
    l.name = "Guides";
    lay_guide_curve(l, 300, 0);
    board_under(l, 500, 500);
    std::unique_ptr<GuiProcess> g = open(l);

    // The context menu at the middle of the guide.
    const std::optional<SteadyCanvas> canvas = steady_canvas(*g);
    ASSERT_TRUE(canvas) << g->probe();
    const Edge &e = l.edges.front();
    const Pose mid = e.pose_at(e.length_mm / 2);
    ASSERT_TRUE(g->click_at(canvas->screen(mid.pos.x, mid.pos.y), 3).ok());
    ASSERT_TRUE(wait_until([&] { return g->probed("insp-parallel").has_value(); })) << g->probe();
    ASSERT_TRUE(g->click("insp-parallel").ok());
    // "On this side" where the menu knows the side clicked, else "left".
    std::string side;
    ASSERT_TRUE(wait_until([&] {
        for (const char *key : {"ctx-parallel-here", "insp-left"})
            if (g->probed(key))
                side = key;
        return !side.empty();
    })) << g->probe();
    ASSERT_TRUE(g->click(side).ok());
    ASSERT_TRUE(wait_until([&] { return g->window_name() == "guides.cv-layout.json • — Corvane"; }))
        << g->window_name();
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return g->window_name() == "guides.cv-layout.json — Corvane"; }))
        << g->window_name();
    auto saved = load_layout_file(dir.path() / "guides.cv-layout.json");
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_GT(saved->edges.size(), l.edges.size());
    for (const Edge &s : saved->edges)
        EXPECT_TRUE(s.guide) << s.id;
    ASSERT_EQ(saved->plan_edits.flex.size(), 2u);
    EXPECT_TRUE(saved->plan_edits.flex.back().guide);

    ASSERT_TRUE(g->click("menu-layout").ok());
    ASSERT_TRUE(wait_until([&] { return g->probed("menu-rules").has_value(); }));
    ASSERT_TRUE(g->click("menu-rules").ok());
    std::string radius;
    ASSERT_TRUE(wait_until([&] {
        return !(radius = key_showing(*g, "rule:", "Smallest radius —")).empty();
    })) << g->probe();
    EXPECT_TRUE(probed_value(*g, radius).starts_with("✔")) << probed_value(*g, radius);
    EXPECT_FALSE(key_showing(*g, "rule:", "Smallest guide radius [Car system]").empty());
    EXPECT_TRUE(
        probed_value(*g, key_showing(*g, "rule:", "Smallest guide radius")).starts_with("✔"));
    EXPECT_EQ(g->terminate(), 0);
}

} // namespace
} // namespace cv::gui::test
