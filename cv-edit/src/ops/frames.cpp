/*
 * Turns the terrain profiles marked as frames into upright boards that carry the ground, and those
 * boards into triangle meshes. terrain_frames picks and numbers the profiles; for each, a section
 * of ground, boards and tracks is sampled along the line, adjusted where track runs, and split
 * into stretches with enough material. Each stretch becomes a TerrainFrame whose outline and
 * cutouts use (distance along the profile line, height), while its plan line holds the matching
 * points in plan. TerrainFrame::solid needs both: it gives the flat shape a thickness and bends it
 * along the plan line, counting distances from s_start.
 */
#include "cv/edit/frames.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cv/layout/layout.hpp"
#include "cv/layout/terrain/defaults.hpp"
#include "cv/layout/terrain/flatten.hpp"
#include "cv/layout/terrain/ground.hpp"
#include "cv/layout/terrain/ground_cache.hpp"
#include "cv/layout/terrain/outline.hpp"
#include "cv/layout/terrain/section.hpp"

namespace cv::edit {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The section's sampling step along a frame profile.
constexpr double kStepMm = 2.5;
// Least material that makes a sample part of a frame, and that the roadbed
// may sit above the board before a tunnel is cut out instead of stood on.
constexpr double kMinMaterialMm = 5;
// Least cover above a tunnel's clearance worth keeping as a bridge of frame.
constexpr double kMinCoverMm = 20;

// min and max that ignore a missing (NaN) side.
double min_known(double a, double b) {
    // A plain std::min with a NaN gives a result that depends on the order of its arguments. Here
    // NaN comes out only when both sides are NaN.
    return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
}
double max_known(double a, double b) {
    return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
}

// A window in a frame for a tunnel, with material left above and below: low is the underside of
// the roadbed, high the top of the clearance over the track.
struct CutOut {
    double from = 0, to = 0; // along the line
    double low = 0, high = 0;
};

// Drops points within 0.05 mm of the line from the last kept point to the next.
std::vector<Vec2> simplified(const std::vector<Vec2> &p) {
    if (p.size() <= 3)
        return p;
    std::vector<Vec2> out{p.front()};
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        Vec2 a = out.back(), b = p[i + 1], d = b - a, q = p[i] - a;
        // Cross product over base length gives the distance from the line, and the floor avoids
        // dividing by zero when both ends coincide. From (0, 0) to (10, 0), a point at (5, 0.04)
        // gives 0.4 / 10 = 0.04 and is dropped.
        double distance = std::abs(d.x * q.y - d.y * q.x) / std::max(d.length(), 1e-9);
        if (distance > 0.05)
            out.push_back(p[i]);
    }
    out.push_back(p.back());
    return out;
}

// Bijective base 26 in lower case: 1 "a", 26 "z", 27 "aa".
std::string letters(std::size_t n) {
    std::string s;
    while (n > 0) {
        // Stepping down first makes the digits run from 1 to 26 without a zero: 27 becomes 26,
        // giving "a" and leaving 1, which gives the second "a".
        --n;
        s.insert(s.begin(), static_cast<char>('a' + n % 26));
        n /= 26;
    }
    return s;
}

