/*
 * Computes the guide lines shown while track is dragged, and the shifts that pull it into place.
 * `facing_guides` compares moving open ends with fixed ones, while `parallel_guides` compares
 * points sampled along the moved track with points sampled along the rest. For the latter,
 * `track_samples_except` or `sample_polylines` makes the samples, `sample_grid` indexes them and
 * `parallel_spacings` lists the distances to snap to. The grid hands back indexes into the
 * samples, so it must be built from the same list, in the same order, that is passed as `others`.
 * Nothing is kept between calls.
 */
#include "app/canvas/track/guides.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "cv/edit/rules.hpp"
#include "cv/layout/geom.hpp"
#include "cv/layout/nem.hpp"

namespace cv::gui::tools {

namespace {

// A pair's score is at most 0 when it may pass the position tests; NaN
// scores may pass too, and the full tests decide.
void score_pairs(std::size_t n, const double *__restrict px, const double *__restrict py,
                 const double *__restrict dx, const double *__restrict dy, double *__restrict score,
                 Vec2 q, double t, double wide) {
    // `__restrict` promises the compiler that `score` overlaps none of the inputs; passing
    // overlapping arrays would be undefined.
    for (std::size_t k = 0; k < n; ++k) {
        const double vx = q.x - px[k], vy = q.y - py[k];
        const double a = t - (dx[k] * vx + dy[k] * vy);
        const double b = std::fabs(vy * dx[k] - vx * dy[k]) - wide;
        // The larger of the two shortfalls, so one failed bound is enough to lift it above 0. With
        // t = 2 and wide = 6, a point 10 ahead and 3 aside scores max(-8, -3) = -3 and stays; at 7
        // aside it scores 1 and drops out.
        score[k] = a > b ? a : b;
    }
}

} // namespace

FacingGuides facing_guides(std::span<const OpenEnd> moving, std::span<const OpenEnd> fixed,
                           double t) {
    FacingGuides out;
    // Every frame of a drag walks the pairs, so the fixed ends are laid out
    // once as plain arrays sorted by their heading in whole degrees: a
    // moving end needs only the few degrees around the heading that faces
    // it back (a heading that is no number faces nothing). Over those a loop
    // the compiler vectorises scores the positions: a score above 0 fails
    // (t − along < 0 exactly when along > t, and likewise for the lateral
    // bound), so only the rest are tested in full, in list order.
    constexpr int kBins = 360;
    // Needs a finite heading, since turning NaN into an int is undefined; both callers test that
    // first. -10 lands in bin 350 and 725.5 in bin 5.
    auto bin_of = [](double heading) {
        double h = std::fmod(heading, 360.0);
        if (h < 0)
            h += 360.0;
        // A tiny negative heading plus 360 can round to exactly 360, which the clamp puts in bin
        // 359 instead of past the end.
        return std::clamp(static_cast<int>(std::floor(h)), 0, kBins - 1);
    };
    // A counting sort by bin keeps list order within each bin.
    std::vector<int> bin(fixed.size(), -1);
    std::vector<std::size_t> first(kBins + 1, 0);
    for (std::size_t k = 0; k < fixed.size(); ++k)
        if (std::isfinite(fixed[k].heading)) {
            bin[k] = bin_of(fixed[k].heading);
            // Counted one slot up, so that after the running sum `first[b]` is where bin b starts
            // and `first[b + 1]` where it ends. Ends in bins 0, 0 and 2 give starts 0, 2, 2 and a
            // total of 3.
            ++first[static_cast<std::size_t>(bin[k]) + 1];
        }
    for (std::size_t b = 1; b <= kBins; ++b)
        first[b] += first[b - 1];
    // Ends without a finite heading were not counted, so the arrays can be shorter than `fixed`.
    const std::size_t n = first[kBins];
    std::vector<std::size_t> order(n);
    std::vector<double> px(n), py(n), dx(n), dy(n), score(n);
    {
        // A copy to advance while filling; `first` itself must stay as it is for the lookups in
        // `score_bins`.
        std::vector<std::size_t> next(first.begin(), first.end() - 1);
        for (std::size_t k = 0; k < fixed.size(); ++k) {
            if (bin[k] < 0)
                continue;
            const std::size_t i = next[static_cast<std::size_t>(bin[k])]++;
            const OpenEnd &r = fixed[k];
            const Vec2 d = dir(r.heading);
            // Leads from the sorted slot back to the index in `fixed`.
            order[i] = k;
            px[i] = r.pos.x;
            py[i] = r.pos.y;
            dx[i] = d.x;
            dy[i] = d.y;
        }
    }
    double best_lateral = std::numeric_limits<double>::infinity();
    const double wide = 3 * t;
    std::vector<std::size_t> hits;
    // Takes an inclusive range of bins with from ≤ to. Neighbouring bins lie next to each other in
    // the arrays, so the range is one slice.
    auto score_bins = [&](const OpenEnd &q, int from, int to) {
        const std::size_t lo = first[static_cast<std::size_t>(from)];
        const std::size_t hi = first[static_cast<std::size_t>(to) + 1];
        if (lo >= hi)
            return;
        score_pairs(hi - lo, px.data() + lo, py.data() + lo, dx.data() + lo, dy.data() + lo,
                    score.data() + lo, q.pos, t, wide);
        for (std::size_t i = lo; i < hi; ++i)
            if (!(score[i] > 0))
                hits.push_back(order[i]);
    };
    for (const OpenEnd &q : moving) {
        if (!std::isfinite(q.heading))
            continue;
        // 3° either side of the facing heading, and a degree more for the
        // rounding of the bins.
        const int centre = bin_of(q.heading + 180.0);
        hits.clear();
        // The range may run over either end of the circle. A moving end at 181° faces bin 1, so -3
        // to 5 is walked as 357 to 359 and then 0 to 5; one at 178° faces bin 358 and takes 0 to 2
        // first. Nine bins can't run over both ends, so no bin is scored twice.
        int from = centre - 4, to = centre + 4;
        if (from < 0) {
            score_bins(q, from + kBins, kBins - 1);
            from = 0;
        }
        if (to >= kBins) {
            score_bins(q, 0, to - kBins);
            to = kBins - 1;
        }
        score_bins(q, from, to);
        // Bins were walked by heading; sorting brings back the order of `fixed`, on which the
        // order of the guides and the choice among equal offsets depend.
        std::sort(hits.begin(), hits.end());
        for (const std::size_t k : hits) {
            const OpenEnd &r = fixed[k];
            const Vec2 d = dir(r.heading);
            const Vec2 v = q.pos - r.pos;
            // The position of the moving end split along and across the fixed end's line. The
            // tests below are negated so that a NaN fails them.
            const double along = d.dot(v);
            if (!(along > t))
                continue;
            const double lateral = std::fabs(v.y * d.x - v.x * d.y);
            if (!(lateral <= wide))
                continue;
            // Exact test after the coarse bins: headings 181 and 2 differ from facing by 181 - 182
            // = -1° and pass.
            if (!(std::fabs(wrap_deg(q.heading - (r.heading + 180.0))) <= 3.0))
                continue;
            const Vec2 foot = r.pos + along * d;
            out.guides.push_back({r.pos, foot});
            // A guide is drawn up to 3t from the line, but only within t does it pull. With t = 2,
            // an end 5 aside gets a line only, one 1.5 aside also an offset.
            if (lateral <= t && (!out.found || lateral < best_lateral)) {
                out.found = true;
                best_lateral = lateral;
                out.offset = foot - q.pos;
            }
        }
    }
    return out;
}

std::vector<TrackSample> sample_polylines(std::span<const std::vector<Vec2>> lines) {
    constexpr double step = 20.0;
    std::vector<TrackSample> out;
    for (const std::vector<Vec2> &line : lines) {
        // Distance since the last sample; infinity makes the first usable segment emit its
        // starting point. It carries over corners, so two 30 mm segments are sampled at 0, 20, 40
        // and 60 mm along the line, not afresh from the corner.
        double since = std::numeric_limits<double>::infinity();
        for (std::size_t i = 1; i < line.size(); ++i) {
            const Vec2 a = line[i - 1], b = line[i];
            const double len = Vec2::distance(a, b);
            // Skips coinciding points, which give no heading and would divide by zero; the negated
            // test skips NaN lengths too.
            if (!(len >= 1e-9))
                continue;
            const double heading = heading_of(b - a);
            const Vec2 u = (b - a) * (1.0 / len);
            double at = 0;
            while (true) {
                if (since >= step) {
                    const Vec2 p = a + u * at;
                    out.push_back({p.x, p.y, heading});
                    since = 0;
                }
                const double rest = len - at;
                if (!(rest > 0))
                    break;
                // The lower limit guarantees progress when rounding leaves `since` a hair below
                // the step; without it the loop could stall. The next line keeps the position from
                // running past the segment.
                const double adv = std::max(std::min(rest, step - since), 1e-6);
                at = std::min(at + adv, len);
                since += adv;
            }
        }
        // Without this, up to 20 mm at the tail would have no sample. When the last step lands on
        // the end, the point appears twice.
        if (line.size() >= 2) {
            const Vec2 a = line[line.size() - 2], b = line.back();
            out.push_back({b.x, b.y, heading_of(b - a)});
        }
    }
    return out;
}

std::vector<TrackSample> track_samples_except(const Layout &l,
                                              const std::set<std::string> &excluded) {
    // One polyline per edge, so the 20 mm count starts again at each and edges that meet both put
    // a sample at the joint.
    std::vector<std::vector<Vec2>> lines;
    for (const Edge &e : l.edges)
        if (!excluded.contains(e.id))
            lines.push_back(sample_points(e.geometry, 20.0));
    return sample_polylines(lines);
}

std::vector<double> parallel_spacings(const Layout &l) {
    const double scale = l.settings.limits().scale;
    const auto [open, station] = nem::track_spacing(scale);
    std::vector<double> all{open, station};
    const edit::drc::RuleSet set = edit::drc::rule_set_by_id(l, l.settings.rule_set);
    for (const edit::drc::Rule &r : set.rules) {
        if (r.kind != edit::drc::RuleKind::track_spacing)
            continue;
        // Values are read from the rule converted to the layout's scale, not from the rule as
        // listed.
        const edit::drc::Rule scaled = r.for_scale(scale);
        if (scaled.value)
            all.push_back(*scaled.value);
        if (scaled.station)
            all.push_back(*scaled.station);
    }
    std::sort(all.begin(), all.end());
    std::vector<double> out;
    // Compares with the last value kept, not the last one seen: of 46, 46.04 and 46.08 the middle
    // one goes and 46.08 stays, being 0.08 from 46. This relies on the sort above.
    for (double v : all)
        if (std::isfinite(v) && (out.empty() || !(std::fabs(v - out.back()) <= 0.05)))
            out.push_back(v);
    return out;
}

namespace {

// Beyond this no other sample can lie beside a moved one: 250 mm across
// and 10 mm along.
constexpr double kGuideReach = 251.0;

// `each(s, f)` calls f(other, index) with every other sample worth
// looking at for the moved sample s, in any order: of equal distances the
// lower index wins, as walking the list in order would have it.
template <class Each>
GuideResult guides_over(std::span<const TrackSample> moved, std::span<const double> spacings,
                        double tolerance, const Each &each) {
    std::vector<Guide> left, right;
    for (const TrackSample &s : moved) {
        const double g = deg_to_rad(s.heading);
        // Cosine and sine of the moved sample's heading, used to split the way to another sample
        // into a part along the track and a part across it.
        const double c = std::cos(g), n = std::sin(g);
        std::optional<double> best_left, best_right;
        std::size_t left_at = 0, right_at = 0;
        each(s, [&](const TrackSample &o, std::size_t at) {
            const double du = o.x - s.x, dv = o.y - s.y;
            // `sample_polylines` puts samples 20 mm apart, so half a step either way is enough to
            // find the one beside this point.
            if (!(std::fabs(n * dv + c * du) <= 10.0))
                return;
            const double lateral = dv * c - du * n;
            const double dist = std::fabs(lateral);
            if (!(dist >= 5.0 && dist <= 250.0))
                return;
            // Track running either way counts: headings 10 and 191 are 179° apart directly, but
            // only 1° off once the other is reversed.
            const double dw = wrap_deg(s.heading - o.heading);
            const double da = wrap_deg(s.heading - (o.heading + 180.0));
            if (!(std::fabs(dw) <= 3.0) && !(std::fabs(da) <= 3.0))
                return;
            std::optional<double> &side = lateral > 0 ? best_right : best_left;
            std::size_t &side_at = lateral > 0 ? right_at : left_at;
            // The signed distance is stored and its size compared. The index breaks ties because
            // the grid may deliver samples in any order.
            if (!side || dist < std::fabs(*side) || (dist == std::fabs(*side) && at < side_at)) {
                side = lateral;
                side_at = at;
            }
        });
        // The far point is set off at right angles to the moved track by the signed distance, so
        // it may lie up to 10 mm along from the sample that was found. At heading 0 with 46
        // across, it is (x, y + 46).
        for (auto [side, list] : {std::pair{best_left, &left}, std::pair{best_right, &right}})
            if (side)
                list->push_back(
                    Guide{{s.x, s.y}, {s.x - *side * n, s.y + *side * c}, std::fabs(*side), false});
    }
    GuideResult out;
    out.guides = std::move(left);
    out.guides.insert(out.guides.end(), right.begin(), right.end());
    // Stable, so among equal distances the left guides stay before the right ones and each side
    // keeps the order of the moved samples.
    std::stable_sort(out.guides.begin(), out.guides.end(),
                     [](const Guide &a, const Guide &b) { return a.distance < b.distance; });
    if (out.guides.empty() || spacings.empty())
        return out;
    Guide &first = out.guides.front();
    const double d = first.distance;
    std::optional<double> pick;
    // Of two equally near spacings the earlier in the list wins, which is the smaller one for a
    // list from `parallel_spacings`.
    for (double s : spacings)
        if (std::fabs(d - s) <= tolerance && (!pick || std::fabs(d - s) < std::fabs(d - *pick)))
            pick = s;
    if (!pick)
        return out;
    // Moves along the guide by the difference: at 48 mm with a 46 mm spacing the factor is 2/48,
    // so 2 mm towards the other track; at 45 mm it is negative and pushes 1 mm away.
    out.shift = (first.to - first.from) * ((d - *pick) / std::max(d, 1e-9));
    // Only the nearest guide is brought up to date; the others still show positions and distances
    // from before the shift.
    first.from = first.from + out.shift;
    first.distance = *pick;
    first.snapped = true;
    out.snapped = true;
    return out;
}

} // namespace

GuideResult parallel_guides(std::span<const TrackSample> moved, std::span<const TrackSample> others,
                            std::span<const double> spacings, double tolerance) {
    return guides_over(moved, spacings, tolerance, [&](const TrackSample &, const auto &f) {
        for (std::size_t i = 0; i < others.size(); ++i)
            f(others[i], i);
    });
}

GuideResult parallel_guides(std::span<const TrackSample> moved, std::span<const TrackSample> others,
                            const PointGrid &grid, std::span<const double> spacings,
                            double tolerance) {
    // Kept outside the callback so its storage is reused for every moved sample.
    std::vector<std::size_t> near;
    return guides_over(moved, spacings, tolerance, [&](const TrackSample &s, const auto &f) {
        // The farthest sample the tests accept is √(250² + 10²) ≈ 250.2 mm away, so this reach
        // loses none of them.
        grid.near(Vec2{s.x, s.y}, kGuideReach, near, false);
        for (std::size_t i : near)
            if (i < others.size())
                f(others[i], i);
    });
}

PointGrid sample_grid(std::span<const TrackSample> samples) {
    std::vector<Vec2> points;
    // The points keep the order of the samples, because `parallel_guides` uses the grid's indexes
    // directly on its `others`.
    points.reserve(samples.size());
    for (const TrackSample &s : samples)
        points.push_back({s.x, s.y});
    return PointGrid(points, kGuideReach);
}

} // namespace cv::gui::tools
