#pragma once
// The track as points in space that know whether they lie in the open, in a
// tunnel or on a bridge, and the stretches of each edge that tunnels hide
// (a portal may stand off the node where tunnel track meets open track).

#include <cstdint>
#include <utility>
#include <vector>

namespace cv {

struct Layout;

enum class TrackSampleKind : std::uint8_t { open, tunnel, bridge };

struct TrackSample {
    double x = 0, y = 0, z = 0;
    TrackSampleKind kind = TrackSampleKind::open;
    bool operator==(const TrackSample &) const = default;
};

// Most samples of one edge: a long edge from a file stays bounded.
inline constexpr std::size_t kMaxEdgeSamples = 100000;
// Spacings below this give no samples at all.
inline constexpr double kMinSampleSpacingMm = 1.0;

// Per edge in layout order, its (start, end) stretches from end A in a
// tunnel, sorted by start: tunnel edges whole, moved by the portals' shifts.
std::vector<std::vector<std::pair<double, double>>> tunnel_intervals(const Layout &l);

// Per edge in layout order, points from end A to end B every `spacing_mm`
// or less, both ends included, at most kMaxEdgeSamples + 1. Empty lists for
// a spacing below kMinSampleSpacingMm or not a number.
std::vector<std::vector<TrackSample>> track_samples(const Layout &l, double spacing_mm);

// Steepest grade in percent over windows of six consecutive samples of one
// edge; 0 for fewer than six.
double steepest_window_grade(const std::vector<TrackSample> &samples);

} // namespace cv
