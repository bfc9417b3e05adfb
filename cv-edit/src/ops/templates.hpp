#pragma once
// Templates: the helix and the oval that fits a board, laid as long chains
// of library pieces, with the tables of a track system's usable parts they
// choose from. Millimetres and degrees; a positive turn bends to the right
// as the plan is drawn (its y axis points down).

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

// Lays pieces in a row, each at the open end the previous one left, and
// records what it added. Without an `end` the next piece goes free at the
// start pose.
struct ChainBuilder {
    Layout &layout;
    const tracklib::Library &library;
    std::string system;
    std::vector<std::string> changed; // edge ids of the placed pieces, in order
    std::vector<std::string> pieces;  // piece ids, in order
    std::optional<EdgeEnd> end;
    Vec2 start_pos;
    double start_heading = 0;
    double start_z = 0;

    // The new piece id. The next end is the open far end of a new edge that
    // starts at the entry node, a straight road's before a diverging one's.
    [[nodiscard]] Result<std::string> append(std::string_view part_no, std::size_t port);
    // By the port whose first move turns the chosen way (port 0 when none does).
    [[nodiscard]] Result<std::string> append_curve(std::string_view part_no, bool right);
    // The open end of the road "<piece>.<road>", at its node b before node a.
    std::optional<EdgeEnd> leg_end(std::string_view piece, std::string_view road) const;
};

namespace templates {

struct CurveInfo {
    std::string part_no;
    double radius_mm = 0;
    double sweep_deg = 0; // size
    bool operator==(const CurveInfo &) const = default;
};

struct TurnoutInfo {
    std::string part_no;
    double straight_mm = 0; // length of the straight road
    double radius_mm = 0;   // of the diverging road's first arc
    bool right = false;     // the diverging road ends at a larger y
    double angle_deg = 0;   // size of the diverging road's change of heading
    bool operator==(const TurnoutInfo &) const = default;
};

struct StraightInfo {
    std::string part_no;
    double length_mm = 0;
    bool operator==(const StraightInfo &) const = default;
};

// Plain curves (one road of one arc, no avoid flags) in library order; a
// curve within 0.5 mm and 0.05° of one listed is left out.
std::vector<CurveInfo> curves(const tracklib::Library &lib, std::string_view system);
// Simple turnouts with a one-segment straight road and an arc on the
// diverging road; discontinued parts count, special ones do not.
std::vector<TurnoutInfo> turnouts(const tracklib::Library &lib, std::string_view system);
// Plain straights without avoid flags, one per length (0.05 mm), longest
// first; adapters (`transition`) only when asked for.
std::vector<StraightInfo> straights(const tracklib::Library &lib, std::string_view system,
                                    bool adapters = false);
// A buffer stop, plain before lit and current before discontinued.
std::optional<std::string> buffer_part(const tracklib::Library &lib, std::string_view system);

// `fill_straight` (the one table of the edit routines, capped at 200 m) on
// the system's straights: the last piece first.
std::optional<std::vector<std::string>> fill_straights(const std::vector<StraightInfo> &straights,
                                                       double length, double tolerance);

// The "system" text of the parameters, else the default, else "Maerklin H0 C".
std::string system_param(const json::Value &params, std::optional<std::string_view> fallback);

// Of the curves within 1 mm of the radius (strictly), the one with the
// largest sweep, the last of equal sweeps.
std::optional<CurveInfo> curve_of_radius(const std::vector<CurveInfo> &curves, double radius);

std::vector<TemplateParam> helix_params(const tracklib::Library &lib, std::string_view system);
// The same with the defaults a helix takes on this layout when a value is
// not given: the rise per turn and the radius below (null when the system
// has none to offer).
std::vector<TemplateParam> helix_params(const Layout &l, const tracklib::Library &lib, std::string_view system);

// The rise per turn that leaves the layout's clearance over the turn below:
// the clearance, the track's height and the roadbed, rounded up to a whole mm.
double helix_rise_per_turn(const Layout &l, const tracklib::Library &lib, std::string_view system);
// The largest curve of the system whose helix of `tracks` tracks fits the
// first board (2440 × 1220 mm without one) with 60 mm to spare at each side
// and climbs no more than the layout's maximum grade. Fails naming what the
// system lacks.
[[nodiscard]] Result<double> helix_radius(const Layout &l, const tracklib::Library &lib, std::string_view system,
                                          double turns, double rise_per_turn, int tracks);
std::vector<TemplateParam> oval_params(const tracklib::Library &lib, std::string_view system);

// Limits on client values, so that a remote request cannot freeze the editor.
inline constexpr double kMaxHelixTurns = 20;
inline constexpr double kMaxOvalSideMm = 50000;

[[nodiscard]] Result<EditOutcome> helix(Layout &l, const tracklib::Library &lib,
                                        const std::optional<EdgeEnd> &at, const std::optional<Pose> &pose,
                                        const json::Value &params);
[[nodiscard]] Result<EditOutcome> oval(Layout &l, const tracklib::Library &lib,
                                       const std::optional<EdgeEnd> &at, const std::optional<Pose> &pose,
                                       const json::Value &params);

// Where a template `width` × `depth` mm centred at `wanted` is laid when the
// caller named no place: there, or, where track already lies, the nearest
// spot clear of it (50 mm round) that lies on one board, as a new module's;
// `moved` says which. Where no board has such a spot it stays at `wanted`.
struct TemplateSpot {
    Vec2 centre;
    bool moved = false;
};
TemplateSpot template_spot(const Layout &l, double width, double depth, Vec2 wanted);
// The note that a template went to a free spot, its centre there.
EditWarning moved_template_warning(Vec2 centre);
// That the edges laid reach outside every board: how far the farthest
// point of their centre lines lies off the boards, and where. None on a
// plan without boards and for track that stays on them.
std::optional<EditWarning> off_board_warning(const Layout &l, const std::vector<std::string> &edges);

// The registry's generators, in the order oval, helix.
std::vector<std::unique_ptr<TemplateGenerator>> generators();

} // namespace templates
} // namespace cv::edit
