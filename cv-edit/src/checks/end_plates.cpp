// The "modules" check: every end plate of every module against its profile,
// the track that ends at or crosses it, and the plate it faces.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <fmt/format.h>

#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/flex_shape.hpp"
#include "open_end_index.hpp"
#include "cv/edit/modules.hpp"
#include "polygon.hpp"

namespace cv::edit::modules {

namespace {

// Brings an angle into the range above -180 up to and including 180. fmod keeps the sign of d and
// leaves less than a full turn, so one correction is enough: 270 becomes -90, -270 becomes 90, and
// -180 becomes 180.
double reduce_deg(double d) {
    double r = std::fmod(d, 360.0);
    if (r <= -180)
        r += 360;
    else if (r > 180)
        r -= 360;
    return r;
}

// One place where track meets a plate, either an open end close to it or a crossing. Crossings
// carry no height, so their z_mm stays 0.
struct PlateTrack {
    std::string edge;
    Vec2 at;
    double z_mm = 0;
    double heading_deg = 0;
};

struct PlateOpenEnd {
    EdgeEnd end;
    EndPose pose;
};

// The track sampled once per check, each edge with its box in buckets of
// a coarse grid, so that a plate looks only at the edges near it.
struct SampledTrack {
    static constexpr double kCell = 1000; // mm
    std::vector<std::vector<Vec2>> samples;
    std::vector<Box> boxes;
    std::unordered_map<long long, std::vector<std::size_t>> buckets;
    std::vector<std::size_t> wide; // edges too large or odd for the buckets
    // For each edge, the stamp of the last query that took it. Raising stamp makes all the marks
    // stale at once, so nothing has to be cleared between queries. near() writes both members
    // although it is const, so one instance must not be queried from two threads at a time.
    mutable std::vector<std::size_t> seen;
    mutable std::size_t stamp = 0;

    static long long cell(double v) { return static_cast<long long>(std::floor(v / kCell)); }
    // Two cells can share a key: (0, 2000003) and (1, 0) both give 2000003. That costs only time,
    // because near() tests the box of each edge it finds in a bucket and takes an edge once per
    // query.
    static long long key(long long i, long long j) { return i * 2000003LL + j; }
    // Whether a box may be turned into cells. The finite test matters because converting NaN or
    // infinity to an integer is undefined. The limit of 64 cells a side bounds the loops over
    // cells, and the limit on the corner keeps the arithmetic in key() far from overflow.
    static bool bucketable(const Box &b) {
        return std::isfinite(b.min.x) && std::isfinite(b.min.y) && std::isfinite(b.max.x) && std::isfinite(b.max.y) &&
               (b.max.x - b.min.x) / kCell < 64 && (b.max.y - b.min.y) / kCell < 64 && std::abs(b.min.x) < 1e9 &&
               std::abs(b.min.y) < 1e9;
    }

    // samples, boxes and seen all run parallel to l.edges, so an index found here is also an index
    // into the layout. The layout itself is not kept: crossings() must be given the same one, with
    // its edges unchanged.
    explicit SampledTrack(const Layout &l) : seen(l.edges.size(), 0) {
        samples.reserve(l.edges.size());
        for (std::size_t k = 0; k < l.edges.size(); ++k) {
            samples.push_back(sample_points(l.edges[k].geometry, 5.0));
            const Box b = outline_bounds({samples.back()}).value_or(Box{});
            boxes.push_back(b);
            if (!bucketable(b)) {
                wide.push_back(k);
                continue;
            }
            // Enters the edge in each cell its box touches, both ends included: a box from x = 900
            // to x = 2100 lies in columns 0, 1 and 2. An edge can therefore turn up several times
            // in one query.
            for (long long i = cell(b.min.x); i <= cell(b.max.x); ++i)
                for (long long j = cell(b.min.y); j <= cell(b.max.y); ++j)
                    buckets[key(i, j)].push_back(k);
        }
    }

