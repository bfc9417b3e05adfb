// The developer panel's Orvinta side without a window: a whole panel frame
// with 2,000 Orvinta sensors, 500 switches and 300 blocks, one keystroke of
// the sensor chooser over those sensors, and a proposal box of 1,000 rows;
// each drawn into a window of the renderer-less context.

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "app/app.hpp"
#include "cv/json/parse.hpp"
#include "cv/tracklib/library.hpp"
#include "harness/driver.hpp"
#include "harness/fake_platform.hpp"
#include "plan_fixtures.hpp"
#include "ui/inspector/developer_ui.hpp"
#include "ui/orvinta/ov_choosers_ui.hpp"
#include "ui/orvinta/ov_proposals_ui.hpp"

namespace {

using namespace cv;
using cv::gui::App;

// An app with a plan loaded and the developer mode on, and the means to draw one window of it per
// frame. The members are declared in the order they are built from each other, platform, app,
// driver, and so are destroyed in the reverse order.
struct OvEditor {
    gui::test::FakePlatform platform;
    std::unique_ptr<App> app;
    std::unique_ptr<gui::test::Driver> driver;
    explicit OvEditor(Layout layout) {
        (void)tracklib::Library::global();
        gui::Args args;
        args.no_start = true;
        args.port = 0;
        app = std::make_unique<App>(platform, args, nullptr);
        app->replace_layout(std::move(layout), std::nullopt);
        app->developer = true;
        driver = std::make_unique<gui::test::Driver>(*app);
        driver->ui.probe = nullptr; // what a user's frame has
    }
    // Draws one complete frame, so no other frame may be open when it is called. Position and size
    // apply to the next Begin and are set every frame, which keeps the visible area the same
    // throughout. Render closes the frame and builds its draw data, so that cost is included.
    template <class Body> void frame(Body body) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(420, 900));
        ImGui::Begin("bench");
        body();
        ImGui::End();
        ImGui::Render();
    }
};

// Orvinta with `sensors` sensors on two interfaces, `switches` left
// turnouts and `blocks` blocks.
std::string registries(std::size_t sensors, std::size_t switches, std::size_t blocks) {
    // Doubled braces are literal ones for fmt; the leading {} takes the comma, left out for the
    // first item. Sensors alternate between I1 and I2 while addresses repeat after 1000, so S0 and
    // S1000 share both interface and address.
    std::string s = R"({"interfaces":[{"uuid":"I1","name":"Bus A"},{"uuid":"I2","name":"Bus B"}],"sensors":[)";
    for (std::size_t i = 0; i < sensors; ++i)
        s += fmt::format(R"({}{{"uuid":"S{}","name":"S{}","interface_id":"I{}","address":{{"type":"Integer","value":{}}}}})",
                         i ? "," : "", i, i, i % 2 + 1, i % 1000);
    s += R"(],"switches":[)";
    for (std::size_t i = 0; i < switches; ++i)
        s += fmt::format(R"({}{{"uuid":"W{}","name":"W{}","kind":"turnout_left","interface_id":"I1",)"
                         R"("positions":{{"straight":[{{"address":{},"state":"Green"}}],"diverging":[{{"address":{},"state":"Red"}}]}}}})",
                         i ? "," : "", i, i, i + 1, i + 1);
    s += R"(],"blocks":[)";
    for (std::size_t i = 0; i < blocks; ++i)
        s += fmt::format(R"({}{{"uuid":"B{}","name":"B{}"}})", i ? "," : "", i, i);
    return s + "]}";
}

// A plan of 2,000 sections, half of them carrying their Orvinta sensor.
Layout big_plan() {
    // Section s0 lies on edge e1, as the edge names used here start at 1. Even sections are
    // linked, s0 to S0 and s2 to S2; odd ones are not, so the "s1" used by the benchmarks below is
    // a section without a sensor.
    Layout l = gui::test::chain(2000);
    for (std::size_t i = 0; i < 2000; ++i) {
        Section s;
        s.id = fmt::format("s{}", i);
        s.intervals.push_back({fmt::format("e{}", i + 1), 0, 100});
        if (i % 2 == 0)
            s.ov_id = fmt::format("S{}", i);
        l.sections.push_back(std::move(s));
    }
    return l;
}

