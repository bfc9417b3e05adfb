// The construction frames of a 3 m board with ten frame profiles, as the
// server's geometry answer makes them (ground, frames and solids), and the
// substructure's 1:1 template pages of 200 roadbed pieces as one PDF.
#include <benchmark/benchmark.h>

#include <string>

#include "cv/edit/frames.hpp"
#include "cv/edit/print.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "ops/substructure.hpp"

namespace {

// Builds the plan that the terrain benchmarks share: a 3000 × 2000 mm board crossed by ten
// profiles, each marked as a frame.
cv::Layout ten_profiles() {
    cv::Layout l;
    l.boards.push_back(cv::Board::rectangle("base", 3000, 2000));
    l.boards[0].free_edge = true;
    cv::Terrain &t = l.terrain.emplace();
    for (int i = 0; i < 10; ++i) {
        cv::Profile p;
        // The lines run from y = 100 to y = 1810; with the 40 mm bend at mid-length the last one
        // reaches 1850, still within the board's 2000 mm depth.
        double y = 100 + 190 * i;
        p.points = {{0, y}, {1500, y + 40}, {3000, y}};
        // Both ends stay at 100 while the middle rises by 5 per profile, from 160 for P1 to 205
        // for P10, so no two profiles are alike.
        p.heights = {{0, 100}, {1500, 160.0 + 5 * i}, {3000, 100}};
        p.frame = true;
        p.name = "P" + std::to_string(i + 1);
        t.profiles.push_back(p);
    }
    return l;
}

void BM_TerrainFramesWithSolids(benchmark::State &state) {
    // Built once and const, so every iteration asks for the frames of the same unchanged plan and
    // the setup stays out of the timing.
    const cv::Layout l = ten_profiles();
    const double thickness = l.settings.effective_construction().frame_thickness_mm;
    for (auto _ : state) {
        std::size_t triangles = 0;
        for (const cv::edit::TerrainFrame &f : cv::edit::frames::terrain_frames(l))
            triangles += f.solid(thickness).triangles.size();
        // The sum depends on every solid, so keeping it alive stops the compiler from dropping the
        // work that made it.
        benchmark::DoNotOptimize(triangles);
    }
}
BENCHMARK(BM_TerrainFramesWithSolids)->Unit(benchmark::kMillisecond);

// A layout changed before each call (an edit between two queries): the
// ground is built anew each time.
void BM_TerrainFramesAfterEachEdit(benchmark::State &state) {
    cv::Layout l = ten_profiles();
    const double thickness = l.settings.effective_construction().frame_thickness_mm;
    double lift = 0;
    for (auto _ : state) {
        // `lift` flips between 1 and 0, giving heights 161, 160, 161 and so on. The plan starts at
        // 160, so even the first iteration is a real change.
        l.terrain->profiles[0].heights[1].height_mm = 160 + (lift = lift == 0 ? 1 : 0);
        std::size_t triangles = 0;
        for (const cv::edit::TerrainFrame &f : cv::edit::frames::terrain_frames(l))
            triangles += f.solid(thickness).triangles.size();
        benchmark::DoNotOptimize(triangles);
    }
}
BENCHMARK(BM_TerrainFramesAfterEachEdit)->Unit(benchmark::kMillisecond);

// The same on a ground computed once, as the section editor passes it.
void BM_TerrainFramesOnGivenGround(benchmark::State &state) {
    const cv::Layout l = ten_profiles();
    // Computed before the loop and kept in this optional, which has to outlive it because each
    // call gets a pointer into it, or null when there is no ground.
    const auto ground = cv::ground_heights(l);
    const double thickness = l.settings.effective_construction().frame_thickness_mm;
    for (auto _ : state) {
        std::size_t triangles = 0;
        for (const cv::edit::TerrainFrame &f :
             cv::edit::frames::terrain_frames(l, ground ? &*ground : nullptr))
            triangles += f.solid(thickness).triangles.size();
        benchmark::DoNotOptimize(triangles);
    }
}
BENCHMARK(BM_TerrainFramesOnGivenGround)->Unit(benchmark::kMillisecond);

cv::edit::Substructure two_hundred_pieces() {
    cv::edit::Substructure s;
    for (int i = 0; i < 200; ++i) {
        cv::edit::RoadbedPiece p;
        p.name = "R" + std::to_string(i + 1);
        // Pieces 70 mm wide lie 200 mm apart, which leaves 130 mm free between neighbours.
        double y = 200.0 * i;
        // The bound is inclusive: 101 points, 10 mm apart, span the full 1000 mm.
        for (int k = 0; k <= 100; ++k)
            p.centre.push_back({10.0 * k, y});
        // The outline goes out along one side and, in the reversed loop below, back along the
        // other, so its 202 points form a ring that does not cross itself. The first point is not
        // repeated at the end.
        for (const cv::Vec2 &c : p.centre)
            p.outline.push_back({c.x, c.y - 35});
        for (auto c = p.centre.rbegin(); c != p.centre.rend(); ++c)
            p.outline.push_back({c->x, c->y + 35});
        p.width_mm = 70;
        p.length_mm = 1000;
        p.extent_mm = {1000, 70};
        // Chains R1 to R2 and so on; R200 keeps the default `next`.
        if (i + 1 < 200)
            p.next = "R" + std::to_string(i + 2);
        // Four risers per piece at x = 0, 333, 666 and 999, numbered on across pieces: R1 has S1
        // to S4, R200 has S797 to S800.
        for (int k = 0; k < 4; ++k)
            s.risers.push_back(
                {"S" + std::to_string(4 * i + k + 1), p.name, {333.0 * k, y}, 0, 88, 0});
        // Comes last because the risers above still read `p.name`, and `p` is given up here.
        s.roadbed.push_back(std::move(p));
    }
    return s;
}

void BM_SubstructureOnPaper(benchmark::State &state) {
    cv::Layout l;
    l.name = "Bench";
    const cv::edit::Substructure s = two_hundred_pieces();
    std::size_t pages = 0;
    for (auto _ : state) {
        auto pdf = s.svg_on_paper(l, cv::edit::Paper{});
        if (!pdf.ok()) {
            // Reporting the error does not leave the loop by itself, hence the `break`.
            state.SkipWithError(pdf.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(pdf->size());
    }
    // Counted after the loop so that this extra layout of the pages is not timed; the counter
    // stays 0 if it fails.
    if (auto p = s.paper_pages(l, cv::edit::Paper{}); p.ok())
        pages = p->size();
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_SubstructureOnPaper)->Unit(benchmark::kMillisecond);

// The same pages printed with every label laid out on each page it shows
// on, as the page SVGs alone draw them.
void BM_SubstructureOnPaperFromSvgs(benchmark::State &state) {
    cv::Layout l;
    l.name = "Bench";
    const cv::edit::Substructure s = two_hundred_pieces();
    // Made once outside the loop, so only the step from SVG to PDF is timed.
    const auto pages = s.paper_pages(l, cv::edit::Paper{});
    if (!pages.ok()) {
        state.SkipWithError(pages.error().c_str());
        return;
    }
    for (auto _ : state) {
        auto pdf = cv::edit::print::pdf_from_svgs(*pages);
        if (!pdf.ok()) {
            state.SkipWithError(pdf.error().c_str());
            break;
        }
        benchmark::DoNotOptimize(pdf->size());
    }
}
BENCHMARK(BM_SubstructureOnPaperFromSvgs)->Unit(benchmark::kMillisecond);

// The page sheets alone, before they become PDF pages.
void BM_SubstructurePageSvgs(benchmark::State &state) {
    cv::Layout l;
    const cv::edit::Substructure s = two_hundred_pieces();
    for (auto _ : state) {
        auto pages = s.paper_pages(l, cv::edit::Paper{});
        benchmark::DoNotOptimize(pages);
    }
}
BENCHMARK(BM_SubstructurePageSvgs)->Unit(benchmark::kMillisecond);

} // namespace
