#pragma once
// The near-gap search kept from one revision of a plan to the next: the
// pairs found stay, and only those within reach of an end that moved,
// appeared or went are looked at again. Its answer is `search_gaps`'s.
// While an edit leaves every id, join and list position as it was (a move
// of pieces that are not joined to others), only the records that changed
// are read; other edits read the plan's open ends whole, from lookups
// shifted with the run of the lists the edit changed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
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
    // Where the two ends of each of the result's gaps lie (plan mm), in
    // its order: the places of the end nodes `end_pose` finds. None after
    // an answer of the whole search.
    const std::optional<std::vector<std::pair<Vec2, Vec2>>> &places() const { return places_; }
    // Grows whenever the result may have changed: an update that found the
    // plan's ends as they were leaves it.
    std::uint64_t serial() const { return serial_; }

    // Ends whose pairs the last `update` looked at again: the tracker's
    // own record, for its tests and benchmarks.
    std::size_t redone() const { return redone_; }
    // How often the plan's open-end lookups were built whole rather than
    // shifted with the lists an edit changed: the tracker's own record.
    std::size_t index_builds() const { return index_builds_; }

  private:
    struct State;
    std::unique_ptr<State> state_;
    GapSearch result_;
    std::optional<std::vector<std::pair<Vec2, Vec2>>> places_;
    std::uint64_t serial_ = 0;
    std::size_t redone_ = 0;
    std::size_t index_builds_ = 0;
};

} // namespace cv
