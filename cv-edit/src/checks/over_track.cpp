#include "checks/over_track.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "cv/layout/geom.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/nem.hpp"
#include "cv/tracklib/library.hpp"
#include "grid_cells.hpp"
#include "systems.hpp"

namespace cv::edit::over_track {

namespace {

// Tracks within this of parallel where they are closest run together.
const double kParallelCos = std::cos(20.0 * 3.14159265358979323846 / 180.0);
// A way of track between two edges shorter than this many reaches joins
// them closely enough that they come near by their nature: the tracks
// beyond a turnout's legs, the slimmest turnouts' included.
constexpr double kNearWayReaches = 60;
// Over a length: more than this share of the reach along either track. A
// loose end may come up to the side of other track without lying over it.
constexpr double kLengthInReaches = 0.5;
// A crossing this close to an edge's end is where a loose end touches
// other track, not a crossing of two tracks.
constexpr double kEndMarginMm = 1;
// Samples per edge at most: a plan from a file may hold an edge of any length.
constexpr std::size_t kMaxSamples = 100000;

struct EdgeSamples {
    std::vector<Vec2> pts;
    std::vector<double> along; // nominal mm
    double reach = 0, step = 0;
    bool used = false;
    std::vector<Vec2> coarse; // a reach apart, for the cells
    bool fine = false;        // `pts` and `along` made: only for the edges of a pair
};

// Points along the edge no farther apart than `step`, both ends included.
void sample(const Edge &e, double step, EdgeSamples &out) {
    const std::vector<Vec2> shape = sample_points(e.geometry, step);
    if (shape.size() < 2)
        return;
    const double scale = e.length_mm / std::max(e.geometry_length(), kMinDivisor);
    double run = 0;
    out.pts.push_back(shape.front());
    out.along.push_back(0);
    for (std::size_t i = 1; i < shape.size() && out.pts.size() < kMaxSamples; ++i) {
        const Vec2 a = shape[i - 1], b = shape[i];
        const double seg = Vec2::distance(a, b);
        const double want = std::ceil(seg / step);
        const std::size_t n = want >= 1 && want < 1e6 ? static_cast<std::size_t>(want) : 1;
        for (std::size_t k = 1; k <= n; ++k) {
            const double t = static_cast<double>(k) / static_cast<double>(n);
            out.pts.push_back(a + t * (b - a));
            out.along.push_back((run + t * seg) * scale);
        }
        run += seg;
    }
}

Vec2 unit_or_zero(Vec2 v) {
    const double n = std::hypot(v.x, v.y);
    return n > kMinDivisor ? Vec2{v.x / n, v.y / n} : Vec2{0, 0};
}

Vec2 direction_at(const EdgeSamples &s, std::size_t k) {
    const std::size_t from = k + 1 < s.pts.size() ? k : k - 1;
    return unit_or_zero(s.pts[from + 1] - s.pts[from]);
}

// The pieces of the plan by number: the edges of one placed piece (a
// turnout's legs, a diamond's two tracks, a turntable's) share one; every
// flex edge is a piece of its own.
std::vector<std::size_t> piece_numbers(const Layout &l) {
    struct KeyHash {
        std::size_t operator()(const std::tuple<std::string_view, std::size_t, std::string_view> &k) const {
            const auto &[plan, index, part] = k;
            return std::hash<std::string_view>()(plan) ^ (std::hash<std::size_t>()(index) * 1000003u) ^
                   (std::hash<std::string_view>()(part) << 1);
        }
    };
    std::unordered_map<std::tuple<std::string_view, std::size_t, std::string_view>, std::size_t, KeyHash> numbers;
    numbers.reserve(l.edges.size());
    std::vector<std::size_t> out(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        if (e.is_flex()) {
            out[i] = l.edges.size() + i; // above every placed piece's number
            continue;
        }
        out[i] = numbers.try_emplace({e.source.plan, e.source.index, e.source.part_no}, numbers.size()).first->second;
    }
    return out;
}

// Track lengths between nodes, for the ways of track that join two edges.
class TrackGraph {
public:
    TrackGraph(const Layout &l, const std::vector<std::array<std::size_t, 2>> &ends, std::size_t nodes) : adj_(nodes) {
        for (std::size_t i = 0; i < l.edges.size(); ++i) {
            const double len = std::isfinite(l.edges[i].length_mm) ? std::max(l.edges[i].length_mm, 0.0) : 0.0;
            adj_[ends[i][0]].push_back({ends[i][1], len});
            adj_[ends[i][1]].push_back({ends[i][0], len});
        }
    }
    // Whether a way of at most `limit` mm leads from a node in `from` to one in `to`.
    bool joined_within(std::array<std::size_t, 2> from, std::array<std::size_t, 2> to, double limit) const {
        std::unordered_map<std::size_t, double> best;
        using Entry = std::pair<double, std::size_t>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
        for (std::size_t n : from) {
            best[n] = 0;
            open.push({0, n});
        }
        while (!open.empty()) {
            const auto [d, n] = open.top();
            open.pop();
            if (n == to[0] || n == to[1])
                return true;
            if (d > best[n])
                continue;
            for (const auto &[m, len] : adj_[n]) {
                const double next = d + len;
                if (next > limit)
                    continue;
                auto [it, fresh] = best.try_emplace(m, next);
                if (!fresh && it->second <= next)
                    continue;
                it->second = next;
                open.push({next, m});
            }
        }
        return false;
    }

private:
    std::vector<std::vector<std::pair<std::size_t, double>>> adj_;
};

// The longest run of consecutive samples, in nominal mm along the edge.
double longest_run(std::vector<std::pair<std::uint32_t, double>> &near) {
    std::sort(near.begin(), near.end());
    double best = 0;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= near.size(); ++i)
        if (i == near.size() || near[i].first != near[i - 1].first + 1) {
            best = std::max(best, std::abs(near[i - 1].second - near[start].second));
            start = i;
        }
    return best;
}

} // namespace

