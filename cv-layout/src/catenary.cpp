/*
 * Keeps a built-in table of catenary systems and works out from it how far apart masts may stand
 * and how far they stand from the track. The layout's settings choose a system by id, and the span
 * and offset functions start from that choice. Table lengths and radii are multiplied by the scale
 * factor to reach the layout's size, while measures set in the layout are used as they are. Mast
 * placement asks for a span with the smallest radius ahead, then for the distance of each mast or
 * portal leg.
 */
#include "cv/layout/catenary.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cv/layout/layout.hpp"
#include "cv/layout/nem.hpp"

namespace cv {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Leaving out `smallest` lets the piece serve any radius; kInf keeps it to straight track.
WirePiece fixed(std::string part, double len, std::optional<double> smallest = std::nullopt) {
    return WirePiece{std::move(part), smallest, len, std::nullopt};
}
// The length is stored as `hi`, so searches by length see the piece at its longest.
WirePiece adjustable(std::string part, double lo, double hi) {
    return WirePiece{std::move(part), std::nullopt, hi, std::pair{lo, hi}};
}
// A part is limited either by track count or by width; the other limit stays empty.
CrossSpanPart tracks(std::string part, unsigned n) {
    return {std::move(part), n, std::nullopt};
}
CrossSpanPart width(std::string part, double w) {
    return {std::move(part), std::nullopt, w};
}

std::vector<CatenarySystem> build_systems() {
    std::vector<CatenarySystem> v;
    // Must stay first: `by_id` falls back to the front entry. With no wire pieces listed, it puts
    // no piece-length cap on the span.
    v.push_back(
        {"nem", "NEM 201", std::nullopt, std::nullopt, {}, {}, 6.5, 4.3, 360, std::nullopt, false});
    v.push_back(
        {"maerklin",
         "Märklin (since 2004)",
         34,
         40,
         {fixed("70360", 360, kInf), fixed("70172", 172.5, 437.5), fixed("70167", 167.5, 424.6),
          fixed("70142", 142, 360), adjustable("70142 + 70231", 120, 173)},
         {tracks("74131", 3), tracks("74132", 4)},
         6.0,
         4.0,
         360,
         "74101",
         false});
    v.push_back(
        {"maerklin-old",
         "Märklin (up to 2004)",
         std::nullopt,
         std::nullopt,
         {fixed("7019", 360, kInf), fixed("7018", 270), fixed("7278", 235), fixed("7013", 240)},
         {width("7017", 280), width("7016", 390)},
         6.5,
         0,
         360,
         "7009",
         true});
    // Neighbouring adjustable ranges share their end values, so order decides: a 160 mm span takes
    // 4150, not 4151.
    v.push_back(
        {"viessmann",
         "Viessmann",
         34,
         37.5,
         {fixed("4143", 360), fixed("4142", 190), fixed("4132", 172.5), fixed("4140", 167.5),
          fixed("4138", 165.5), fixed("4137", 163.5), fixed("4136", 144), fixed("4133", 142),
          fixed("4134", 140), adjustable("4150", 140, 160), adjustable("4151", 160, 190),
          adjustable("4152", 190, 210), adjustable("4153", 210, 240), adjustable("4154", 240, 270),
          adjustable("4155", 270, 300), adjustable("4156", 300, 330), adjustable("4157", 330, 360),
          adjustable("4158", 360, 400), adjustable("4159", 400, 500)},
         {tracks("4162", 3), tracks("4163", 4)},
         6.5,
         4.3,
         360,
         "4110",
         false});
    v.push_back({"sommerfeldt",
                 "Sommerfeldt",
                 34,
                 std::nullopt,
                 {fixed("147", 360, 1200), fixed("146", 315, 900), fixed("145", 270, 700),
                  fixed("144", 250, 600), fixed("143", 229, 500), fixed("142", 215, 420),
                  fixed("141", 188, 340), fixed("140", 180, 300)},
                 {},
                 6.5,
                 4.0,
                 360,
                 "270",
                 false});
    return v;
}

// Allows half a millimetre below the stated radius: a piece for 437.5 serves from 437. A radius
// that is not a number fits only pieces without a limit.
bool usable(const WirePiece &p, double radius) {
    if (!p.smallest_radius_mm)
        return true;
    double r = *p.smallest_radius_mm;
    if (std::isinf(r))
        return std::isinf(radius);
    return radius >= r - 0.5;
}

double scale_k(const Layout &l) {
    return l.settings.scale_factor();
}

// Null when the layout has no catenary settings; otherwise points into `l` and must not outlive
// it.
const CatenarySettings *settings_of(const Layout &l) {
    return l.settings.catenary ? &*l.settings.catenary : nullptr;
}

} // namespace

// Built on the first call and kept until the program ends, so references to its entries stay
// valid.
const std::vector<CatenarySystem> &CatenarySystem::all() {
    static const std::vector<CatenarySystem> systems = build_systems();
    return systems;
}

// A missing or unknown id gives the first system rather than an error.
const CatenarySystem &CatenarySystem::by_id(const std::optional<std::string> &id) {
    const auto &v = all();
    if (id)
        for (const CatenarySystem &s : v)
            if (s.id == *id)
                return s;
    return v.front();
}

