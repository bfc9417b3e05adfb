#pragma once
// Trains for the club plans (club_plan.hpp) as a club runs them: one train
// of a locomotive and two cars on each oval, the first `trains` ovals, made
// as the user makes them (the loco and cars of the demo's train, one
// consist each) and put on the track as an assistant puts them there with
// `sim_place_train`: into the oval's longest block, its front 30 mm inside
// the block's end A. The simulator's placements are
// the trains file's. Needs cv-sim besides what club_plan.hpp needs.

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "cv/base/check.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/sim/lib.hpp"
#include "cv/testing/club_plan.hpp"

namespace cv::test {

inline constexpr int kClubTrains = 50;

namespace club_detail {

// The longest block of copy `copy` (the stretch of the far curve, the plain
// side and the near curve): of the blocks on that copy's pieces, the one
// whose sections cover the most track.
inline std::string longest_block(const Layout &l, int copy) {
    const std::size_t first = kAddedPieceIndexBase + static_cast<std::size_t>(copy * kClubPiecesPerCopy + 1);
    const std::size_t last = first + kClubPiecesPerCopy - 1;
    std::map<std::string, const Edge *> edges;
    for (const Edge &e : l.edges)
        edges.emplace(e.id, &e);
    std::map<std::string, const Section *> sections;
    for (const Section &s : l.sections)
        sections.emplace(s.id, &s);
    std::map<std::string, double> covered;
    for (const Block &b : l.blocks)
        for (const std::string &id : b.sections) {
            auto s = sections.find(id);
            if (s == sections.end())
                continue;
            for (const Interval &iv : s->second->intervals) {
                auto it = edges.find(iv.edge);
                if (it != edges.end() && it->second->source.index >= first && it->second->source.index <= last)
                    covered[b.id] += std::abs(iv.to_mm - iv.from_mm);
            }
        }
    std::string best;
    double most = 0;
    for (const auto &[block, mm] : covered)
        if (mm > most) {
            best = block;
            most = mm;
        }
    CV_CHECK(!best.empty(), "club trains: no block on copy " + std::to_string(copy) + " of " +
                                std::to_string(l.blocks.size()) + " blocks, first edge " +
                                (l.edges.empty() ? std::string() : std::to_string(l.edges[0].source.index)));
    return best;
}

} // namespace club_detail

// The trains file for `plan`, a club plan of at least `trains` copies.
inline TrainsFile club_trains(const Layout &plan, int trains = kClubTrains) {
    TrainsFile t;
    for (int i = 0; i < trains; ++i) {
        const std::string n = std::to_string(i + 1);
        t.vehicles.push_back(sim::loco_vehicle("L" + n, static_cast<std::uint16_t>(i + 1), 200.0));
        t.vehicles.push_back(sim::car_vehicle("C" + n + "a", 150.0, true));
        t.vehicles.push_back(sim::car_vehicle("C" + n + "b", 150.0, false));
        t.consists.push_back(sim::consist_from_vehicles("T" + n, {"L" + n, "C" + n + "a", "C" + n + "b"}));
    }
    auto sim = sim::Sim::create(plan, sim::SimConfig{});
    CV_CHECK(sim.ok(), "club trains: the plan cannot be simulated: " + (sim.ok() ? std::string() : sim.error()));
    sim->set_trains(t);
    for (int i = 0; i < trains; ++i) {
        const std::string block = club_detail::longest_block(plan, i);
        auto placed = sim->place_in_block("T" + std::to_string(i + 1), block, "A", 30.0);
        CV_CHECK(placed.ok(), "club trains: placing T" + std::to_string(i + 1) + " in " + block + ": " +
                                  (placed.ok() ? std::string() : placed.error()));
    }
    t.placements = sim->placements();
    return t;
}

// The plan of `o` and its trains written into `dir` once: kept there for
// later runs under names that say what they hold, written anew only when
// missing. The plan's path and the trains file's.
inline std::pair<std::filesystem::path, std::filesystem::path>
cached_club_run(const std::filesystem::path &dir, const ClubPlanOptions &o, int trains = kClubTrains) {
    const std::string stem = "club-" + std::to_string(o.copies) + (o.scenery ? "" : "-bare") + "-" +
                             std::to_string(trains) + "-trains";
    const std::filesystem::path plan = dir / (stem + ".cv-layout.json");
    const std::filesystem::path file = dir / (stem + ".cv-trains.json");
    if (!std::filesystem::exists(plan) || !std::filesystem::exists(file)) {
        std::filesystem::create_directories(dir);
        const Layout l = club_plan(o);
        // The trains first: a plan without them is never taken for a finished pair.
        CV_CHECK(save_trains_file(file, club_trains(l, trains)).ok(), "club trains: writing " + file.string());
        CV_CHECK(save_layout_file(plan, l).ok(), "club trains: writing " + plan.string());
    }
    return {plan, file};
}

} // namespace cv::test
