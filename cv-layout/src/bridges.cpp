#include "cv/layout/bridges.hpp"

#include <algorithm>
#include <cmath>

#include "cv/base/saturate.hpp"
#include "cv/base/types.hpp"
#include "cv/layout/layout.hpp"

namespace cv {

namespace {

// A span comes from the file's bridge length; beyond this many points the
// samples would only fill memory.
constexpr u64 kMaxSpanSamples = 100000;

} // namespace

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
        double from = st.forward ? lo - c : e - hi;
        double to = st.forward ? hi - c : e - lo;
        double len = std::max(edge->length_mm, 0.0);
        out.push_back({edge->id, std::clamp(from, 0.0, len), std::clamp(to, 0.0, len)});
    }
    return out;
}

} // namespace cv
