/*
 * Lays bridges over the track runs that carry their edges and works out which stretch of track
 * each one covers. A span is resolved to distances along a run, since a bridge may reach past its
 * own edge, and those distances are then sampled as points or turned back into intervals on single
 * edges. The runs are found once per call and shared by all bridges of the layout.
 */
#include "cv/layout/bridges.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <unordered_map>

#include "cv/base/saturate.hpp"
#include "cv/base/types.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

namespace {

// A span comes from the file's bridge length; beyond this many points the
// samples would only fill memory.
constexpr u64 kMaxSpanSamples = 100000;

} // namespace

// Takes n equal steps, so both ends of the span are sampled: 250 mm at a step of 100 gives 3 steps
// of 83.3 mm and 4 points. A distance without a pose is left out, so the result can be shorter
// than n + 1.
std::vector<Vec3> BridgeSpan::sample(const Layout &l, double step_mm) const {
    u64 n = saturate_cast<u64>(std::ceil((end_mm - start_mm) / step_mm));
    n = std::clamp<u64>(n, 1, kMaxSpanSamples);
    std::vector<Vec3> out;
    out.reserve(n + 1);
    for (u64 k = 0; k <= n; ++k) {
        double d = static_cast<double>(k) * (end_mm - start_mm) / static_cast<double>(n) + start_mm;
        if (auto p = run.pose_at(l, d))
            out.push_back(p->point);
    }
    return out;
}

std::vector<Interval> BridgeSpan::edge_intervals(const Layout &l) const {
    std::vector<Interval> out;
    if (l.edges.empty())
        return out;
    for (std::size_t i = 0; i < run.steps.size() && i + 1 < run.along_mm.size(); ++i) {
        double c = run.along_mm[i];
        double e = run.along_mm[i + 1];
        double lo = std::max(c, start_mm); // a NaN bound keeps the step's own
        double hi = std::min(e, end_mm);
        if (!(hi - lo > 1e-9))
            continue;
        const RunStep &st = run.steps[i];
        const Edge *edge = edge_by_id(l, st.edge);
        if (!edge)
            continue;
        // On a reversed step the run enters at end B, so distances count back from the step's far
        // end. For a step from 100 to 400 and a span from 150 to 300, forward gives 50 to 200,
        // reversed 100 to 250.
        double from = st.forward ? lo - c : e - hi;
        double to = st.forward ? hi - c : e - lo;
        double len = std::max(edge->length_mm, 0.0);
        out.push_back({edge->id, std::clamp(from, 0.0, len), std::clamp(to, 0.0, len)});
    }
    return out;
}

std::optional<BridgeSpan> BridgeSpan::resolve(const Layout &l, const Bridge &b,
                                              const std::vector<TrackRun> &runs) {
    const Edge *edge = edge_by_id(l, b.edge);
    if (!edge || !std::isfinite(edge->length_mm) || edge->length_mm < 0)
        return std::nullopt;
    for (const TrackRun &run : runs) {
        for (std::size_t k = 0; k < run.steps.size() && k + 1 < run.along_mm.size(); ++k) {
            if (run.steps[k].edge != b.edge)
                continue;
            double d = edge->length_mm;
            double f = std::max(b.length_mm, 1.0); // NaN: 1 mm
            double len = run.total_mm();
            BridgeSpan span{b, run, 0, len};
            if (len > f) {
                double off = std::clamp(b.offset_mm, 0.0, d);
                if (std::isnan(off))
                    off = 0;
                double centre = run.along_mm[k] + (run.steps[k].forward ? off : d - off);
                // Keeps the whole length on the run by sliding it inward: centre 900, length 400
                // on a 1000 mm run gives 600 to 1000. The test above keeps the upper bound from
                // falling below zero.
                span.start_mm = std::clamp(centre - f / 2, 0.0, len - f);
                span.end_mm = span.start_mm + f;
            }
            return span;
        }
    }
    return std::nullopt;
}

std::vector<BridgeSpan> bridge_spans(const Layout &l) {
    std::vector<BridgeSpan> out;
    if (l.bridges.empty())
        return out;
    std::vector<TrackRun> runs = grade::track_runs(l);
    // Bridges that do not resolve are left out, so positions here need not match those in the
    // layout's list.
    for (const Bridge &b : l.bridges)
        if (auto s = BridgeSpan::resolve(l, b, runs))
            out.push_back(std::move(*s));
    return out;
}

std::vector<std::vector<std::pair<double, double>>> bridge_intervals(const Layout &l) {
    std::vector<std::vector<std::pair<double, double>>> out(l.edges.size());
    std::vector<BridgeSpan> spans = bridge_spans(l);
    if (spans.empty())
        return out;
    std::unordered_map<std::string_view, std::size_t> first;
    // The keys view the ids inside the layout; of repeated ids the first edge collects the
    // intervals.
    for (std::size_t i = 0; i < l.edges.size(); ++i)
        first.try_emplace(l.edges[i].id, i);
    for (const BridgeSpan &s : spans)
        for (const Interval &iv : s.edge_intervals(l))
            if (auto it = first.find(iv.edge); it != first.end())
                out[it->second].emplace_back(iv.from_mm, iv.to_mm);
    return out;
}

std::string next_bridge_id(const Layout &l) {
    std::set<std::string_view> used;
    for (const Bridge &b : l.bridges)
        used.insert(b.id);
    // At most one number per bridge is taken, so this ends by bridges + 1.
    for (std::size_t n = 1;; ++n) {
        // Gaps are filled: with bridge1 and bridge3 taken, the result is bridge2.
        std::string id = "bridge" + std::to_string(n);
        if (!used.contains(id))
            return id;
    }
}

} // namespace cv