std::vector<Stretch> stretches(const Layout &l, const tracklib::Library &lib,
                               const std::vector<grade_check::PlanHit> &hits, std::span<const char> focus) {
    const std::size_t n = l.edges.size();
    auto wanted = [&](std::size_t i) { return focus.empty() || (i < focus.size() && focus[i]); };

    // The reach of each system, looked up once.
    const PieceSystems systems(lib, l);
    const double nem_spacing = nem::track_spacing(l.settings.limits().scale).first;
    std::unordered_map<std::string, double> by_system;
    std::vector<EdgeSamples> edges(n);
    double cell = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Edge &e = l.edges[i];
        if (e.guide || !(e.length_mm > 0) || !std::isfinite(e.length_mm))
            continue;
        const std::string system = systems.of(e);
        auto [it, fresh] = by_system.try_emplace(system);
        if (fresh) {
            const std::optional<double> given = lib.track_spacing_mm(system);
            const double spacing = given && *given > 0 && std::isfinite(*given) ? *given : nem_spacing;
            it->second = spacing / 2;
        }
        EdgeSamples &s = edges[i];
        s.reach = it->second;
        if (!(s.reach > 0) || !std::isfinite(s.reach))
            continue;
        s.step = std::clamp(s.reach / 3, 2.0, 10.0);
        EdgeSamples coarse;
        sample(e, s.reach, coarse);
        s.coarse = std::move(coarse.pts);
        s.used = s.coarse.size() >= 2;
        // Every point of the edge lies within half a reach of a coarse
        // sample: two centre lines within reach have samples within two
        // reaches, in neighbouring cells.
        if (s.used)
            cell = std::max(cell, 3 * s.reach);
    }
    if (!(cell > 0))
        return {};

    IdMap node_no;
    node_no.reserve(2 * n);
    std::vector<std::array<std::size_t, 2>> ends(n);
    for (std::size_t i = 0; i < n; ++i)
        ends[i] = {node_no.emplace(l.edges[i].a, node_no.size()), node_no.emplace(l.edges[i].b, node_no.size())};
    const std::vector<std::size_t> piece = piece_numbers(l);
    auto apart = [&](std::size_t a, std::size_t b) {
        const auto &na = ends[a], &nb = ends[b];
        return a != b && piece[a] != piece[b] && na[0] != nb[0] && na[0] != nb[1] && na[1] != nb[0] &&
               na[1] != nb[1];
    };

    // The edges in each cell, each once: most cells hold one edge or two
    // joined ones, so the pairs to measure come from the cells, not from
    // every sample.
    std::vector<std::pair<drc::Cell, std::uint32_t>> in_cells;
    for (std::size_t i = 0; i < n; ++i)
        if (edges[i].used) {
            std::optional<drc::Cell> last;
            for (const Vec2 &p : edges[i].coarse) {
                const drc::Cell c = drc::cell_of(p, cell);
                if (c != last)
                    in_cells.push_back({c, static_cast<std::uint32_t>(i)});
                last = c;
            }
        }
    std::sort(in_cells.begin(), in_cells.end());
    in_cells.erase(std::unique(in_cells.begin(), in_cells.end()), in_cells.end());
    std::unordered_map<drc::Cell, std::pair<std::size_t, std::size_t>, drc::CellHash> cells;
    cells.reserve(in_cells.size());
    for (std::size_t i = 0, j = 0; i < in_cells.size(); i = j) {
        while (j < in_cells.size() && in_cells[j].first == in_cells[i].first)
            ++j;
        cells.emplace(in_cells[i].first, std::pair{i, j});
    }
    // Each pair of neighbouring cells once: the cell itself and four of its
    // eight neighbours.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    constexpr std::array<std::pair<std::int64_t, std::int64_t>, 5> kHalf{{{0, 0}, {0, 1}, {1, -1}, {1, 0}, {1, 1}}};
    for (const auto &[c, range] : cells)
        for (const auto &[dx, dy] : kHalf) {
            auto other = cells.find({c.first + dx, c.second + dy});
            if (other == cells.end())
                continue;
            for (std::size_t i = range.first; i < range.second; ++i)
                for (std::size_t j = other->second.first; j < other->second.second; ++j) {
                    const std::uint32_t a = in_cells[i].second, b = in_cells[j].second;
                    if (a != b && (wanted(a) || wanted(b)) && apart(a, b))
                        pairs.push_back(std::minmax(a, b));
                }
        }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

    // Per ordered pair (this edge, the other), this edge's samples beside the
    // other within reach, and the places.
    struct Found {
        std::vector<std::pair<std::uint32_t, double>> near; // (sample, nominal along)
        std::vector<Place> places;                          // as (along here, along there)
        double closest = std::numeric_limits<double>::infinity();
        Place closest_at;
        double cos_there = 0;
    };
    auto fine = [&](std::size_t i) -> const EdgeSamples & {
        EdgeSamples &s = edges[i];
        if (!s.fine) {
            sample(l.edges[i], s.step, s);
            s.fine = true;
        }
        return s;
    };
    auto look = [&](std::size_t a, std::size_t b, Found &f) {
        const EdgeSamples &sa = fine(a), &sb = fine(b);
        if (sa.pts.size() < 2 || sb.pts.size() < 2)
            return;
        const double reach = std::max(sa.reach, sb.reach);
        Vec2 lo = sb.pts.front(), hi = sb.pts.front();
        for (const Vec2 &q : sb.pts) {
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y)};
        }
        for (std::size_t k = 0; k < sa.pts.size(); ++k) {
            const Vec2 p = sa.pts[k];
            if (p.x < lo.x - reach || p.x > hi.x + reach || p.y < lo.y - reach || p.y > hi.y + reach)
                continue;
            double best = std::numeric_limits<double>::infinity(), along = 0;
            bool beyond = false;
            Vec2 dir{0, 0};
            for (std::size_t s = 0; s + 1 < sb.pts.size(); ++s) {
                const Vec2 u = sb.pts[s], uv = sb.pts[s + 1] - u;
                const double len2 = uv.dot(uv);
                const double t = len2 > 0 ? std::clamp((p - u).dot(uv) / len2, 0.0, 1.0) : 0.0;
                const double d = Vec2::distance(u + t * uv, p);
                if (!(d < best))
                    continue;
                best = d;
                along = sb.along[s] + t * (sb.along[s + 1] - sb.along[s]);
                beyond = (s == 0 && t <= 0) || (s + 2 == sb.pts.size() && t >= 1);
                dir = uv;
            }
            if (!(best < reach) || beyond)
                continue;
            f.near.push_back({static_cast<std::uint32_t>(k), sa.along[k]});
            f.places.push_back({sa.along[k], along});
            if (best < f.closest) {
                f.closest = best;
                f.closest_at = {sa.along[k], along};
                f.cos_there = std::abs(direction_at(sa, k).dot(unit_or_zero(dir)));
            }
        }
    };

    // The pairs that cross in plan, away from their ends.
    std::map<std::pair<std::size_t, std::size_t>, Place> crossing;
    for (const grade_check::PlanHit &h : hits) {
        if (h.a >= n || h.b >= n || !edges[h.a].used || !edges[h.b].used || !apart(h.a, h.b))
            continue;
        if (!wanted(h.a) && !wanted(h.b))
            continue;
        const Edge &ea = l.edges[h.a], &eb = l.edges[h.b];
        if (h.along_a_mm < kEndMarginMm || h.along_a_mm > ea.length_mm - kEndMarginMm ||
            h.along_b_mm < kEndMarginMm || h.along_b_mm > eb.length_mm - kEndMarginMm)
            continue;
        const bool in_order = h.a < h.b;
        crossing.try_emplace(std::minmax(h.a, h.b), in_order ? Place{h.along_a_mm, h.along_b_mm}
                                                              : Place{h.along_b_mm, h.along_a_mm});
    }

    std::optional<TrackGraph> graph;
    std::vector<Stretch> out;
    auto emit = [&](std::size_t a, std::size_t b, Found *ab, Found *ba) {
        Stretch s;
        s.a = a;
        s.b = b;
        s.reach_mm = std::max(edges[a].reach, edges[b].reach);
        double run = 0, closest = std::numeric_limits<double>::infinity();
        double cos_there = 1;
        if (ab) {
            run = std::max(run, longest_run(ab->near));
            s.places = ab->places;
            closest = ab->closest;
            s.closest = ab->closest_at;
            cos_there = ab->cos_there;
        }
        if (ba) {
            run = std::max(run, longest_run(ba->near));
            for (const Place &p : ba->places)
                s.places.push_back({p.along_b_mm, p.along_a_mm});
            if (ba->closest < closest) {
                closest = ba->closest;
                s.closest = {ba->closest_at.along_b_mm, ba->closest_at.along_a_mm};
                cos_there = ba->cos_there;
            }
        }
        auto cross = crossing.find({a, b});
        s.crosses = cross != crossing.end();
        if (s.crosses) {
            s.places.push_back(cross->second);
            if (!ab && !ba)
                s.closest = cross->second;
        }
        s.parallel = cos_there >= kParallelCos;
        if (!s.crosses && !(run > s.reach_mm * kLengthInReaches))
            return;
        if (!s.crosses) {
            if (!graph)
                graph.emplace(l, ends, node_no.size());
            s.near_way = graph->joined_within(ends[a], ends[b], kNearWayReaches * s.reach_mm);
        }
        out.push_back(std::move(s));
    };
    std::set<std::pair<std::size_t, std::size_t>> done;
    for (const auto &[a, b] : pairs) {
        Found ab, ba;
        look(a, b, ab);
        look(b, a, ba);
        if (ab.near.empty() && ba.near.empty() && !crossing.contains({a, b}))
            continue;
        done.insert({a, b});
        emit(a, b, ab.near.empty() ? nullptr : &ab, ba.near.empty() ? nullptr : &ba);
    }
    for (const auto &[key, at] : crossing)
        if (!done.contains(key))
            emit(key.first, key.second, nullptr, nullptr);
    std::sort(out.begin(), out.end(), [](const Stretch &x, const Stretch &y) {
        return std::pair(x.a, x.b) < std::pair(y.a, y.b);
    });
    return out;
}