// Appends the frames of one profile to out. Top starts at the ground less the shell, bottom at the
// board; the tracks then change these two arrays or add cutouts, and the stretches that still have
// enough between them become frames.
void frames_of_profile(const Layout &l, const Construction &c, double clearance,
                       const HeightField *ground, const std::vector<Vec2> &line,
                       const Profile &profile, std::size_t p, std::size_t k,
                       std::vector<TerrainFrame> &out) {
    LineSection section = section_along(l, line, ground, kStepMm);
    const std::size_t n = std::min(section.ground.size(), section.boards.size());
    std::vector<double> s(n), top(n), bottom(n), board(n);
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = section.ground[i].at_mm;
        top[i] = section.ground[i].height_mm ? *section.ground[i].height_mm - c.shell_thickness_mm
                                             : kNaN;
        board[i] = section.boards[i].height_mm ? *section.boards[i].height_mm : kNaN;
        bottom[i] = board[i];
    }
    std::vector<CutOut> cutouts;
    for (const SectionTrack &t : section.tracks) {
        if (t.kind == TrackSampleKind::bridge)
            continue;
        const double w = t.half_width_mm, u = t.height_mm - c.roadbed_thickness_mm;
        auto in_range = [&](std::size_t i) { return s[i] >= t.at_mm - w && s[i] <= t.at_mm + w; };
        auto notch = [&] {
            for (std::size_t i = 0; i < n; ++i)
                if (in_range(i))
                    top[i] = min_known(top[i], u);
        };
        if (t.kind == TrackSampleKind::open) {
            notch();
            continue;
        }
        // Lowest top and highest board over the track's width; d already sees the notches of
        // tracks handled before. With no known sample they stay infinite, so neither test below
        // holds and the tunnel becomes a cutout.
        double d = kInf, e = -kInf;
        for (std::size_t i = 0; i < n; ++i)
            if (in_range(i)) {
                if (std::isfinite(top[i]))
                    d = std::min(d, top[i]);
                if (std::isfinite(board[i]))
                    e = std::max(e, board[i]);
            }
        const double g = t.height_mm + clearance;
        // With a lowest top of 100 and g at 85, only 15 mm would remain over the tunnel, less than
        // kMinCoverMm, so the frame is cut open down to u instead.
        if (d - g < kMinCoverMm)
            notch();
        else if (u - e < kMinMaterialMm) {
            // Too little material fits under the roadbed, so the frame begins above the clearance
            // and spans the tunnel from there.
            for (std::size_t i = 0; i < n; ++i)
                if (in_range(i))
                    bottom[i] = max_known(bottom[i], g);
        } else
            cutouts.push_back({t.at_mm - w, t.at_mm + w, u, g});
    }

    const auto [sheet_a, sheet_b] = c.sheet_mm;
    const std::vector<double> lengths = geom::cumulative_lengths(line);
    std::size_t j = 0;
    for (std::size_t i = 0; i < n;) {
        auto qualifies = [&](std::size_t q) {
            return std::isfinite(top[q]) && std::isfinite(bottom[q]) &&
                   top[q] - bottom[q] >= kMinMaterialMm;
        };
        if (!qualifies(i)) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        while (i + 1 < n && qualifies(i + 1))
            ++i;
        const std::size_t last = i++;
        if (last == first)
            continue;

        TerrainFrame f;
        f.s_start = s[first];
        f.s_end = s[last];
        std::vector<Vec2> outline;
        for (std::size_t q = first; q <= last; ++q)
            outline.push_back({s[q], top[q]});
        for (std::size_t q = last + 1; q-- > first;)
            outline.push_back({s[q], bottom[q]});
        f.outline = simplified(outline);
        f.z_min = kNaN;
        f.z_max = kNaN;
        for (std::size_t q = first; q <= last; ++q) {
            f.z_min = min_known(f.z_min, bottom[q]);
            f.z_max = max_known(f.z_max, top[q]);
        }
        for (const CutOut &h : cutouts)
            if (h.from >= f.s_start && h.to <= f.s_end)
                f.cutouts.push_back(
                    {{h.from, h.low}, {h.to, h.low}, {h.to, h.high}, {h.from, h.high}});
        // The height is held against the shorter side of the sheet and the length against the
        // longer one; the first value, 0 or 1, tells which was exceeded.
        if (f.z_max - f.z_min > std::min(sheet_a, sheet_b))
            f.issues.push_back({0, f.z_max - f.z_min});
        if (f.s_end - f.s_start > std::max(sheet_a, sheet_b))
            f.issues.push_back({1, f.s_end - f.s_start});
        // One plan point per 10 mm or less; bounded by the section's own sample count.
        double spans = std::max(1.0, std::ceil((f.s_end - f.s_start) / 10));
        auto steps = static_cast<std::size_t>(std::min(spans, static_cast<double>(n)));
        f.plan_line = frames::stations(line, lengths, f.s_start, f.s_end, steps, 0, steps);
        f.name = frames::frame_name(k, j++);
        f.profile_name = profile.name;
        f.profile_index = p;
        out.push_back(std::move(f));
    }
}

