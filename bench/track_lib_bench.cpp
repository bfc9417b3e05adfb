// Track library: the cold build at start-up, part lookups along `based_on`
// chains, and placing many pieces.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cv/tracklib/library.hpp"
#include "cv/tracklib/place.hpp"

using namespace cv::tracklib;
namespace fs = std::filesystem;

namespace {

// Five packs, each changing one part of the first built-in system and
// adding a system of its own, in a scratch configuration folder.
fs::path make_packs(const std::vector<SystemFile> &builtin) {
    fs::path root = fs::temp_directory_path() / "cv-track-lib-bench";
    // Packs left by a run that stopped early would otherwise be read along with the new ones.
    fs::remove_all(root);
    for (int i = 0; i < 5; ++i) {
        fs::path track = root / "packs" / ("pack" + std::to_string(i)) / "track";
        fs::create_directories(track);
        // The copy keeps the built-in system's id but only its first part, so `builtin` must not
        // be empty.
        SystemFile changed = builtin.front();
        changed.parts.resize(1);
        changed.parts[0].description += " (pack)";
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a build reads it.
        std::ofstream(track / "a.json") << changed.to_json();
        SystemFile own = builtin.front();
        own.id = "bench-pack-" + std::to_string(i);
        own.system = "Bench pack " + std::to_string(i);
        own.known_as.clear();
        own.based_on.reset();
        for (PartEntry &e : own.parts) {
            if (e.same_as) { // links may point into files the pack does not see
                e.same_as.reset();
                // An empty definition takes the link's place, so the pack keeps as many parts as
                // the system it copies.
                e.def = PartDef{};
            }
        }
        std::ofstream(track / "b.json") << own.to_json();
    }
    return root;
}

// The argument is only tested against zero: 5 matches the number of packs `make_packs` writes but
// does not set it. The packs are written before the timed loop, while parsing the built-in files
// is part of each iteration.
void BM_ColdBuild(benchmark::State &state) {
    const bool packs = state.range(0) != 0;
    std::optional<fs::path> config;
    if (packs)
        config = make_packs(Library::parse_builtin());
    for (auto _ : state) {
        auto built = Library::build_from(Library::parse_builtin(), std::nullopt, config);
        benchmark::DoNotOptimize(built.first.systems().data());
    }
    if (config)
        fs::remove_all(*config);
}
BENCHMARK(BM_ColdBuild)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

// A chain of systems, each based on the next, with the part at its end.
Library chain_library(std::size_t depth, std::size_t parts_per_system) {
    std::vector<SystemFile> files;
    for (std::size_t i = 0; i < depth; ++i) {
        SystemFile f;
        f.format_version = 1;
        f.id = "c" + std::to_string(i);
        f.system = "Chain " + std::to_string(i);
        // The last system gets no base, which ends the chain: at depth 8, c0 is based on c1 and so
        // on up to c7.
        if (i + 1 < depth)
            f.based_on = "c" + std::to_string(i + 1);
        for (std::size_t p = 0; p < parts_per_system; ++p) {
            PartEntry e;
            // The system's id is in the number, so "c7-12" exists in c7 alone and a lookup from c0
            // has to follow seven links.
            e.part_no = f.id + "-" + std::to_string(p);
            PartDef d;
            d.points = {{0, 0, 180, true}, {100, 0, 0, true}};
            d.roads = {{"straight", 0, 1, {SegStraight{100}}, std::nullopt}};
            e.def = d;
            f.parts.push_back(e);
        }
        files.push_back(std::move(f));
    }
    return std::move(Library::resolve(std::move(files)).value());
}

void BM_FindPartChain(benchmark::State &state) {
    const Library lib = chain_library(8, 300);
    // The mix covers the far end of the chain, the last part of a middle system, the starting
    // system itself, a number with spaces around it and one that no system has.
    const std::string numbers[] = {"c7-12", "c3-299", "c0-5", " c5-100 ", "missing"};
    for (auto _ : state) {
        std::size_t found = 0;
        for (int i = 0; i < 100000; ++i)
            found += lib.find_part(" Chain 0", numbers[i % 5]).has_value();
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindPartChain)->Unit(benchmark::kMillisecond);

void BM_PlaceGeometry(benchmark::State &state) {
    PartDef turnout;
    turnout.kind = PartKind::Turnout;
    // The third point is where the diverging road ends: x = 600 sin 15° + 27 cos 15° = 155.2914 +
    // 26.0800, y = 600 (1 − cos 15°) + 27 sin 15° = 20.4445 + 6.9881. Change the arc or the
    // straight and this point must change too.
    turnout.points = {{0, 0, 180, true}, {181.3714, 0, 0, true}, {181.3714, 27.4326, 15, true}};
    turnout.roads = {{"straight", 0, 1, {SegStraight{181.3714}}, std::nullopt},
                     {"diverging", 0, 2, {SegArc{600, 15}, SegStraight{27}}, std::nullopt}};
    for (auto _ : state) {
        std::size_t poses = 0;
        for (int i = 0; i < 5000; ++i) {
            // Position and direction differ from one piece to the next, with the angle running
            // through every whole degree from 0 to 359.
            auto g = place_geometry(turnout, 0, i * 10.0, i * 3.0, i % 360);
            for (const PlacedRoad &r : g->roads)
                poses += road_geometry(r.poses, r.shape).index() + r.poses.size();
        }
        benchmark::DoNotOptimize(poses);
    }
}
BENCHMARK(BM_PlaceGeometry)->Unit(benchmark::kMillisecond);

} // namespace
