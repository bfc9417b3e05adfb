#pragma once
// The individual rails and the sleepers of a placed turnout, derived from
// the centre lines of its legs, the track gauge and proportions fixed at H0
// size and scaled by gauge / 16.5. No part-library data is needed; nothing
// is kept between calls.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cv/layout/control.hpp"
#include "cv/layout/track.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;

enum class RailKind : std::uint8_t { stock, blade, closure, wing, nose, check };

// "stock", "blade", ...: the names clients receive.
std::string_view rail_kind_name(RailKind k);

struct RailPart {
    RailKind kind = RailKind::stock;
    // Running line from the toe outward (a check rail: entry flare to exit flare).
    std::vector<Vec3> points;
    std::optional<std::vector<Vec3>> open; // blades only: the other position
    std::optional<std::size_t> leg;        // blades only: the leg served at `points`
    bool operator==(const RailPart &) const = default;
};

// One leg sampled from the turnout's common point outward.
struct LegSamples {
    std::vector<double> distance; // mm from the common point
    std::vector<Vec2> points;
    std::vector<double> headings; // pointing away from the common point
    std::vector<double> heights;  // rail height
    bool operator==(const LegSamples &) const = default;
};

// A layout's edges by id, the first of repeated ids, as the calls below
// find them by walking the list: for drawing many turnouts of one layout,
// whose edge list must stay as it was while this is used.
class EdgesById {
  public:
    explicit EdgesById(const std::vector<Edge> &edges);
    const Edge *find(std::string_view id) const;

  private:
    std::unordered_map<std::string_view, const Edge *> by_id_;
};

// The rails of a two-leg turnout: 12 parts in the order stock on A, stock
// on D, plus blade, minus blade, closure B, closure C, nose B, nose C, wing
// from B, wing from C, check on A, check on D; 6 (stocks, blades, closures)
// when the inner rails never cross. Absent unless the turnout has exactly
// two legs whose edges exist.
// `edges`, when given, holds `l`'s edges.
std::optional<std::vector<RailPart>> turnout_rail_parts(const Layout &l, const Turnout &t,
                                                        double gauge_mm,
                                                        const EdgesById *edges = nullptr);

using Sleeper = std::pair<Vec3, Vec3>;
// Sleepers every `pitch_mm` for a turnout of any number of legs: common
// ones where the legs run close together, one per leg further out.
std::vector<Sleeper> turnout_sleepers(const Layout &l, const Turnout &t, double half_length_mm,
                                      double pitch_mm, const EdgesById *edges = nullptr);

// "left" or "right" for a two-leg turnout whose leg edges exist. "right" is
// the side of heading + 90° of the first leg leaving the turnout (the side
// called left elsewhere): the text callers pass on unchanged. `edges`, when
// given, holds `l`'s edges.
std::optional<std::string> turnout_hand(const Layout &l, const Turnout &t, const EdgesById *edges = nullptr);

namespace turnout_rails {

std::optional<LegSamples> sample_leg(const std::vector<Edge> &edges, const std::vector<Leg> &legs,
                                     std::size_t leg);
std::size_t blade_end(double s, const std::vector<Vec2> &inner, const std::vector<Vec2> &stock,
                      const std::vector<double> &distance);
std::size_t throat_index(double flangeway, const std::vector<Vec2> &line, std::size_t start,
                         const std::vector<Vec2> &other);
RailPart check_rail(double s, double flangeway, const std::vector<Vec2> &stock,
                    const LegSamples &leg, std::size_t index, double sign);

} // namespace turnout_rails

} // namespace cv
