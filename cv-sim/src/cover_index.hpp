#pragma once
// Which trains cover which edges and fouling areas, so that the trains a
// cover may clash with are found without testing every pair of trains.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cv/sim/lib.hpp"

namespace cv::sim {

// One list of trains per key (an edge index, or the number of edges plus a
// fouling area's index), threaded through `CoverScratch` so that building
// it per step allocates nothing once the scratch has grown.
class CoverIndex {
  public:
    CoverIndex(CoverScratch &scratch, std::size_t edges, std::size_t areas,
               std::span<const TrainCover> covers)
        : s_(scratch), edges_(edges) {
        const std::size_t keys = edges + areas;
        if (s_.head.size() < keys) {
            s_.head.resize(keys);
            s_.stamp.resize(keys, 0);
        }
        if (++s_.generation == 0) { // wrapped: every old stamp could match
            std::fill(s_.stamp.begin(), s_.stamp.end(), 0);
            s_.generation = 1;
        }
        s_.train.clear();
        s_.next.clear();
        for (std::size_t i = 0; i < covers.size(); ++i)
            add(i, covers[i]);
    }

    // A train's cover changed: its new keys are added; the old ones stay and
    // at most give candidates that the caller's exact test drops.
    void add(std::size_t train, const TrainCover &c) {
        for (const EdgeInterval &st : c.stretches)
            push(st.edge, train);
        for (std::size_t a : c.areas)
            push(edges_ + a, train);
    }

    // The trains that share an edge or an area with `c`, ascending, once
    // each, into `out` (its memory reused).
    void candidates(const TrainCover &c, std::vector<std::size_t> &out) const {
        out.clear();
        auto walk = [&](std::size_t key) {
            if (key >= s_.stamp.size() || s_.stamp[key] != s_.generation)
                return;
            for (std::uint32_t e = s_.head[key]; e != kEnd; e = s_.next[e])
                out.push_back(s_.train[e]);
        };
        for (const EdgeInterval &st : c.stretches)
            walk(st.edge);
        for (std::size_t a : c.areas)
            walk(edges_ + a);
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

  private:
    static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;

    void push(std::size_t key, std::size_t train) {
        const auto e = static_cast<std::uint32_t>(s_.train.size());
        s_.train.push_back(train);
        const bool fresh = s_.stamp[key] != s_.generation;
        s_.next.push_back(fresh ? kEnd : s_.head[key]);
        s_.head[key] = e;
        s_.stamp[key] = s_.generation;
    }

    CoverScratch &s_;
    std::size_t edges_;
};

} // namespace cv::sim
