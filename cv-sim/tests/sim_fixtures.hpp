#pragma once
// Small builders for simulator test layouts.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "cv/json/write.hpp"
#include "cv/layout/layout.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/sim/lib.hpp"
#include "cv/testing/track.hpp"

namespace cv::sim::test {

// A layout grown node by node; edges are straight between their nodes.
struct Plan {
    Layout layout;
    std::map<std::string, Vec2> nodes;

    Plan &node(const std::string &id, double x, double y, double z = 0) {
        layout.nodes.push_back(cv::test::node(id, x, y, z));
        nodes[id] = {x, y};
        return *this;
    }
    Vec2 at(const std::string &id) const {
        auto it = nodes.find(id);
        if (it != nodes.end())
            return it->second;
        ADD_FAILURE() << "no node " << id;
        return {};
    }
    Plan &edge(const std::string &id, const std::string &a, const std::string &b) {
        layout.edges.push_back(cv::test::straight(id, a, b, at(a), at(b)));
        return *this;
    }
    // `edges` straight edges "e0", "e1" … of `edge_mm` each, end to end from
    // node "n0" at the origin along x.
    Plan &line(int edges, double edge_mm) {
        for (int i = 0; i <= edges; ++i)
            node("n" + std::to_string(i), edge_mm * i, 0);
        for (int i = 0; i < edges; ++i)
            edge("e" + std::to_string(i), "n" + std::to_string(i), "n" + std::to_string(i + 1));
        return *this;
    }
    // Positions named after the legs, each with one port colour when `port`
    // is given (first leg green, the others red).
    Plan &turnout(const std::string &id, const std::string &node, std::optional<EdgeEnd> toe,
                  std::vector<std::pair<std::string, EdgeEnd>> legs,
                  std::optional<std::uint16_t> port = std::nullopt) {
        Turnout t;
        t.id = id;
        t.node = node;
        t.toe = std::move(toe);
        for (std::size_t i = 0; i < legs.size(); ++i) {
            t.legs.push_back({legs[i].first, legs[i].second});
            TurnoutPosition p{legs[i].first, i, {}};
            if (port)
                p.ports = {i == 0 ? PortColor::green : PortColor::red};
            t.positions.push_back(std::move(p));
        }
        if (!legs.empty())
            t.default_position = legs.front().first;
        if (port)
            t.ports = {Port{*port, std::nullopt}};
        layout.turnouts.push_back(std::move(t));
        return *this;
    }
    Plan &section(const std::string &id, std::vector<Interval> intervals,
                  std::optional<std::uint16_t> address = std::nullopt) {
        Section s;
        s.id = id;
        s.intervals = std::move(intervals);
        s.address = address;
        layout.sections.push_back(std::move(s));
        return *this;
    }
    Plan &block(const std::string &id, std::vector<std::string> sections) {
        Block b;
        b.id = id;
        b.sections = std::move(sections);
        layout.blocks.push_back(std::move(b));
        return *this;
    }
};

// A to-and-fro cable car between two stations on the ground.
inline CableCar cable_car(std::optional<std::uint16_t> address = std::nullopt) {
    CableCar car;
    car.id = "cc";
    car.address = address;
    car.stations = {CableStation{{0, 0}, 10.0}, CableStation{{500, 0}, 200.0}};
    return car;
}

inline Sim make_sim(Layout layout, SimConfig config = {}) {
    auto sim = Sim::create(std::move(layout), config);
    if (!sim.ok()) {
        ADD_FAILURE() << sim.error();
        std::abort();
    }
    return std::move(sim).value();
}

// The demo with its trains file given and no train placed.
inline Sim demo_sim(u64 seed = 0) {
    Sim s = make_sim(demo::layout(), SimConfig{.seed = seed});
    s.set_trains(demo::trains());
    return s;
}

inline std::vector<std::string> lines(const EventLog &events) {
    std::vector<std::string> out;
    for (const SimEvent &e : events)
        out.push_back(event_line(e));
    return out;
}

// A JSON value as compact text.
inline std::string json_text(const json::Value &v) {
    json::Writer w(false);
    w.value(v);
    return w.take();
}

template <class K> std::vector<K> events_of(const Sim &s) {
    std::vector<K> out;
    for (const SimEvent &e : s.events)
        if (const K *k = std::get_if<K>(&e.kind))
            out.push_back(*k);
    return out;
}

} // namespace cv::sim::test
