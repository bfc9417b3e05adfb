#pragma once
// The synthetic layout of the simulator benchmarks: a main line of 100 mm
// edges with turnouts onto short stubs, sections along it and blocks of two
// sections each.

#include <cstdint>
#include <string>

#include "cv/layout/layout.hpp"

namespace bench {

struct TurnoutLine {
    int main = 4000;          // main edges of 100 mm
    int turnouts = 1000;      // one at every `turnout_every`-th node from node 1
    int turnout_every = 4;
    bool arcs = false;        // every other main edge a wide arc
    bool polyline_stubs = false;
    bool ports = true;        // each turnout answers its own decoder address
    int sections = 0;         // one edge each: main edge `section_every * s + section_offset`
    int section_every = 13;
    int section_offset = 0;
    bool blocks = true;       // sections paired into blocks
    int ballast_every = 0;    // the ballast changes every that many edges (0: never)
};

inline cv::Layout turnout_line(const TurnoutLine &spec) {
    cv::Layout l;
    auto nid = [](int i) { return "n" + std::to_string(i); };
    auto main_id = [](int i) { return "p" + std::to_string(i) + ".1"; };
    for (int i = 0; i <= spec.main; ++i)
        l.nodes.push_back({nid(i), {i * 100.0, 0, 0}});
    for (int i = 0; i < spec.main; ++i) {
        cv::Edge e;
        e.id = main_id(i);
        e.a = nid(i);
        e.b = nid(i + 1);
        if (spec.arcs && i % 2)
            e.geometry = cv::Arc{{i * 100.0 + 50, -1e6}, 1e6, 0, 100.0 / 1e6 * 180 / 3.141592653589793};
        else
            e.geometry = cv::Straight{{i * 100.0, 0}, {i * 100.0 + 100, 0}};
        e.length_mm = 100;
        e.source = {static_cast<std::size_t>(i), "G1", std::nullopt, ""};
        if (spec.ballast_every > 0 && (i / spec.ballast_every) % 2)
            e.ballast = cv::BallastColour::basalt;
        l.edges.push_back(std::move(e));
    }
    for (int k = 0; k < spec.turnouts; ++k) {
        const int at = spec.turnout_every * k + 1;
        const std::string stub = "b" + std::to_string(k);
        l.nodes.push_back({stub, {at * 100.0 + 100, 50, 0}});
        cv::Edge e;
        e.id = "p" + std::to_string(at) + ".2";
        e.a = nid(at);
        e.b = stub;
        if (spec.polyline_stubs)
            e.geometry = cv::Polyline{{{at * 100.0, 0}, {at * 100.0 + 50, 20}, {at * 100.0 + 100, 50}}};
        else
            e.geometry = cv::Straight{{at * 100.0, 0}, {at * 100.0 + 100, 50}};
        e.length_mm = cv::length(e.geometry);
        e.source = {static_cast<std::size_t>(at), "G1", std::nullopt, ""};
        l.edges.push_back(std::move(e));
        cv::Turnout t;
        t.id = "t" + std::to_string(k);
        t.node = nid(at);
        t.part_no = "G1";
        t.toe = cv::EdgeEnd{main_id(at - 1), cv::End::B};
        t.legs = {{"straight", {main_id(at), cv::End::A}}, {"curve", {l.edges.back().id, cv::End::A}}};
        t.positions = {{"straight", 0, {cv::PortColor::green}}, {"curve", 1, {cv::PortColor::red}}};
        t.default_position = "straight";
        if (spec.ports)
            t.ports = {cv::Port{static_cast<std::uint16_t>(k + 1), std::nullopt}};
        l.turnouts.push_back(std::move(t));
    }
    for (int s = 0; s < spec.sections; ++s) {
        cv::Section sec;
        sec.id = "s" + std::to_string(s);
        sec.address = static_cast<std::uint16_t>(s + 1);
        sec.intervals = {{main_id(spec.section_every * s + spec.section_offset), 0, 100}};
        l.sections.push_back(std::move(sec));
    }
    for (int b = 0; spec.blocks && 2 * b + 1 < spec.sections; ++b) {
        cv::Block block;
        block.id = "B" + std::to_string(b);
        block.sections = {"s" + std::to_string(2 * b), "s" + std::to_string(2 * b + 1)};
        l.blocks.push_back(std::move(block));
    }
    return l;
}

} // namespace bench