// Compares with the table values directly, so span and radius must already be in the table's
// scale. In each of the first two passes the first match in table order wins.
std::pair<std::optional<WirePiece>, WireFit> CatenarySystem::wire_for_span(double span,
                                                                           double radius) const {
    for (const WirePiece &p : wires)
        if (!p.length_range_mm && usable(p, radius) && std::abs(p.length_mm - span) <= 2)
            return {p, WireFit::exact};
    for (const WirePiece &p : wires)
        if (p.length_range_mm && usable(p, radius) && p.length_range_mm->first - 1 <= span &&
            span <= p.length_range_mm->second + 1)
            return {p, WireFit::exact};
    // Nothing fits as it is, so take the shortest piece that can be cut down. For "maerklin", a
    // 200 mm span on straight track gets the 360 mm piece; at radius 500 there is none, as that
    // piece is for straight track only.
    const WirePiece *best = nullptr;
    for (const WirePiece &p : wires)
        if (usable(p, radius) && p.length_mm >= span && (!best || p.length_mm < best->length_mm))
            best = &p;
    if (best)
        return {*best, WireFit::cut};
    return {std::nullopt, WireFit::none};
}

// The first part that is large enough wins, so parts must be listed from small to large: in
// "viessmann" 3 tracks give 4162, 4 give 4163 and 5 give none.
std::optional<std::string> CatenarySystem::cross_span_part(unsigned n, double width_mm) const {
    for (const CrossSpanPart &p : cross_spans) {
        if (p.max_tracks && n <= *p.max_tracks)
            return p.part;
        if (p.max_width_mm && width_mm <= *p.max_width_mm)
            return p.part;
    }
    return std::nullopt;
}

const CatenarySystem &catenary_system(const Layout &l) {
    const CatenarySettings *cs = settings_of(l);
    return cs ? CatenarySystem::by_id(cs->system) : CatenarySystem::by_id(std::nullopt);
}

double catenary_span(const Layout &l, double radius_mm) {
    const CatenarySystem &sys = catenary_system(l);
    const CatenarySettings *cs = settings_of(l);
    double k = scale_k(l);
    // A span set in the layout replaces the table's only above 1 mm, and is still shortened by the
    // limits below.
    double s = cs && cs->span_mm && *cs->span_mm > 1 ? *cs->span_mm : sys.span_mm * k;
    // Zero, negative and non-finite radii count as straight track.
    double r = std::isfinite(radius_mm) && radius_mm > 0 ? radius_mm : kInf;
    if (std::isfinite(r) && !sys.wire_follows_track) {
        // A chord of length s bows s²/(8r) from its arc, so this limit allows twice the deviation:
        // once outwards at the masts, once inwards at midspan. Deviation 6.5, radius 360 and k = 1
        // give about 193 mm.
        double limit = 4.0 * std::sqrt(sys.wire_deviation_mm * r * k);
        if (!std::isnan(limit))
            s = std::min(s, limit);
    }
    if (!sys.wires.empty()) {
        std::optional<double> longest;
        // The radius is divided by k to match the table. At radius 360 and k = 1, "sommerfeldt" is
        // left with the 188 and 180 mm pieces, so 188 caps the span.
        for (const WirePiece &p : sys.wires)
            if (usable(p, r / k) && !std::isnan(p.length_mm) &&
                (!longest || p.length_mm > *longest))
                longest = p.length_mm;
        // When no piece suits the radius, the span keeps its earlier value.
        if (longest)
            s = std::min(s, *longest * k);
    }
    return s;
}

double lineside_clearance(const Layout &l, double radius_mm) {
    double s = l.settings.effective_scale();
    nem::Nearest n = nem::nearest_scale(s);
    // Carries the nearest scale's gauge over to the actual scale: 16.5 mm at 1:87 becomes 15.95 mm
    // at 1:90.
    double gauge = n.scale.gauge_mm * n.scale.ratio / s;
    char32_t group = l.settings.wagon_group.value_or(U'A');
    return nem::curve_widening(s, gauge, radius_mm, group) +
           nem::lineside_half_width(s, gauge, false) + 1.5 * scale_k(l);
}

namespace {

// Raises `base` to the clearance; a clearance that is not a number leaves it alone.
double at_least_clearance(double base, double c) {
    return std::isnan(c) ? base : std::max(base, c);
}

} // namespace

// The layout's own value comes first, then the system's portal offset, then its mast offset, then
// the bare clearance. Whichever is chosen, a tight curve can still push the leg further out.
double portal_leg_offset(const Layout &l, double radius_mm) {
    const CatenarySystem &sys = catenary_system(l);
    const CatenarySettings *cs = settings_of(l);
    double k = scale_k(l);
    double c = lineside_clearance(l, radius_mm);
    double base = c;
    if (cs && cs->mast_side_mm)
        base = *cs->mast_side_mm;
    else if (sys.portal_offset_mm)
        base = *sys.portal_offset_mm * k;
    else if (sys.mast_offset_mm)
        base = *sys.mast_offset_mm * k;
    return at_least_clearance(base, c);
}

// Same order as for portal legs, but without the portal offset, so a single mast and a portal leg
// can stand at different distances.
double mast_distance(const Layout &l, double radius_mm) {
    const CatenarySystem &sys = catenary_system(l);
    const CatenarySettings *cs = settings_of(l);
    double c = lineside_clearance(l, radius_mm);
    double base = c;
    if (cs && cs->mast_side_mm)
        base = *cs->mast_side_mm;
    else if (sys.mast_offset_mm)
        base = *sys.mast_offset_mm * scale_k(l);
    return at_least_clearance(base, c);
}

} // namespace cv
