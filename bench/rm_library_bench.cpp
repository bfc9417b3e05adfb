// RailModeller part libraries: a library of 500 parts of 20 drawing
// elements each read and converted (aim: under 50 ms), a hostile container
// of a few kilobytes, its time and the most bytes it makes the reader hold
// per byte of file, and a hostile drawing of that size converted.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "cv/testing/rm_writer.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/rm_convert.hpp"

namespace {

// Bytes held by the program now and the most it held since the last reset.
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

// Each block carries its size in front of it, so that every delete knows it.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void *counted(std::size_t n) noexcept {
    auto *p = static_cast<char *>(std::malloc(n + kHeader));
    if (!p)
        return nullptr;
    *reinterpret_cast<std::size_t *>(p) = n;
    const std::size_t live = g_live.fetch_add(n, std::memory_order_relaxed) + n;
    std::size_t peak = g_peak.load(std::memory_order_relaxed);
    while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return p + kHeader;
}

void uncounted(void *q) noexcept {
    if (!q)
        return;
    char *p = static_cast<char *>(q) - kHeader;
    g_live.fetch_sub(*reinterpret_cast<std::size_t *>(p), std::memory_order_relaxed);
    std::free(p);
}

} // namespace

// Every allocation of the program counted, for the peak-bytes-per-byte
// figure. Aligned and array forms fall back to these or keep their own pairs.
void *operator new(std::size_t n) {
    if (void *p = counted(n))
        return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept {
    return counted(n);
}
void *operator new[](std::size_t n) {
    if (void *p = counted(n))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept {
    return counted(n);
}
void operator delete(void *p) noexcept {
    uncounted(p);
}
void operator delete(void *p, std::size_t) noexcept {
    uncounted(p);
}
void operator delete(void *p, const std::nothrow_t &) noexcept {
    uncounted(p);
}
void operator delete[](void *p) noexcept {
    uncounted(p);
}
void operator delete[](void *p, std::size_t) noexcept {
    uncounted(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept {
    uncounted(p);
}

using namespace cv;
using namespace cv::tracklib;
using namespace cv::tracklib::rmlib;
using namespace cv::tracklib::rmlib::test;

namespace {

// What `cv-sim tracklib` does with one file before it writes.
Conversion read_and_convert(const std::string &file) {
    auto parts = read_library(file, kTestKey);
    if (!parts.ok())
        std::abort();
    return convert_libraries({library_of(std::move(parts).value())});
}

// Half the parts are catalogue turnouts and double slips with outline and
// decoration around them, half a chain of twenty rail pieces.
std::string library_of_500() {
    std::vector<PartRecord> parts;
    for (int i = 0; i < 500; ++i) {
        PartRecord p;
        p.number = std::to_string(30000 + i);
        p.description = "Part " + std::to_string(i) + (i % 4 == 1 ? " left" : " right");
        if (i % 2 == 0) {
            p.elements = drawing_of(catalogue_part(i % 4 == 0 ? "24611" : "24624"),
                                    Pose{{10.0 * i, 5}, 15.0 * i});
            while (p.elements.size() < 20)
                p.elements.push_back(
                    outline_element({{0, 0}, {190, 0}, {190, 40}, {95, 60}, {0, 40}},
                                    {double(p.elements.size()), 0}));
        } else {
            Pose at{{0, 0}, 0};
            for (int k = 0; k < 20; ++k) {
                const bool first = k == 0, last = k == 19;
                if (k % 2 == 0) {
                    p.elements.push_back(straight_element(at, 64.3, first, last));
                    at = seg_advance(SegStraight{64.3}, at);
                } else {
                    p.elements.push_back(arc_element(at, 360, 7.5, first, last));
                    at = seg_advance(SegArc{360, 7.5}, at);
                }
            }
        }
        parts.push_back(std::move(p));
    }
    return library_file(parts);
}

void BM_ReadAndConvertLibrary(benchmark::State &state) {
    const std::string file = library_of_500();
    for (auto _ : state) {
        Conversion conv = read_and_convert(file);
        benchmark::DoNotOptimize(conv);
    }
    state.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_ReadAndConvertLibrary)->Unit(benchmark::kMillisecond);

// A 4 KB file of nothing but part markers and empty element entries, the
// most records a byte can buy.
std::string hostile_container() {
    LibraryWriter w;
    w.marker();
    w.text(207, "1");
    for (int k = 1; w.bytes().size() < 4096; ++k) {
        w.entry(300, "");
        if (k % 16 == 0)
            w.marker();
    }
    return w.bytes();
}

void BM_ReadHostileContainer(benchmark::State &state) {
    const std::string file = hostile_container();
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = g_live.load(std::memory_order_relaxed);
        g_peak.store(before, std::memory_order_relaxed);
        auto parts = read_library(file, kTestKey);
        held = g_peak.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(parts);
    }
    state.counters["peak_per_byte"] = static_cast<double>(held) / static_cast<double>(file.size());
}
BENCHMARK(BM_ReadHostileContainer)->Unit(benchmark::kMicrosecond);

// A 4 KB file of one part drawn as some 300 zero-length rails on one spot,
// read and converted: every end meets every other.
std::string hostile_drawing() {
    LibraryWriter w;
    w.marker();
    w.text(207, "1");
    while (w.bytes().size() < 4096) {
        w.entry(300, "\1");
        w.entry(303, "\x10");
        w.entry(305, "\1");
    }
    return w.bytes();
}

void BM_ConvertHostileDrawing(benchmark::State &state) {
    const std::string file = hostile_drawing();
    for (auto _ : state) {
        Conversion conv = read_and_convert(file);
        benchmark::DoNotOptimize(conv);
    }
}
BENCHMARK(BM_ConvertHostileDrawing)->Unit(benchmark::kMillisecond);

} // namespace