    // Edges whose box meets `q`, in layout order.
    std::vector<std::size_t> near(const Box &q) const {
        std::vector<std::size_t> out;
        auto meets = [&](std::size_t k) {
            const Box &b = boxes[k];
            // Boxes that only touch count as meeting. The test is written as a negation, so a box
            // with a NaN coordinate meets everything and its edge is still looked at instead of
            // being silently dropped.
            return !(b.min.x > q.max.x || b.max.x < q.min.x || b.min.y > q.max.y || b.max.y < q.min.y);
        };
        // A query box that does not suit the grid is compared with every edge instead. The loop
        // runs in index order, so this path needs no sorting.
        if (!bucketable(q)) {
            for (std::size_t k = 0; k < boxes.size(); ++k)
                if (meets(k))
                    out.push_back(k);
            return out;
        }
        ++stamp;
        auto take = [&](std::size_t k) {
            if (seen[k] != stamp && meets(k)) {
                seen[k] = stamp;
                out.push_back(k);
            }
        };
        for (std::size_t k : wide)
            take(k);
        for (long long i = cell(q.min.x); i <= cell(q.max.x); ++i)
            for (long long j = cell(q.min.y); j <= cell(q.max.y); ++j)
                if (auto it = buckets.find(key(i, j)); it != buckets.end())
                    for (std::size_t k : it->second)
                        take(k);
        // Wide edges come first and buckets follow cell by cell, so the indices are out of order
        // here. Sorting restores layout order, which decides which crossing is kept and the order
        // of the findings.
        std::sort(out.begin(), out.end());
        return out;
    }

