// Localization: one lookup as the editor makes it for every text of every
// frame, plain and with a select expression and two arguments, and building
// both bundles from the embedded catalogues at the first lookup.

#include <benchmark/benchmark.h>

#include "bundle.hpp"
#include "catalogue_text.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"

using namespace cv::i18n;

namespace {

void BM_TrPlain(benchmark::State &state) {
    set_language(state.range(0) ? Language::De : Language::En);
    for (auto _ : state)
        benchmark::DoNotOptimize(tr("menu-file"));
}
BENCHMARK(BM_TrPlain)->ArgName("de")->Arg(0)->Arg(1);

// The arguments are built in the loop, as a caller builds them per frame.
void BM_TrSelectTwoArgs(benchmark::State &state) {
    set_language(state.range(0) ? Language::De : Language::En);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            tr("ev-accessory-state", {{"address", "12"}, {"position", "Red"}}));
}
BENCHMARK(BM_TrSelectTwoArgs)->ArgName("de")->Arg(0)->Arg(1);

void BM_TrPluralNumber(benchmark::State &state) {
    set_language(Language::En);
    double n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tr("status-open-ends", {{"n", n}}));
        n = n < 3 ? n + 1 : 0;
    }
}
BENCHMARK(BM_TrPluralNumber);

void BM_BuildBothBundles(benchmark::State &state) {
    auto texts = embedded_catalogues();
    std::size_t bytes = texts[0].bytes.size() + texts[1].bytes.size();
    for (auto _ : state) {
        auto en = build_bundle(texts[0].name, texts[0].bytes);
        auto de = build_bundle(texts[1].name, texts[1].bytes);
        if (!en.ok() || !de.ok())
            state.SkipWithError("a catalogue does not build");
        benchmark::DoNotOptimize(en);
        benchmark::DoNotOptimize(de);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["messages"] =
        static_cast<double>(bundles()[0].messages.size() + bundles()[1].messages.size());
}
BENCHMARK(BM_BuildBothBundles)->Unit(benchmark::kMillisecond);

} // namespace
