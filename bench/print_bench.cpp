// The plan drawn as SVG, printed to PDF pages and rendered to PNG, on plans
// of the size a home layout reaches: the SVG export and the print panel
// wait for these.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <string>

#include "cv/edit/print.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/layout.hpp"
#include "once.hpp"
#include "ratios.hpp"

namespace {

// Rows of track across a `w` × `h` mm board, in edges of `piece` mm, every
// other edge an arc so that the drawing samples curves too; part numbers
// on every piece.
cv::Layout plan(double w, double h, double piece, double row_gap) {
    cv::Layout l;
    l.name = "bench";
    l.boards.push_back(cv::Board::rectangle("base", w, h));
    std::size_t n = 0;
    for (double y = 100; y < h - 50; y += row_gap) {
        for (double x = 50; x + piece < w - 50; x += piece) {
            cv::Edge e;
            e.id = "e" + std::to_string(n);
            e.a = "n" + std::to_string(2 * n);
            e.b = "n" + std::to_string(2 * n + 1);
            if (n % 2)
                e.geometry = cv::Arc{{x, y + 2000}, 2000, 0, piece / 2000 * 180 / std::numbers::pi};
            else
                e.geometry = cv::Straight{{x, y}, {x + piece, y}};
            e.length_mm = cv::length(e.geometry);
            e.source.index = n;
            e.source.part_no = "24188";
            l.nodes.push_back(cv::Node{e.a, {x, y, 0}});
            l.nodes.push_back(cv::Node{e.b, {x + piece, y, 0}});
            l.edges.push_back(std::move(e));
            ++n;
        }
    }
    return l;
}

void BM_PlanSvg5kEdges(benchmark::State &state) {
    const cv::Layout l = plan(6000, 3000, 60, 56); // about 5000 edges
    cv::edit::PlanSvgOptions o;
    o.part_labels = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::edit::plan_svg(l, o));
    state.counters["edges"] = static_cast<double>(l.edges.size());
}
BENCHMARK(BM_PlanSvg5kEdges)->Unit(benchmark::kMillisecond);

// `n` loose pieces in rows 300 mm apart, each a straight of 168 mm with both
// ends open and its part number: every end is drawn as an open end. The
// plan is about three times as wide as deep, as a landscape page grid is.
cv::Layout loose_pieces(std::size_t n) {
    cv::Layout l;
    l.name = "loose";
    const auto per_row = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(n) * 4.65)));
    for (std::size_t i = 0; i < n; ++i) {
        const double x = static_cast<double>(i % per_row) * 200, y = static_cast<double>(i / per_row) * 300;
        cv::Edge e;
        e.id = "e" + std::to_string(i);
        e.a = "n" + std::to_string(2 * i);
        e.b = "n" + std::to_string(2 * i + 1);
        e.geometry = cv::Straight{{x, y}, {x + 168, y}};
        e.length_mm = cv::length(e.geometry);
        e.source.index = i;
        e.source.part_no = "24172";
        l.nodes.push_back(cv::Node{e.a, {x, y, 0}});
        l.nodes.push_back(cv::Node{e.b, {x + 168, y, 0}});
        l.track_ends.push_back({e.a, false});
        l.track_ends.push_back({e.b, false});
        l.edges.push_back(std::move(e));
    }
    return l;
}