Lowest lowest(const Layout &l, const Stretch &s) {
    const Edge &a = l.edges[s.a], &b = l.edges[s.b];
    Lowest low{s.closest, a.height_at(s.closest.along_a_mm) - b.height_at(s.closest.along_b_mm)};
    for (const Place &p : s.places) {
        const double dz = a.height_at(p.along_a_mm) - b.height_at(p.along_b_mm);
        if (std::abs(dz) < std::abs(low.dz_mm))
            low = {p, dz};
    }
    return low;
}

std::vector<Issue> level_issues(const Layout &l, std::span<const Stretch> found) {
    std::vector<Issue> out;
    std::set<std::pair<std::string_view, std::string_view>> named;
    for (const Stretch &s : found) {
        if (s.near_way && !s.crosses)
            continue;
        const Lowest low = lowest(l, s);
        if (!at_one_level(low))
            continue;
        // The later piece was laid over the earlier one.
        const Edge &over = l.edges[s.b], &under = l.edges[s.a];
        const std::string_view upper = piece_id_of(over.id), lower = piece_id_of(under.id);
        if (!named.insert({upper, lower}).second)
            continue;
        const Vec3 at = over.point_3d_at(low.at.along_b_mm);
        const bool crosses = s.crosses && !s.parallel;
        IssueArgs args{{"a", IssueText{std::string(upper)}},
                       {"b", IssueText{std::string(lower)}},
                       {"x", IssueNum{at.x, 0}},
                       {"y", IssueNum{at.y, 0}}};
        Issue i = crosses ? Issue::make(Severity::contradiction, over.id,
                                        fmt::format("{} crosses {} at ({:.0f}, {:.0f}) without a crossing piece", upper,
                                                    lower, at.x, at.y))
                                .with_key("issue-cross-track", std::move(args))
                          : Issue::make(Severity::contradiction, over.id,
                                        fmt::format("{} lies over {} at ({:.0f}, {:.0f})", upper, lower, at.x, at.y))
                                .with_key("issue-over-track", std::move(args));
        i.at = at;
        out.push_back(std::move(i).with_check(kCheck));
    }
    return out;
}

} // namespace cv::edit::over_track
