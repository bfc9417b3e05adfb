#pragma once
// Where a ground picture made anew differs from the one before it. A move
// of one piece changes the ground only where the piece's reach lies; what
// shows the picture (its texture and the kept terrain layer) is then
// patched there instead of made whole.

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "cv/layout/vec.hpp"

namespace cv::gui {

struct GroundPicture;

// A box of the plan, mm; empty until a point is added.
struct PlanBox {
    Vec2 min{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    Vec2 max{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    bool empty() const { return !(min.x <= max.x && min.y <= max.y); }
    void add(Vec2 p);
    void add(const PlanBox &b);
};

struct PictureChange {
    // What the changed pixels (with the texel beside each, which the
    // texture's filter blends in) and the changed iso-lines cover.
    PlanBox plan;
    // The changed pixels, x0, y0, x1, y1 (x1, y1 past the last); empty
    // (x0 >= x1) when only iso-lines changed or nothing did.
    std::array<int, 4> pixels{0, 0, 0, 0};
    void add(const PictureChange &c);
};

// Where `now` differs from `before`; none when they cannot be compared
// (another size, place or theme) or differ over more than a quarter of the
// picture, where making it whole costs no more.
std::optional<PictureChange> picture_change(const GroundPicture &before, const GroundPicture &now);

// The pictures' changes as they were made, by their build number (the
// change from the build before): kept for the last few builds.
class PictureChanges {
  public:
    // Build `build` replaced `before` (none: nothing was shown) by `now`.
    void note(std::size_t build, const GroundPicture *before, const GroundPicture &now);
    // The changes from build `from` to build `to` joined; none when any of
    // them is not known or not local.
    std::optional<PictureChange> between(std::size_t from, std::size_t to) const;

  private:
    static constexpr std::size_t kKept = 16;
    std::vector<std::pair<std::size_t, std::optional<PictureChange>>> changes_;
};

} // namespace cv::gui