// A face or wall of the solid: four corners (s, z, side) in order.
struct Corner {
    double s, z;
    int side;
};

} // namespace

namespace frames {

// The first frame of profile 3 is "F3", the next "F3b", then "F3c"; "F3a" does not occur.
std::string frame_name(std::size_t k, std::size_t j) {
    return fmt::format("F{}{}", k, j == 0 ? std::string() : letters(j + 1));
}

// Divides the stretch into n equal steps and returns the points numbered first to last, both
// included. From 0 to 100 with n = 4, first 1 and last 2 give the points at 25 and 50.
std::vector<Vec2> stations(const std::vector<Vec2> &polyline, const std::vector<double> &lengths,
                           double from, double to, std::size_t n, std::size_t first,
                           std::size_t last) {
    std::vector<Vec2> out;
    const double steps = static_cast<double>(std::max<std::size_t>(n, 1));
    for (std::size_t i = first; i <= last; ++i) {
        out.push_back(geom::point_at_distance(polyline, lengths,
                                              from + static_cast<double>(i) * (to - from) / steps)
                          .first);
        if (i == std::numeric_limits<std::size_t>::max())
            break;
    }
    return out;
}

// Heights on the line through p0 and p1, carried on past both ends: from (0, 10) to (100, 30), x =
// 25 gives 15 and x = 150 gives 40. A vertical line gives p0.y for every x.
std::vector<Vec2> heights_between(const std::vector<double> &xs, Vec2 p0, Vec2 p1) {
    std::vector<Vec2> out;
    out.reserve(xs.size());
    const double dx = p1.x - p0.x;
    for (double x : xs)
        out.push_back({x, dx == 0 ? p0.y : (x - p0.x) / dx * (p1.y - p0.y) + p0.y});
    return out;
}

std::vector<TerrainFrame> terrain_frames(const Layout &l, const HeightField *ground) {
    std::vector<TerrainFrame> out;
    if (!l.terrain || std::none_of(l.terrain->profiles.begin(), l.terrain->profiles.end(),
                                   [](const Profile &p) { return p.frame; }))
        return out;
    const Construction c = l.settings.effective_construction();
    const double clearance = default_portal_size(l).second;
    // The process's ground of this layout: a view of the same layout (or the
    // last query) has mostly built it already, and building it is most of
    // the cost of the frames.
    std::shared_ptr<const Ground> shared;
    // shared stays in scope to the end, so that the field ground points to lives as long as it is
    // used.
    if (!ground) {
        shared = shared_ground(l);
        ground = shared ? &shared->field : nullptr;
    }
    terrain::FlatTerrain flat = terrain::flattened(*l.terrain);
    const std::vector<Profile> &profiles = flat.get().profiles;
    std::size_t k = 0;
    for (std::size_t p = 0; p < profiles.size(); ++p) {
        if (!profiles[p].frame || profiles[p].points.size() < 2)
            continue;
        // Only profiles that are built are counted, so the number in the name can differ from p,
        // which counts them all.
        ++k;
        frames_of_profile(l, c, clearance, ground, profiles[p].points, profiles[p], p, k, out);
    }
    return out;
}

} // namespace frames

