// Small operations other editing tools call: part preference, bridge kits,
// frame and page geometry, turntable ring positions, chain turns and module
// placement rings.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "cv/base/unicode_case.hpp"
#include "ops/bridge_kits.hpp"
#include "ops/frame_geometry.hpp"
#include "ops/part_preference.hpp"
#include "ops/ring_positions.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/kit_file.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv::edit {

// The words are found anywhere in the text and in either case, so "Lightweight" counts as light.
// Pairs compare the description flag first and false before true: {false, true} sorts ahead of
// {true, false}.
std::pair<bool, bool> preference_key(const tracklib::PartEntry &entry) {
    return {lower_unicode(entry.description).find("light") != std::string::npos,
            lower_unicode(entry.note).find("discontinued") != std::string::npos};
}

namespace bridges {

// Null goes in and comes out as null, so the result of a failed lookup can be passed straight in.
const tracklib::Kit *as_bridge_kit(const tracklib::Kit *kit) {
    return kit && (kit->category == "ramp" || kit->category == "bridge") ? kit : nullptr;
}

std::string ramp_label(const std::optional<KitRef> &kit) {
    return kit ? kit->maker + " " + kit->part_no : std::string("ramp pieces");
}

// The pointers refer to kits inside the given files, so the files must outlive the result and
// their kit lists must not change meanwhile.
std::vector<std::pair<std::string, const tracklib::Kit *>>
bridge_kit_entries(const std::vector<const tracklib::KitFile *> &files) {
    std::vector<std::pair<std::string, const tracklib::Kit *>> out;
    for (const tracklib::KitFile *f : files)
        for (const tracklib::Kit &k : f->kits)
            if (as_bridge_kit(&k))
                out.emplace_back(f->maker, &k);
    return out;
}

} // namespace bridges

namespace frames {

std::vector<Crossing> vertical_crossings(const std::vector<Segment> &segments, double x) {
    std::vector<Crossing> out;
    for (const Segment &s : segments) {
        const auto &[p, q] = s;
        // A vertical segment has no single crossing and would divide by zero below.
        if (std::abs(p.x - q.x) <= 1e-9)
            continue;
        // Both ends count, so a corner shared by two segments at x is reported once for each of
        // them.
        if (!(std::min(p.x, q.x) <= x && x <= std::max(p.x, q.x)))
            continue;
        // From (0, 0) to (10, 20), x = 5 lies halfway and gives y = 10.
        out.push_back(Crossing{(x - p.x) / (q.x - p.x) * (q.y - p.y) + p.y, s});
    }
    return out;
}

std::vector<double> cuts_inside(const std::vector<double> &cuts, double xa, double xb) {
    // The ends may come in either order. The margin drops cuts that fall on an end and would leave
    // an empty strip: cuts 0, 50 and 100 between 100 and 0 leave only 50.
    double lo = std::min(xa, xb) + 1e-6, hi = std::max(xa, xb) - 1e-6;
    std::vector<double> out;
    for (double c : cuts)
        if (lo < c && c < hi)
            out.push_back(c);
    return out;
}

} // namespace frames

namespace print {

std::vector<std::vector<Vec2>> track_lines(const Layout &l) {
    std::vector<std::vector<Vec2>> out;
    out.reserve(l.edges.size());
    for (const Edge &e : l.edges)
        out.push_back(sample_points(e.geometry, 20));
    return out;
}

bool segment_meets_box(Vec2 a, Vec2 b, double x0, double y0, double x1, double y1) {
    // Clip the parameter range [0, 1] of a + t (b - a) against each side.
    double lo = 0, hi = 1;
    const double d[2] = {b.x - a.x, b.y - a.y};
    const double from[2] = {a.x, a.y};
    const double min[2] = {x0, y0}, max[2] = {x1, y1};
    for (int k = 0; k < 2; ++k) {
        // A segment parallel to this pair of sides has no parameter to clip; it lies between them,
        // borders included, or misses the box.
        if (d[k] == 0) {
            if (!(min[k] <= from[k] && from[k] <= max[k]))
                return false;
            continue;
        }
        // From (0, 0) to (100, 0) with box sides at x = 20 and 40, the range becomes 0.2 to 0.4.
        // When the segment runs towards smaller values the two come out reversed, hence the swap.
        double t0 = (min[k] - from[k]) / d[k], t1 = (max[k] - from[k]) / d[k];
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (!(lo <= hi))
            return false;
    }
    return true;
}

} // namespace print

namespace turntable {

std::vector<unsigned> ring_index(const std::vector<RingEnd> &ends, const Ring &ring, unsigned n) {
    std::vector<unsigned> out;
    for (const RingEnd &e : ends) {
        if (!e.used)
            continue;
        double a = std::atan2(e.pos.y - ring.centre.y, e.pos.x - ring.centre.x) * 57.29577951308232 - ring.heading_deg;
        // For n = 0 the step is infinite, k becomes 0 and fmod gives NaN, which fails each
        // comparison below and leaves index 0.
        double step = 360.0 / static_cast<double>(n);
        double k = std::round(a / step);
        // fmod keeps the sign, so negative angles need n added: with n = 8, an angle of -90 gives
        // k = -2 and position 6. An angle that rounds to a full turn gives 8 and wraps to 0.
        double i = std::fmod(k, static_cast<double>(n));
        if (i < 0)
            i += static_cast<double>(n);
        unsigned idx = 0;
        // Converting a double outside the range of unsigned is undefined, so large values are
        // capped first.
        if (i >= static_cast<double>(std::numeric_limits<unsigned>::max()))
            idx = std::numeric_limits<unsigned>::max();
        else if (i > 0)
            idx = static_cast<unsigned>(i);
        out.push_back(idx);
    }
    return out;
}

} // namespace turntable

namespace connect {

std::vector<double> chain_turns(const std::vector<std::size_t> &chain, const std::vector<double> &heading_changes) {
    std::vector<double> out;
    for (std::size_t i : chain) {
        // The sign is kept, so left and right turns stay distinct; at() throws on an index out of
        // range.
        double h = heading_changes.at(i);
        if (std::abs(h) > 0.01)
            out.push_back(h);
    }
    return out;
}

} // namespace connect

namespace modules {

std::vector<Vec2> free_spot_ring(std::int32_t n, Vec2 centre, double step) {
    std::vector<Vec2> out;
    if (n < 0)
        return out;
    // 64-bit counters can step past the largest n without overflow. Ring 1 starts (-1, -1), (-1,
    // 0), (-1, 1), (0, -1) and skips the centre, whose larger offset is 0.
    for (std::int64_t i = -n; i <= n; ++i)
        for (std::int64_t j = -n; j <= n; ++j)
            if (std::max(std::abs(i), std::abs(j)) == n)
                out.push_back(Vec2{centre.x + step * static_cast<double>(i), centre.y + step * static_cast<double>(j)});
    return out;
}

} // namespace modules

} // namespace cv::edit