// The JSON and the registry parsed from it are replaced together, or the two would describe
// different data; the generation then counts the change.
void big_registry(App &ed) {
    ed.ov_link.registries = *json::parse(registries(2000, 500, 300));
    ed.ov_link.registry = ov::OvRegistry::from_json(ed.ov_link.registries);
    ++ed.ov_generation;
}

// The selection is set once and stays, so every frame shows the same unlinked section. No frame is
// drawn before the loop, so anything the panel builds on its first one is timed.
void BM_DeveloperPanelFrame(benchmark::State &state) {
    OvEditor ed(big_plan());
    big_registry(*ed.app);
    gui::Selection sel;
    sel.kind = gui::Selection::Kind::Section;
    sel.id = "s1";
    ed.app->selection = sel;
    for (auto _ : state)
        ed.frame([&] { gui::panels::developer_panel(*ed.app); });
    state.counters["sensors"] = double(ed.app->ov_link.registry.sensors.size());
}
BENCHMARK(BM_DeveloperPanelFrame)->Unit(benchmark::kMillisecond);

// The open sensor chooser, its search text changing every frame.
void BM_SensorChooserKeystroke(benchmark::State &state) {
    OvEditor ed(big_plan());
    big_registry(*ed.app);
    // A reference to the chooser's stored search text: assigning to it takes the place of typing.
    // The key has to be the one the chooser itself uses.
    auto &text = gui::ui::context().kept_texts["picker_searchov_sensor"];
    const char *texts[] = {"s1", "s12", "bus b 1", "s"};
    std::size_t n = 0;
    std::optional<std::string> slot;
    ed.frame([&] { gui::panels::ov_sensor_picker(*ed.app, "s1", slot); }); // the rows built once
    for (auto _ : state) {
        // Neighbouring entries differ, also from the last back to the first, so no frame sees the
        // search text of the frame before.
        text = texts[n++ % std::size(texts)];
        ed.frame([&] { gui::panels::ov_sensor_picker(*ed.app, "s1", slot); });
    }
}
BENCHMARK(BM_SensorChooserKeystroke)->Unit(benchmark::kMicrosecond);

// Four lists of 250 entries make the 1000 rows; the counter at the end is a plain number and has
// to follow the loop. The sensors are S0 to S249, S250 to S499 and S500 to S749, so none is
// proposed twice.
void BM_ProposalBox(benchmark::State &state) {
    OvEditor ed(big_plan());
    big_registry(*ed.app);
    ov::Proposal p;
    for (std::size_t i = 0; i < 250; ++i) {
        p.switches.push_back({fmt::format("W{}", i), fmt::format("t{}", i)});
        p.sensors.push_back({fmt::format("S{}", i), fmt::format("s{}", i), i % 2 == 0});
        p.new_sections.push_back(ov::NewSection{fmt::format("S{}", 250 + i), {"e1", 0}, {"e1", 50}, {"e1", 25},
                                                std::nullopt, 50});
        p.new_points.push_back(ov::NewPointSensor{fmt::format("S{}", 500 + i), {"e2", 10}, std::nullopt});
    }
    p.seeds = {"t1"};
    // The proposal is moved into the box's state once, and that same state is passed to every
    // frame, as for a box left open.
    gui::ProposalState open = gui::ProposalState::open(std::move(p));
    for (auto _ : state)
        ed.frame([&] { benchmark::DoNotOptimize(gui::panels::proposal_box(*ed.app, open)); });
    state.counters["rows"] = 1000;
}
BENCHMARK(BM_ProposalBox)->Unit(benchmark::kMillisecond);

} // namespace
