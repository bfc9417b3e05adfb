#pragma once
// The terrain with every drawn line as a polyline and every stepped water
// as its reaches: what most of the ground's consumers want. The terrain
// itself is handed back, uncopied, when nothing is curved or stepped.

#include <cstddef>
#include <optional>
#include <vector>

#include "cv/layout/terrain/terrain.hpp"

namespace cv::terrain {

class FlatTerrain {
  public:
    // Borrows `t`, which must outlive the result when nothing had to change.
    explicit FlatTerrain(const Terrain &t);

    const Terrain &get() const { return owned_ ? *owned_ : *source_; }
    bool is_copy() const { return owned_.has_value(); }
    // Whether edge k of water w's outline (k to k + 1, the last closing)
    // lies on a step line between two reaches.
    bool cut(std::size_t water, std::size_t edge) const;

  private:
    const Terrain *source_;
    std::optional<Terrain> owned_;
    std::vector<std::vector<bool>> cuts_; // per water of the copy
};

inline FlatTerrain flattened(const Terrain &t) {
    return FlatTerrain(t);
}

// A contour of more than 3 points whose last lies within 1e-6 mm of its first.
bool contour_closed(const Contour &c);

} // namespace cv::terrain
