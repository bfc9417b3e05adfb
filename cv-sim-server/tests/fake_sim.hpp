/*
 * Simulates nothing: time is a tick counter, and scripted events, commands and sensor steps all
 * pass through one function that stamps them with that time and stores them twice, for the test
 * and for the server. Queries answer from public fields, which a test may change between calls.
 * The builder at the end makes such simulators from a layout and hands them over as the interface
 * type.
 */
#pragma once
// A scripted simulator for the server's tests: each tick appends the events
// scripted for it; everything else answers from fields the test sets.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cv/server/simulator.hpp"

namespace cv::server::test {

class FakeSim : public Simulator {
public:
    explicit FakeSim(std::string layout_name = "loop_with_siding") { layout_.name = std::move(layout_name); }

    // Events appended by the tick that makes the counter reach the key.
    std::map<u64, std::vector<sim::EventKind>> script;
    // Starts with a single entry, under no name, switched on. Power commands leave this map alone,
    // so a test that expects a new state must set it here.
    std::map<std::optional<std::string>, bool> power{{std::nullopt, true}};
    std::vector<sim::ActiveSensor> sensors;
    std::vector<Placement> placed;
    std::vector<std::string> held; // trains a push reaches
    // Fixed text that does not follow layout_.name: a simulator built for layout "b" still reports
    // loop_with_siding here, while layout_summary reports "b".
    json::Value state = json::Value(json::make_object({{"layout", "loop_with_siding"}}));
    sim::Realism realism_;
    int frames_built = 0;
    std::vector<std::pair<sim::Command, std::optional<std::string>>> commands;
    std::vector<sim::SimEvent> log; // every event, for the tests to read
    sim::EventLog ring;             // what the server sees
    sim::SimConfig cfg;
    Layout layout_;
    TrainsFile trains_;

    void add_event(sim::EventKind k) {
        log.push_back({tick_ * cfg.tick_ms, std::move(k)});
        // Copied from the log because k has already been moved from; both records thus hold the
        // same time and kind.
        ring.push_back(log.back());
    }

    const sim::SimConfig &config() const override { return cfg; }
    u64 tick_count() const override { return tick_; }
    const sim::EventLog &events() const override { return ring; }
    const Layout &layout() const override { return layout_; }
    const TrainsFile &trains() const override { return trains_; }
    std::map<std::optional<std::string>, bool> power_map() const override { return power; }
    std::vector<sim::ActiveSensor> sensor_states() const override { return sensors; }
    void tick() override {
        // Counts before looking up the script, so events under key 1 come with the first tick and
        // are stamped 1 * tick_ms; key 0 is never reached by ticking from the start.
        ++tick_;
        if (auto it = script.find(tick_); it != script.end())
            for (const auto &k : it->second)
                add_event(k);
    }
    void command(const sim::Command &c, const std::optional<std::string> &i) override {
        commands.emplace_back(c, i);
        // The command's own event comes first and a power command adds its Power event after it,
        // both with the same time, since no tick lies between them.
        add_event(sim::event::Command{c, i});
        if (auto *p = std::get_if<sim::cmd::Power>(&c))
            add_event(sim::event::Power{p->on, i});
    }
    protocol::Frame frame(bool running, double tf) const override {
        // The interface makes this method const, so the count is raised through a cast; that is
        // defined behaviour only while the object itself was not created const.
        ++const_cast<FakeSim *>(this)->frames_built;
        protocol::Frame f;
        f.sim_time_ms = tick_ * cfg.tick_ms;
        f.running = running;
        f.time_factor = tf;
        return f;
    }
    json::Value state_json() const override { return state; }
    json::Value layout_summary() const override { return json::Value(json::make_object({{"layout", layout_.name}})); }
    json::Value geometry() const override { return json::Value(json::make_object({{"edges", json::Array{}}})); }
    std::vector<Placement> placements() const override { return placed; }
    // Echoes its arguments back and leaves placed untouched; only place_with_trains adds to that
    // list.
    Result<json::Value> place_in_block(const std::string &train, const std::string &block,
                                       const std::string &facing, double d) override {
        if (block == "nowhere")
            return fail("no block nowhere");
        return json::Value(json::make_object({{"train", train}, {"block", block}, {"facing", facing}, {"distance_mm", d}}));
    }
    Result<std::vector<std::string>> push(const std::optional<std::string> &train) override {
        if (!train)
            return held;
        if (*train == "ghost")
            return fail("no train ghost");
        for (const std::string &h : held)
            if (h == *train)
                return std::vector<std::string>{h};
        // A train that is neither held nor "ghost" is a success with an empty list, not an error.
        return std::vector<std::string>{};
    }
    const sim::Realism &realism() const override { return realism_; }
    void set_realism(const sim::Realism &r) override { realism_ = r; }
    Result<sim::Realism> patch_realism(const json::Value &args) const override {
        // Works on a copy: the patched settings take effect only once the caller passes them to
        // set_realism.
        sim::Realism r = realism_;
        if (const json::Value *e = args.find("enabled"); e && e->is_bool())
            r.enabled = e->as_bool();
        else
            return fail("unknown test-mode setting");
        return r;
    }
    json::Value realism_json(const sim::Realism &r) const override {
        return json::Value(json::make_object({{"enabled", r.enabled}}));
    }
    void set_trains(const TrainsFile &t) override { trains_ = t; }
    Status place_with_trains(const TrainsFile &, const Placement &p) override {
        if (p.consist == "bad")
            return fail("unknown consist bad");
        // Appends without looking for an earlier placement, so placing the same consist twice
        // leaves two entries; a refused one leaves none.
        placed.push_back(p);
        return {};
    }
    Status place_road_vehicles(const TrainsFile &) override { return {}; }
    void step_sensors() override { add_event(sim::event::Sensor{1, true, "s0", std::nullopt}); }

private:
    u64 tick_ = 0;
};

// Builds FakeSims named after the layout.
class FakeBuilder : public SimBuilder {
public:
    Result<std::unique_ptr<Simulator>> build(Layout layout, const sim::SimConfig &config) const override {
        auto s = std::make_unique<FakeSim>(layout.name);
        // The constructor takes only the name, so the config is set before the simulator is handed
        // out; event times depend on its tick_ms.
        s->cfg = config;
        return std::unique_ptr<Simulator>(std::move(s));
    }
};

} // namespace cv::server::test