void plan_svg_loose(benchmark::State &state, std::size_t n) {
    const cv::Layout l = loose_pieces(n);
    cv::edit::PlanSvgOptions o;
    o.part_labels = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(cv::edit::plan_svg(l, o));
    state.counters["pieces"] = static_cast<double>(n);
}
void BM_PlanSvgLoose10k(benchmark::State &state) { plan_svg_loose(state, 10'000); }
void BM_PlanSvgLoose100k(benchmark::State &state) { plan_svg_loose(state, 100'000); }
BENCHMARK(BM_PlanSvgLoose10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanSvgLoose100k)->Unit(benchmark::kMillisecond)->Iterations(cv::bench_once::iterations(2));

// One PDF of the pages per iteration; "pdf_kB" is its size.
void time_pages_pdf(benchmark::State &state, const cv::Layout &l, const cv::edit::PrintOptions &o) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto pdf = cv::edit::print::pages_pdf(l, o);
        if (!pdf.ok())
            state.SkipWithError(pdf.error().c_str());
        else
            bytes = pdf->size();
        benchmark::DoNotOptimize(pdf);
    }
    state.counters["pdf_kB"] = static_cast<double>(bytes) / 1000;
}

// 2000 loose pieces printed on one fitted sheet, and at 1:9.5, which spreads
// them over a grid of 8 × 4 A4 pages (with the key sheet in front).
cv::edit::PrintOptions grid_of_32() {
    cv::edit::PrintOptions o;
    o.skip_empty = false;
    o.mode = cv::edit::PrintRatio{9.5};
    return o;
}

// One page's drawing: the whole plan fitted on one A4 sheet, the PDF of that
// one page (no key sheet: there is one page), read, drawn and written.
void BM_PagesPdfOnePage(benchmark::State &state) {
    const cv::Layout l = loose_pieces(2000);
    cv::edit::PrintOptions o;
    time_pages_pdf(state, l, o);
}
BENCHMARK(BM_PagesPdfOnePage)->Unit(benchmark::kMillisecond);

// The 33-page PDF of the grid: the key sheet, which draws the whole plan
// once more with the grid over it, then the 32 pages, which together draw
// the plan once with what lies across their edges and in their 9.5 cm
// overlaps drawn on each page it reaches. It holds about 2.3 times the
// drawing of the one page (see "pdf_kB"), and cairo writes a PDF's pages
// one after the other on one thread.
void BM_PagesPdf32Pages(benchmark::State &state) {
    const cv::Layout l = loose_pieces(2000);
    const cv::edit::PrintOptions o = grid_of_32();
    if (cv::edit::print::pages(l, o)->size() != 32)
        state.SkipWithError("the grid is not of 32 pages");
    time_pages_pdf(state, l, o);
    state.counters["pages"] = static_cast<double>(cv::edit::print::pages(l, o)->size());
}
BENCHMARK(BM_PagesPdf32Pages)->Unit(benchmark::kMillisecond);

// The grid's key sheet alone as a one-page PDF: the part of the 32-page PDF
// that is a drawing of the whole plan, as the one page is. The 32-page PDF
// less this is what its pages cost. Its SVG is made once, outside the
// timing (making it is a few milliseconds).
void BM_PagesPdfKeySheet(benchmark::State &state) {
    const cv::Layout l = loose_pieces(2000);
    const std::string key = *cv::edit::print::key_page_svg(l, grid_of_32());
    for (auto _ : state) {
        auto pdf = cv::edit::print::pdf_from_svgs({key});
        if (!pdf.ok())
            state.SkipWithError(pdf.error().c_str());
        benchmark::DoNotOptimize(pdf);
    }
}
BENCHMARK(BM_PagesPdfKeySheet)->Unit(benchmark::kMillisecond);

// 6 × 3 m at 1:1 on A4: about 230 detailed sheets. The first iteration
// includes loading the system's fonts.
void BM_PagesPdfOneToOne(benchmark::State &state) {
    const cv::Layout l = plan(6000, 3000, 230, 250);
    cv::edit::PrintOptions o;
    o.mode = cv::edit::PrintOneToOne{};
    o.skip_empty = false;
    time_pages_pdf(state, l, o);
    state.counters["pages"] = static_cast<double>(cv::edit::print::pages_to_print(l, o)->size());
}
BENCHMARK(BM_PagesPdfOneToOne)->Unit(benchmark::kMillisecond)->Iterations(cv::bench_once::iterations(2));

void BM_PagesPdfFitted(benchmark::State &state) {
    const cv::Layout l = plan(6000, 3000, 230, 250);
    cv::edit::PrintOptions o;
    time_pages_pdf(state, l, o);
}
BENCHMARK(BM_PagesPdfFitted)->Unit(benchmark::kMillisecond);

// 6 × 3 m at 4 px/mm asks for 290 million pixels: drawn at the 40 million cap.
void BM_PlanPngAtTheCap(benchmark::State &state) {
    const cv::Layout l = plan(6000, 3000, 230, 250);
    for (auto _ : state) {
        auto png = cv::edit::print::plan_png(l, 4, true);
        if (!png.ok())
            state.SkipWithError(png.error().c_str());
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_PlanPngAtTheCap)->Unit(benchmark::kMillisecond)->Iterations(cv::bench_once::iterations(3));

} // namespace

int main(int argc, char **argv) {
    return cv::bench::run_with_ratios(
        argc, argv,
        {
            // Ten times the pieces: linear is 10; the larger text outgrows
            // the caches, which is allowed for up to twice that.
            {"plan SVG: 100k loose pieces / 10k", "BM_PlanSvgLoose100k", "BM_PlanSvgLoose10k", 20.0},
            {"PDF: 32 pages / one page", "BM_PagesPdf32Pages", "BM_PagesPdfOnePage", 1.5},
        });
}
