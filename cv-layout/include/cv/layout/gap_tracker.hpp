#pragma once
// The near-gap search kept from one revision of a plan to the next: the
// pairs found stay, and only those within reach of an end that moved,
// appeared or went are looked at again. Its answer is `search_gaps`'s.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cv/layout/join.hpp"

namespace cv {

class GapTracker {
  public:
    GapTracker();
    ~GapTracker();
    GapTracker(GapTracker &&) noexcept;
    GapTracker &operator=(GapTracker &&) noexcept;

    // `search_gaps(l)`, from the ends that differ from the last plan given.
    // Starts over when the ends left open by choice change, and answers by
    // the whole search while two open ends share an id.
    const GapSearch &update(const Layout &l);
    const GapSearch &result() const { return result_; }

    // Ends whose pairs the last `update` looked at again: the tracker's
    // own record, for its tests and benchmarks.
    std::size_t redone() const { return redone_; }

  private:
    struct State;
    std::unique_ptr<State> state_;
    GapSearch result_;
    std::size_t redone_ = 0;
};

} // namespace cv
