// The run panel in the real window under Xvfb, as a club evening starts it
// with --run on its plan and trains: throttles that share an address, and
// Place train saying what a click does and moving a coupled train whole;
// a coupling kept by Ctrl+S across an edit and a reopening.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>

#include "app_fixture.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/consist.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/protocol/client_msg.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/earlier_files.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

// L1 and L9 on address 3, each driving a placed train; "solo" is made of
// L2, which runs in "big".
TrainsFile evening_trains() {
    TrainsFile t;
    t.vehicles = {sim::loco_vehicle("L1", 3, 200), sim::loco_vehicle("L2", 4, 200),
                  sim::loco_vehicle("L9", 3, 200)};
    t.consists = {sim::consist_from_vehicles("big", {"L1", "L2"}),
                  sim::consist_from_vehicles("nine", {"L9"}),
                  sim::consist_from_vehicles("solo", {"L2"})};
    t.placements = {Placement{"big", TrackPos{"e0", 900, Dir::AtoB}, {}},
                    Placement{"nine", TrackPos{"e2", 500, Dir::AtoB}, {}}};
    return t;
}

bool shows(const GuiProcess &g, std::string_view key, const std::string &value) {
    return wait_until([&] { return probed_value(g, key) == value; });
}

TEST(RunWindow, SharedAddressesAndPlacingSayWhatTheyDo) {
    TempDir dir;
    const Path plan = dir.path() / "evening.cv-layout.json",
               trains = dir.path() / "evening.cv-trains.json";
    ASSERT_TRUE(save_layout_file(plan, sim::demo::layout()).ok());
    ASSERT_TRUE(save_trains_file(trains, evening_trains()).ok());
    GuiProcess g({plan.string(), "--run", "--port", std::to_string(free_port())},
                 dir.path() / "config");
    ASSERT_TRUE(g.window()) << g.stderr_text();

    // Both throttles of address 3 say so; the problems count has it too.
    const std::string shared = "L1 and L9 share address 3: one throttle drives both";
    EXPECT_TRUE(shows(g, "throttle-shared-big", shared)) << probed_value(g, "throttle-shared-big");
    EXPECT_TRUE(shows(g, "throttle-shared-nine", shared));
    EXPECT_TRUE(wait_until([&] { return probed_value(g, "status-problems") == "1 problem"; }))
        << probed_value(g, "status-problems");

    // The place list marks what cannot be placed; while placing, the hint
    // says that a click places and switches nothing.
    ASSERT_TRUE(g.click("place-live").ok());
    EXPECT_TRUE(shows(g, "place-live-solo", "solo (L2 runs in big)"))
        << probed_value(g, "place-live-solo");
    ASSERT_TRUE(g.click("place-live-solo").ok());
    EXPECT_TRUE(shows(
        g, "run-switch-hint",
        "A click on the track places solo there and switches no turnout until “Done” above ends "
        "placing."))
        << probed_value(g, "run-switch-hint");
    ASSERT_TRUE(g.click("run-place-done").ok());
    EXPECT_TRUE(shows(g, "run-switch-hint", "Click a turnout on the plan to switch it."));
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// An earlier editor's trains file whose train X holds L3, which F1 holds
// too: the editor opens it with F1 on the track, says why X is not, lists
// it among the problems, and still offers X only as running elsewhere.
TEST(RunWindow, ATrainSharingAVehicleWithAnEarlierOneIsLeftOffAndSaidWhy) {
    TempDir dir;
    const Path plan = cv::test::copy_earlier_plan("shared-vehicle", dir.path());
    GuiProcess g({plan.string(), "--run", "--port", std::to_string(free_port())}, dir.path() / "config");
    ASSERT_TRUE(g.window()) << g.stderr_text();
    EXPECT_TRUE(wait_until([&] {
        return probed_value(g, "status-line")
                   .ends_with("; Simulation: 1 trains placed; train X not placed: L3 already runs in train F1: take "
                              "F1 off the track first");
    })) << probed_value(g, "status-line");
    EXPECT_TRUE(wait_until([&] { return probed_value(g, "status-problems") == "1 problem"; }))
        << probed_value(g, "status-problems");
    ASSERT_TRUE(g.click("place-live").ok());
    EXPECT_TRUE(shows(g, "place-live-X", "X (L3 runs in F1)")) << probed_value(g, "place-live-X");
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// train1 (loco1) runs gently into train2 (loco2) just ahead and they
// couple; then Place a train → train1 → a click on the far side of the
// loop moves the coupled train as it runs and says what came with it, and
// train2 is still offered as running in train1, never as free.
// loco1 in train1 0.1 mm behind loco2 in train2, both on e1 of the demo
// loop, facing the same way.
TrainsFile two_locos_nose_to_tail() {
    TrainsFile t;
    t.vehicles = {sim::loco_vehicle("loco1", 1, 200), sim::loco_vehicle("loco2", 2, 200)};
    t.consists = {sim::consist_from_vehicles("train1", {"loco1"}),
                  sim::consist_from_vehicles("train2", {"loco2"})};
    t.placements = {Placement{"train2", TrackPos{"e1", 299.9, Dir::AtoB}, {}},
                    Placement{"train1", TrackPos{"e1", 99.8, Dir::AtoB}, {}}};
    return t;
}

// A controller on the editor's port.
std::unique_ptr<LineClient> controller(std::uint16_t port) {
    std::unique_ptr<LineClient> c;
    if (!wait_until([&] {
            c = std::make_unique<LineClient>(port);
            return c->ok();
        }))
        return nullptr;
    c->send(R"({"type":"Hello","client":"script","version":1,"role":"controller"})");
    return c;
}

void set_speed(LineClient &c, std::uint16_t address, double percent) {
    c.send(protocol::ClientMsg{
        protocol::Routed{sim::Command(sim::cmd::LocoSpeed{address, percent, true, std::nullopt}),
                         std::nullopt}}
               .to_line());
}

// The vehicle ids of each train on the simulated track, by train id,
// from a state query.
std::map<std::string, std::vector<std::string>> trains_on_track(LineClient &c) {
    c.send(R"({"type":"Query","what":"state"})");
    std::map<std::string, std::vector<std::string>> out;
    wait_until([&] {
        while (auto line = c.poll_line()) {
            auto v = json::parse(*line);
            const json::Value *type = v.ok() && v->is_object() ? v->find("type") : nullptr;
            const json::Value *data = type ? v->find("data") : nullptr;
            if (!type || !type->is_string() || type->as_string() != "QueryResult" || !data)
                continue;
            const json::Value *trains = data->find("trains");
            if (!trains || !trains->is_array())
                continue;
            for (const json::Value &t : trains->as_array()) {
                std::vector<std::string> &ids = out[std::string(t.find("id")->as_string())];
                if (const json::Value *vs = t.find("vehicles"); vs && vs->is_array())
                    for (const json::Value &veh : vs->as_array())
                        if (const json::Value *id = veh.find("id"); id && id->is_string())
                            ids.push_back(std::string(id->as_string()));
            }
            return true;
        }
        return false;
    });
    return out;
}

TEST(RunWindow, PlacingACoupledTrainAgainMovesItAsItRuns) {
    struct Language {
        const char *lang, *placed, *running;
    };
    for (const Language &l :
         {Language{"en", "Placed train1 in the running simulation as it runs, coupled with loco2",
                   "train2 (loco2 runs in train1)"},
          Language{
              "de",
              "train1 in der laufenden Simulation aufgegleist, wie er fährt, gekuppelt mit loco2",
              "train2 (loco2 fährt in train1)"}}) {
        SCOPED_TRACE(l.lang);
        TempDir dir;
        const Path plan = dir.path() / "loop.cv-layout.json",
                   trains = dir.path() / "loop.cv-trains.json", config = dir.path() / "config";
        TrainsFile t;
        t.vehicles = {sim::loco_vehicle("loco1", 1, 200), sim::loco_vehicle("loco2", 2, 200)};
        t.consists = {sim::consist_from_vehicles("train1", {"loco1"}),
                      sim::consist_from_vehicles("train2", {"loco2"})};
        t.placements = {Placement{"train2", TrackPos{"e1", 299.9, Dir::AtoB}, {}},
                        Placement{"train1", TrackPos{"e1", 99.8, Dir::AtoB}, {}}};
        ASSERT_TRUE(save_layout_file(plan, sim::demo::layout()).ok());
        ASSERT_TRUE(save_trains_file(trains, t).ok());
        std::filesystem::create_directories(config);
        std::ofstream(config / "settings.json")
            << R"({"lang": ")" << l.lang << R"(", "check_updates": false})";
        const std::uint16_t port = free_port();
        GuiProcess g({plan.string(), "--run", "--port", std::to_string(port)}, config);
        ASSERT_TRUE(g.window()) << g.stderr_text();
        ASSERT_TRUE(wait_until([&] { return g.probed("throttle-train2").has_value(); }));

        // 20 mm/s from a controller on the editor's port: gentle, they couple.
        std::unique_ptr<LineClient> c;
        ASSERT_TRUE(wait_until([&] {
            c = std::make_unique<LineClient>(port);
            return c->ok();
        }));
        c->send(R"({"type":"Hello","client":"script","version":1,"role":"controller"})");
        const auto speed = [&](double percent) {
            c->send(protocol::ClientMsg{
                protocol::Routed{sim::Command(sim::cmd::LocoSpeed{1, percent, true, std::nullopt}),
                                 std::nullopt}}
                        .to_line());
        };
        speed(10);
        ASSERT_TRUE(wait_until([&] { return !g.probed("throttle-train2").has_value(); }))
            << "train2 has no throttle of its own once coupled";
        speed(0);

        const std::optional<SteadyCanvas> canvas = steady_canvas(g);
        ASSERT_TRUE(canvas) << g.probe();
        ASSERT_TRUE(g.click("place-live").ok());
        ASSERT_TRUE(shows(g, "place-live-train2", l.running))
            << probed_value(g, "place-live-train2");
        ASSERT_TRUE(g.click("place-live-train1").ok());
        ASSERT_TRUE(wait_until([&] { return g.probed("run-place-done").has_value(); }));
        ASSERT_TRUE(g.click_at(canvas->screen(1000, 1000)).ok()); // the middle of e3
        EXPECT_TRUE(shows(g, "status-line", l.placed)) << probed_value(g, "status-line");
        ASSERT_TRUE(g.click("place-live").ok());
        EXPECT_TRUE(shows(g, "place-live-train2", l.running))
            << "loco2 came along: " << probed_value(g, "place-live-train2");
        EXPECT_TRUE(g.probed("throttle-train1").has_value());
        EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
    }
}

// train1 runs gently into train2 and they couple; Ctrl+S keeps them as
// one consist train1 of loco2 and loco1 where they stand. An edit that
// builds the simulator anew lays them out coupled, and so does the plan
// opened again, with train2 offered only as running in train1.
TEST(RunWindow, ACouplingIsKeptInTheTrainsFile) {
    TempDir dir;
    const Path plan = dir.path() / "loop.cv-layout.json",
               trains = dir.path() / "loop.cv-trains.json", config = dir.path() / "config";
    ASSERT_TRUE(save_layout_file(plan, sim::demo::layout()).ok());
    ASSERT_TRUE(save_trains_file(trains, two_locos_nose_to_tail()).ok());
    const std::map<std::string, std::vector<std::string>> coupled{
        {"train1", {"loco2", "loco1"}}};
    {
        const std::uint16_t port = free_port();
        GuiProcess g({plan.string(), "--run", "--port", std::to_string(port)}, config);
        ASSERT_TRUE(g.window()) << g.stderr_text();
        ASSERT_TRUE(wait_until([&] { return g.probed("throttle-train2").has_value(); }));
        std::unique_ptr<LineClient> c = controller(port);
        ASSERT_TRUE(c);
        set_speed(*c, 1, 10);
        ASSERT_TRUE(wait_until([&] { return !g.probed("throttle-train2").has_value(); }));
        set_speed(*c, 1, 0);
        ASSERT_EQ(trains_on_track(*c), coupled);

        ASSERT_TRUE(g.keys("ctrl+s").ok());
        ASSERT_TRUE(wait_until([&] {
            auto t = load_trains_file(trains);
            return t.ok() && t->placements.size() == 1;
        })) << g.stderr_text();
        auto saved = load_trains_file(trains);
        ASSERT_TRUE(saved.ok()) << saved.error();
        ASSERT_EQ(saved->placements[0].consist, "train1");
        const Consist *train1 = consist_by_id(*saved, "train1");
        ASSERT_TRUE(train1);
        EXPECT_EQ(train1->vehicles, (std::vector<ConsistVehicle>{{"loco2", Facing::forward},
                                                                 {"loco1", Facing::forward}}));
        EXPECT_TRUE(consist_by_id(*saved, "train2")) << "train2 stays in the file, unplaced";

        // A piece added far off the loop builds the simulator anew.
        LineClient editor(port);
        editor.send(R"({"type":"Hello","client":"t","version":1,"role":"editor"})");
        editor.send(R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C",)"
                    R"("part_no":"24188","pose":{"pos":{"x":5000,"y":5000},"heading":0}},)"
                    R"("request_id":1})");
        ASSERT_TRUE(wait_until([&] {
            while (auto l = editor.poll_line())
                if (l->find("\"request_id\":1") != std::string::npos)
                    return true;
            return false;
        }));
        std::map<std::string, std::vector<std::string>> rebuilt;
        EXPECT_TRUE(wait_until([&] {
            rebuilt = trains_on_track(*c);
            return rebuilt == coupled;
        })) << rebuilt.size();
        EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
    }

    const std::uint16_t port = free_port();
    GuiProcess g({plan.string(), "--run", "--port", std::to_string(port)}, config);
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.probed("throttle-train1").has_value(); }));
    EXPECT_FALSE(g.probed("throttle-train2").has_value());
    std::unique_ptr<LineClient> c = controller(port);
    ASSERT_TRUE(c);
    EXPECT_EQ(trains_on_track(*c), coupled);
    ASSERT_TRUE(g.click("place-live").ok());
    EXPECT_TRUE(shows(g, "place-live-train2", "train2 (loco2 runs in train1)"))
        << probed_value(g, "place-live-train2");
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

} // namespace
} // namespace cv::gui::test