    // Where the sampled edges cross the segment from p to q, at most one crossing per edge: the
    // first one along its samples. The heading is that of the sampled piece that was hit, in the
    // edge's own direction, so it may point into the module as well as out of it.
    std::vector<TrackCrossing> crossings(const Layout &l, Vec2 p, Vec2 q) const {
        std::vector<TrackCrossing> out;
        const Box pb{{std::fmin(p.x, q.x), std::fmin(p.y, q.y)}, {std::fmax(p.x, q.x), std::fmax(p.y, q.y)}};
        for (std::size_t k : near(pb)) {
            const auto &pts = samples[k];
            for (std::size_t i = 1; i < pts.size(); ++i)
                if (auto hit = geom::segment_intersection(pts[i - 1], pts[i], p, q)) {
                    // hit->first is the fraction along the sampled piece, so the point is
                    // interpolated on the track and not on the plate.
                    out.push_back(TrackCrossing{l.edges[k].id, pts[i - 1] + (pts[i] - pts[i - 1]) * hit->first,
                                                heading_of(pts[i] - pts[i - 1])});
                    break;
                }
        }
        return out;
    }
};

// Builds an issue of this check: level 0 is a hint, 1 a warning, and anything higher a
// contradiction. The message is the finished English text, while key and args carry the same facts
// separately.
Issue finding(unsigned level, std::string object, Vec3 at, std::string message, std::string_view key,
              IssueArgs args) {
    const Severity s = level == 0 ? Severity::hint : level == 1 ? Severity::warning : Severity::contradiction;
    Issue i = Issue::make(s, std::move(object), std::move(message));
    i.at = at;
    return std::move(i).with_check("modules").with_key(key, std::move(args));
}

IssueArg text_arg(std::string s) { return IssueText{std::move(s)}; }
IssueArg num_arg(double v, unsigned d) { return IssueNum{v, d}; }

bool profiles_equal(const PlateProfile &a, const PlateProfile &b) { return a == b; }

} // namespace

// Gathers the track and the open ends once for the whole layout, then goes through the plates
// module by module. Each plate is first checked by itself and then, unless it is a joint, against
// the plate it faces. Without modules it returns before any track is sampled.
std::vector<Issue> end_plate_check(const Layout &l, const tracklib::Library &) {
    std::vector<Issue> out;
    if (l.modules.empty())
        return out;
    const SampledTrack track(l);
    const PieceIndex piece_index(l);

    std::vector<PlateOpenEnd> open;
    {
        const std::vector<std::string> nodes = open_end_nodes(l);
        const detail::OpenEndIndex index(l, nodes);
        for (const std::string &n : nodes)
            if (auto end = index.open_end_at(n))
                if (auto pose = index.end_pose(*end))
                    open.push_back({*end, *pose});
    }
    // The open ends by their edge, so that a module looks only at its own.
    std::unordered_map<std::string_view, std::vector<std::size_t>> open_by_edge;
    // The keys are views of the edge ids stored in open, so open must not grow or be reordered
    // from here on.
    for (std::size_t k = 0; k < open.size(); ++k)
        open_by_edge[open[k].end.edge].push_back(k);
    std::set<std::string> turnout_edges;
    for (const Turnout &t : l.turnouts)
        for (const Leg &g : t.legs)
            turnout_edges.insert(g.end.edge);

    for (const Module &M : l.modules) {
        const std::set<std::string> pieces = piece_index.pieces(M.id);
        std::vector<std::size_t> own_ends; // in the order of the open ends
        for (const std::string &e : pieces)
            if (auto it = open_by_edge.find(e); it != open_by_edge.end())
                own_ends.insert(own_ends.end(), it->second.begin(), it->second.end());
        // The pieces come sorted by edge id. Sorting the indices puts the ends back in the order
        // of open, and so the findings about them too.
        std::sort(own_ends.begin(), own_ends.end());
        // The plate whose rail height is compared: the first non-joint plate
        // with a known profile.
        std::string height_plate;
        bool height_found = false;
        for (const EndPlate &p : M.plates)
            if (!p.joint && profile_by_name(plate_profile_name(M, p))) {
                height_plate = p.name;
                height_found = true;
                break;
            }

        for (const EndPlate &P : M.plates) {
            const Vec2 a = P.a, b = P.b, d = b - a;
            // w is the true width, used for the checks. L is the same with a floor, so that a
            // plate whose two corners coincide gives a zero vector u instead of a division by
            // zero.
            const double w = d.length(), L = std::max(w, 1e-9);
            const Vec2 u = d * (1 / L), m = (a + b) * 0.5;
            const double theta = plate_facing_deg(l, M.id, P);
            // The direction the plate faces. An offset from the plate along n is positive past it
            // and negative short of it.
            const Vec2 n = dir(theta);
            auto seg_dist = [&](Vec2 q) { return w < 1e-9 ? Vec2::distance(q, a) : geom2::segment_distance(q, a, b); };

            // tracks holds everything that meets the plate and is used for count, position and
            // squareness. ends holds only the module's own open ends, the only ones that can stop
            // short of the plate or run past it.
            std::vector<PlateTrack> tracks;
            std::vector<PlateTrack> ends;
            for (std::size_t k : own_ends) {
                const PlateOpenEnd &e = open[k];
                const Vec2 pos{e.pose.x, e.pose.y};
                // Ends more than 15 mm from the plate are not meant for it. The negated comparison
                // also drops an end whose distance is NaN.
                if (!(seg_dist(pos) <= 15))
                    continue;
                PlateTrack t{e.end.edge, pos, e.pose.z, e.pose.heading};
                tracks.push_back(t);
                ends.push_back(std::move(t));
            }
            for (const TrackCrossing &c : track.crossings(l, a, b)) {
                // A track that runs slightly past the plate both ends near it and crosses it, and
                // two edges joined at the plate may both hit it. Since tracks grows within this
                // loop, either case counts as one track.
                if (std::any_of(tracks.begin(), tracks.end(),
                                [&](const PlateTrack &t) { return Vec2::distance(t.at, c.at) < 15; }))
                    continue;
                // Turns a crossing that runs inwards so that it points out of the plate. With
                // theta 0 and a heading of 170, delta is 170, so 350 is stored, and the squareness
                // check below reads that as 10 degrees off.
                const double delta = reduce_deg(c.heading_deg - theta);
                tracks.push_back({c.edge, c.at, 0, std::abs(delta) > 90 ? c.heading_deg + 180 : c.heading_deg});
            }

            const Vec3 at_m{m.x, m.y, 0};
            const PlateProfile *pr = P.joint ? nullptr : profile_by_name(plate_profile_name(M, P));
            if (!P.joint) {
                for (const PlateTrack &e : ends) {
                    const double s = (e.at - a).dot(n), t = (e.at - a).dot(u);
                    // Half a millimetre either way is accepted. The limits on t leave out an end
                    // that is near a corner but lies beside the plate, where past and short of
                    // mean nothing.
                    if (std::abs(s) > 0.5 && t >= 0 && t <= L) {
                        const bool past = s > 0;
                        out.push_back(finding(1, e.edge, {e.at.x, e.at.y, e.z_mm},
                                              fmt::format("track end {:.1f} mm {} end plate {} of {}", std::abs(s),
                                                          past ? "past" : "short of", P.name, M.name),
                                              past ? "issue-plate-end-past" : "issue-plate-end-short",
                                              {{"plate", text_arg(P.name)},
                                               {"module", text_arg(M.name)},
                                               {"mm", num_arg(std::abs(s), 1)}}));
                    }
                }
                // An unknown profile gives nothing to measure against, so width, track count,
                // track positions and rail height are then not checked.
                if (pr) {
                    if (std::abs(w - pr->width_mm) > 2)
                        out.push_back(finding(1, M.id, at_m,
                                              fmt::format("end plate {} of {} is {:.0f} mm wide, {} is {:.0f} mm",
                                                          P.name, M.name, w, pr->name, pr->width_mm),
                                              "issue-plate-width",
                                              {{"plate", text_arg(P.name)},
                                               {"module", text_arg(M.name)},
                                               {"profile", text_arg(pr->name)},
                                               {"w", num_arg(w, 0)},
                                               {"pw", num_arg(pr->width_mm, 0)}}));
                    // Only too many tracks are reported. A plate with fewer tracks than its
                    // profile passes.
                    if (tracks.size() > pr->tracks.size())
                        out.push_back(finding(1, M.id, at_m,
                                              fmt::format("{} tracks cross end plate {} of {}, {} has {}",
                                                          tracks.size(), P.name, M.name, pr->name, pr->tracks.size()),
                                              "issue-plate-tracks",
                                              {{"plate", text_arg(P.name)},
                                               {"module", text_arg(M.name)},
                                               {"profile", text_arg(pr->name)},
                                               {"n", num_arg(static_cast<double>(tracks.size()), 0)},
                                               {"pn", num_arg(static_cast<double>(pr->tracks.size()), 0)}}));
                    for (const PlateTrack &t : tracks) {
                        // The offset from the middle of the plate, positive towards P.b, compared
                        // with the nearest track position of the profile. With positions -20 and
                        // 20, a track at 23 is 3 mm off and is reported; one at 20.5 is not.
                        const double s = (t.at - m).dot(u);
                        double e = std::numeric_limits<double>::infinity();
                        for (double o : pr->tracks)
                            e = std::min(e, std::abs(s - o));
                        if (e > 1)
                            out.push_back(
                                finding(1, t.edge, {t.at.x, t.at.y, t.z_mm},
                                        fmt::format("track at end plate {} of {} lies {:.0f} mm off where {} has it",
                                                    P.name, M.name, e, pr->name),
                                        "issue-plate-track-pos",
                                        {{"plate", text_arg(P.name)},
                                         {"module", text_arg(M.name)},
                                         {"profile", text_arg(pr->name)},
                                         {"mm", num_arg(e, 0)}}));
                    }
                    // The rail height belongs to the module, not to a plate, so it is compared
                    // only at the plate chosen above instead of being repeated at each one.
                    if (height_found && P.name == height_plate && M.rail_height_mm &&
                        std::abs(*M.rail_height_mm - pr->rail_height_mm) > 1)
                        out.push_back(finding(1, M.id, at_m,
                                              fmt::format("rail height of {} is {:.0f} mm, {} has {:.0f} mm", M.name,
                                                          *M.rail_height_mm, pr->name, pr->rail_height_mm),
                                              "issue-plate-rail-height",
                                              {{"plate", text_arg(P.name)},
                                               {"module", text_arg(M.name)},
                                               {"profile", text_arg(pr->name)},
                                               {"h", num_arg(*M.rail_height_mm, 0)},
                                               {"ph", num_arg(pr->rail_height_mm, 0)}}));
                }
            }
            // Runs for joints as well, unlike the checks above, since track has to cross a segment
            // joint squarely too.
            for (const PlateTrack &t : tracks) {
                const double delta = reduce_deg(t.heading_deg - theta);
                if (std::abs(delta) > 1)
                    out.push_back(finding(1, t.edge, {t.at.x, t.at.y, t.z_mm},
                                          fmt::format("track crosses end plate {} of {} {:.1f}° off square", P.name,
                                                      M.name, std::abs(delta)),
                                          "issue-plate-square",
                                          {{"plate", text_arg(P.name)},
                                           {"module", text_arg(M.name)},
                                           {"deg", num_arg(std::abs(delta), 1)}}));
            }
            if (P.joint) {
                std::set<std::string> reported;
                // Asks for the crossings again because tracks leaves out those within 15 mm of a
                // track already listed, and a turnout's edge could be among them.
                for (const TrackCrossing &c : track.crossings(l, a, b))
                    if (turnout_edges.contains(c.edge) && reported.insert(c.edge).second)
                        out.push_back(finding(1, c.edge, {c.at.x, c.at.y, 0},
                                              fmt::format("a turnout lies across segment joint {} of {}", P.name,
                                                          M.name),
                                              "issue-joint-turnout",
                                              {{"plate", text_arg(P.name)}, {"module", text_arg(M.name)}}));
                // A joint has no plate of another module to face, so it is neither matched below
                // nor reported as open.
                continue;
            }

            const Module *N = nullptr;
            const EndPlate *Q = nullptr;
            // Two plates face each other when their middles are less than 2 mm apart. The first
            // match in layout order wins, and N and Q are set together, so N may be used wherever
            // Q is set.
            for (const Module &other : l.modules) {
                if (other.id == M.id)
                    continue;
                for (const EndPlate &q : other.plates) {
                    const Vec2 qm = (q.a + q.b) * 0.5;
                    // A cheap test on each axis before the real distance. It cannot lose a match,
                    // because points less than 2 mm apart differ by less than 2 mm on both axes.
                    if (q.joint || !(std::abs(qm.x - m.x) < 2 && std::abs(qm.y - m.y) < 2))
                        continue;
                    if (Vec2::distance(qm, m) < 2) {
                        N = &other;
                        Q = &q;
                        break;
                    }
                }
                if (Q)
                    break;
            }
            if (Q) {
                const std::string na = plate_profile_name(M, P), nb = plate_profile_name(*N, *Q);
                const PlateProfile *pa = profile_by_name(na), *pb = profile_by_name(nb);
                // Equal names fit, even when the profile is unknown. Different names fit only if
                // both profiles are known and equal. If they differ but share a standard, it is
                // landscape, which gives a warning; anything else is no, a contradiction.
                enum class Fit { fits, no, landscape } fit = Fit::fits;
                if (na != nb) {
                    if (!pa || !pb)
                        fit = Fit::no;
                    else if (profiles_equal(*pa, *pb))
                        fit = Fit::fits;
                    else if (pa->standard != pb->standard)
                        fit = Fit::no;
                    else
                        fit = Fit::landscape;
                }
                // Both modules of a pair come to this point, each seeing the other as N. Only the
                // one with the lower id reports, so a mismatch is listed once.
                const bool smaller = M.id < N->id;
                const std::string ta = M.name + " " + P.name, tb = N->name + " " + Q->name;
                if (smaller && fit != Fit::fits) {
                    const bool no = fit == Fit::no;
                    out.push_back(finding(no ? 2 : 1, M.id, at_m,
                                          fmt::format("end plates {} of {} ({}) and {} of {} ({}) do not fit", P.name,
                                                      M.name, na, Q->name, N->name, nb),
                                          no ? "issue-plate-profile" : "issue-plate-landscape",
                                          {{"a", text_arg(ta)}, {"pa", text_arg(na)}, {"b", text_arg(tb)}, {"pb", text_arg(nb)}}));
                }
                if (smaller && M.rail_height_mm && N->rail_height_mm &&
                    std::abs(*M.rail_height_mm - *N->rail_height_mm) > 1)
                    out.push_back(finding(2, M.id, at_m,
                                          fmt::format("rail heights differ at end plate {} of {}: {:.0f} and {:.0f} mm",
                                                      P.name, M.name, *M.rail_height_mm, *N->rail_height_mm),
                                          "issue-plate-height",
                                          {{"plate", text_arg(P.name)},
                                           {"module", text_arg(M.name)},
                                           {"a", num_arg(*M.rail_height_mm, 0)},
                                           {"b", num_arg(*N->rail_height_mm, 0)}}));
                // pa has to be tested here because fits also covers two equal names without a
                // known profile. The side matters only for a profile that is not symmetric, and
                // only when both plates state one.
                if (smaller && fit == Fit::fits && pa && !pa->symmetric && P.side && Q->side && *P.side == *Q->side)
                    out.push_back(finding(1, M.id, at_m,
                                          fmt::format("the embankments of end plates {} of {} and {} of {} lie on "
                                                      "opposite sides: one module is turned",
                                                      P.name, M.name, Q->name, N->name),
                                          "issue-plate-side", {{"a", text_arg(ta)}, {"b", text_arg(tb)}}));
            } else if (l.modules.size() >= 2 && (!tracks.empty() || pr)) {
                // A lone module has nothing to be joined to, so its plates are not called open.
                // Nor is a plate with neither track nor a known profile.
                out.push_back(finding(0, M.id, at_m, fmt::format("end plate {} of {} is open", P.name, M.name),
                                      "issue-plate-open", {{"plate", text_arg(P.name)}, {"module", text_arg(M.name)}}));
            }
        }
    }
    return out;
}

} // namespace cv::edit::modules
