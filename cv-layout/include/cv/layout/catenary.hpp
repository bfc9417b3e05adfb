#pragma once
// Overhead catenary: the built-in catenary systems with their contact-wire
// and cross-span parts, the layout-level spans and clearances derived from
// them, and the placement of masts, portals and wires along electrified
// track. Lengths are model millimetres unless a name says "at 1:87".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/layout/issue.hpp"
#include "cv/layout/vec.hpp"

namespace cv {

struct Layout;
struct MastPin;

// A contact-wire part; lengths and radii at 1:87.
struct WirePiece {
    std::string part;
    // Absent: any radius; infinite: straight track only.
    std::optional<double> smallest_radius_mm;
    double length_mm = 0; // the max of an adjustable piece
    std::optional<std::pair<double, double>> length_range_mm;
    bool operator==(const WirePiece &) const = default;
};

// A part that carries the wire across several tracks; one of the limits is set.
struct CrossSpanPart {
    std::string part;
    std::optional<unsigned> max_tracks;
    std::optional<double> max_width_mm;
    bool operator==(const CrossSpanPart &) const = default;
};

enum class WireFit { exact, cut, none };

// Built-in and read-only; all lengths at 1:87.
struct CatenarySystem {
    std::string id;
    std::string name;
    std::optional<double> mast_offset_mm;
    std::optional<double> portal_offset_mm;
    std::vector<WirePiece> wires;
    std::vector<CrossSpanPart> cross_spans;
    double wire_deviation_mm = 0;
    double stagger_mm = 0;
    double span_mm = 0;
    std::optional<std::string> mast_part;
    bool wire_follows_track = false;

    // The five systems in the order the layout properties offer them.
    static const std::vector<CatenarySystem> &all();
    // The system with that id, else "nem".
    static const CatenarySystem &by_id(const std::optional<std::string> &id);

    // Span and radius at 1:87; an infinite radius is straight track.
    std::pair<std::optional<WirePiece>, WireFit> wire_for_span(double span_mm,
                                                               double radius_mm) const;
    std::optional<std::string> cross_span_part(unsigned tracks, double width_mm) const;
};

const CatenarySystem &catenary_system(const Layout &l);
// Longest span between masts at a track radius (infinite: straight).
double catenary_span(const Layout &l, double radius_mm);
// Least distance of a lineside object's centre from the track centre.
double lineside_clearance(const Layout &l, double radius_mm);
// Distance of a cross-span portal's leg from the outermost track's centre.
double portal_leg_offset(const Layout &l, double radius_mm);
// Distance of a mast's centre from the track centre at a radius.
double mast_distance(const Layout &l, double radius_mm);

struct CatenaryMast {
    std::optional<std::size_t> pin; // index into the layout's `mast_pins`
    Vec2 foot;
    double z = 0;           // track height at the mast
    double heading_deg = 0; // in the run's direction
    double side = 1;        // +1 left of the run's direction, -1 right
    Vec2 wire;
    double wire_z = 0;
    std::size_t run = 0; // index of the track run
    std::size_t edge_index = 0;
    double wire_offset_mm = 0;
    double distance = 0;    // along the run
    bool standalone = true; // false: one track of a cross-span portal
    bool operator==(const CatenaryMast &) const = default;
};

struct CatenaryPortal {
    Vec2 leg_a;
    Vec2 leg_b;
    double base_z = 0;
    double top_z = 0;
    std::size_t tracks = 0;
    bool operator==(const CatenaryPortal &) const = default;
};

struct CatenarySpan {
    Vec2 mid;
    std::size_t run = 0;
    double length_mm = 0;
    double min_radius_mm = 0; // infinite on straight track
    bool operator==(const CatenarySpan &) const = default;
};

struct CatenaryPlan {
    std::vector<CatenaryMast> masts;
    std::vector<CatenaryPortal> portals;
    std::vector<std::vector<Vec3>> wires;
    std::vector<CatenarySpan> spans;
    // Runs left without catenary because the layout asks for more than a
    // plan may hold (check group "catenary"); empty for any model layout.
    std::vector<Issue> issues;
    bool operator==(const CatenaryPlan &) const = default;
};

inline constexpr std::string_view kCatenaryCheck = "catenary";
// Beyond 1:500 (the largest scale the layout properties offer) no catenary
// is placed: masts would stand fractions of a millimetre apart.
inline constexpr double kMaxCatenaryScale = 500;
// A run that would need more masts than this gets none.
inline constexpr std::size_t kMaxMastsPerRun = 10000;

struct ResolvedPin {
    Vec2 pos;
    double heading = 0;
    std::string edge;
    bool operator==(const ResolvedPin &) const = default;
};

// Recomputed from the layout whenever needed; never fails. Its time is
// bounded on any layout: runs beyond the bounds above, or beyond a fixed
// amount of work for the whole plan (longest runs first), are left out and
// named in `issues`.
CatenaryPlan catenary_masts(const Layout &l);

} // namespace cv