FrameSolid TerrainFrame::solid(double thickness_mm) const {
    FrameSolid out;
    if (plan_line.size() < 2 || outline.size() < 3)
        return out;
    std::vector<const std::vector<Vec2> *> rings{&outline};
    for (const auto &h : cutouts)
        rings.push_back(&h);
    struct Segment {
        Vec2 a, b;
        double z_at(double s) const {
            return b.x == a.x ? a.y : a.y + (s - a.x) / (b.x - a.x) * (b.y - a.y);
        }
    };
    std::vector<Segment> segments;
    for (const auto *ring : rings)
        for (std::size_t i = 0; i < ring->size(); ++i)
            segments.push_back({(*ring)[i], (*ring)[(i + 1) % ring->size()]});

    const std::vector<double> lengths = geom::cumulative_lengths(plan_line);
    constexpr double kEps = 1e-6;
    const double lo = std::min(s_start, s_end) - kEps, hi = std::max(s_start, s_end) + kEps;
    std::vector<double> cuts;
    for (const auto *ring : rings)
        for (Vec2 q : *ring)
            cuts.push_back(q.x);
    for (double d : lengths)
        cuts.push_back(s_start + d);
    // Written as a negation so that a NaN is dropped too; it would break the ordering std::sort
    // needs.
    std::erase_if(cuts, [&](double v) { return !(v >= lo && v <= hi); });
    std::sort(cuts.begin(), cuts.end());
    std::vector<double> breaks;
    for (double v : cuts)
        if (breaks.empty() || v - breaks.back() >= kEps)
            breaks.push_back(v);

    const double half = thickness_mm / 2;
    auto vertex = [&](const Corner &q) {
        auto [pos, dir] = geom::point_at_distance(plan_line, lengths, q.s - s_start);
        Vec2 side{-dir.y, dir.x};
        return Vec3{pos.x + q.side * half * side.x, pos.y + q.side * half * side.y, q.z};
    };
    auto quad = [&](const std::array<Corner, 4> &q) {
        const std::size_t base = out.points.size();
        for (const Corner &c : q)
            out.points.push_back(vertex(c));
        out.triangles.push_back({base, base + 1, base + 2});
        out.triangles.push_back({base, base + 2, base + 3});
    };

    for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
        // Breaks lie at the corners of every ring, so the edges met at a strip's middle cross its
        // whole width.
        const double a = breaks[i], b = breaks[i + 1], m = (a + b) / 2;
        std::vector<std::pair<double, const Segment *>> crossing;
        for (const Segment &g : segments)
            if (std::abs(g.a.x - g.b.x) > 1e-9 && m >= std::min(g.a.x, g.b.x) &&
                m <= std::max(g.a.x, g.b.x))
                crossing.push_back({g.z_at(m), &g});
        std::stable_sort(crossing.begin(), crossing.end(), [](const auto &x, const auto &y) {
            return std::strong_order(x.first, y.first) < 0;
        });
        // Sorted by height, the crossings bound material in pairs: an outline from 0 to 100 with a
        // window from 30 to 60 gives 0 to 30 and 60 to 100, leaving the window open.
        for (std::size_t q = 0; q + 1 < crossing.size(); q += 2) {
            const Segment &lower = *crossing[q].second, &upper = *crossing[q + 1].second;
            for (int side : {1, -1})
                quad({Corner{a, lower.z_at(a), side}, Corner{b, lower.z_at(b), side},
                      Corner{b, upper.z_at(b), side}, Corner{a, upper.z_at(a), side}});
        }
    }
    // Walls are split at the same breaks as the faces, so they follow the bends of the plan line
    // and their corners meet the faces' corners.
    for (const Segment &g : segments) {
        std::vector<Vec2> chain{g.a};
        const double from = std::min(g.a.x, g.b.x), to = std::max(g.a.x, g.b.x);
        std::vector<double> inside;
        for (double v : breaks)
            if (v > from + kEps && v < to - kEps)
                inside.push_back(v);
        if (g.a.x > g.b.x)
            std::reverse(inside.begin(), inside.end());
        for (double v : inside)
            chain.push_back({v, g.z_at(v)});
        chain.push_back(g.b);
        for (std::size_t q = 0; q + 1 < chain.size(); ++q)
            quad({Corner{chain[q].x, chain[q].y, 1}, Corner{chain[q + 1].x, chain[q + 1].y, 1},
                  Corner{chain[q + 1].x, chain[q + 1].y, -1}, Corner{chain[q].x, chain[q].y, -1}});
    }
    return out;
}

} // namespace cv::edit
