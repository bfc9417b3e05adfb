/*
 * Cuts the chosen edges into stretches along the track runs and lays kit pieces over them, each
 * stored as an edge and an offset on it. The centre is fit_kit: it measures the stretches, takes
 * off the pieces already there, then lays either one given kit or ramps picked by curvature. It
 * works on a copy that replaces the caller's layout only on success. Refitting groups edges by the
 * kit in their support and runs fit_kit once for each group.
 */
#include "ops/bridges.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>

#include <fmt/format.h>

#include "ops/bridge_kits.hpp"
#include "cv/layout/bridges.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::edit::bridges {
namespace {

constexpr double kJoin = 0.000001; // listed edges this close form one stretch
constexpr double kLocate = 1e-9;   // a distance on a boundary takes the earlier edge

// One unbroken stretch of listed edges, in mm along its run. It points into the caller's list of
// runs, which must outlive it and not be resized.
struct KitSpan {
    const TrackRun *run = nullptr;
    double from = 0;
    double to = 0;
};

// The step holding distance x: the first whose end is at least x, else the last.
std::size_t step_at(const TrackRun &run, double x) {
    // Step i reaches from along_mm[i] to along_mm[i + 1], so there is one boundary more than
    // steps. The size test keeps the unsigned 0 - 1 from wrapping round.
    const std::size_t n =
        std::min(run.steps.size(), run.along_mm.size() > 0 ? run.along_mm.size() - 1 : 0);
    // With boundaries 0, 100, 250, x = 100 gives step 0, 100.5 gives step 1, and 300, beyond the
    // end, gives the last step, 1.
    for (std::size_t i = 0; i < n; ++i)
        if (run.along_mm[i + 1] >= x - kLocate)
            return i;
    return n > 0 ? n - 1 : 0;
}

std::vector<KitSpan> spans_of(const std::vector<TrackRun> &runs,
                              const std::set<std::string, std::less<>> &listed) {
    std::vector<KitSpan> out;
    for (const TrackRun &run : runs) {
        // Started afresh for each run, so a stretch never crosses from one run to another.
        std::optional<KitSpan> open;
        const std::size_t n =
            std::min(run.steps.size(), run.along_mm.size() > 0 ? run.along_mm.size() - 1 : 0);
        for (std::size_t i = 0; i < n; ++i) {
            if (!listed.contains(run.steps[i].edge))
                continue;
            const double from = run.along_mm[i], to = run.along_mm[i + 1];
            // With boundaries 0, 100, 250, 400, listing the first two edges gives one stretch, 0
            // to 250; listing the first and third gives 0 to 100 and 250 to 400.
            if (open && std::abs(from - open->to) <= kJoin) {
                open->to = to;
                continue;
            }
            if (open)
                out.push_back(*open);
            open = KitSpan{&run, from, to};
        }
        if (open)
            out.push_back(*open);
    }
    return out;
}

// Curvature (1/mm) of the run's track at distance x; 0 where it is straight.
double curvature_at(const Layout &l, const TrackRun &run, double x) {
    if (run.steps.empty() || run.along_mm.empty())
        return 0;
    const std::size_t i = step_at(run, x);
    const Edge *e = edge_by_id(l, run.steps[i].edge);
    if (!e)
        return 0;
    const double a = std::clamp(x - run.along_mm[i], 0.0, std::max(e->length_mm, 0.0));
    // Compares the headings up to 5 mm either side, held within this edge so that a neighbour's
    // curve does not count. Near an end the window gets shorter.
    const Pose p1 = e->pose_at(std::min(a + 5, e->length_mm));
    const Pose p0 = e->pose_at(std::max(a - 5, 0.0));
    // Brings the turn to the short way round: from 350° to 10° the sum is 200, and 200 - 180 is a
    // turn of 20°, not 340°. fmod keeps the sign of its input, hence the correction below.
    double r = std::fmod(p1.heading - p0.heading + 540.0, 360.0);
    if (r < 0)
        r += 360.0;
    const double delta = std::abs(r - 180.0) * std::numbers::pi / 180.0;
    const double dist = Vec2::distance(p0.pos, p1.pos);
    // Turn over chord length, close to 1/radius for so short a piece. It has no sign, so left and
    // right curves count alike.
    if (delta > 0.0001 && dist > 0)
        return delta / dist;
    return 0;
}

std::string too_long() {
    return fmt::format("the span is too long: at most {} pieces", kMaxKitPieces);
}

} // namespace

std::vector<std::pair<std::string, const tracklib::Kit *>> bridge_kits() {
    std::vector<const tracklib::KitFile *> files;
    for (const tracklib::KitFile &f : tracklib::kits::builtin_kit_files())
        files.push_back(&f);
    return bridge_kit_entries(files);
}

Bridge bridge_at(const Layout &l, const TrackRun &run, double distance, const KitRef &kit,
                 double length) {
    Bridge b;
    b.kit = kit;
    b.length_mm = length;
    // Without steps the piece comes back with kit and length but no edge set.
    if (run.steps.empty() || run.along_mm.empty())
        return b;
    const std::size_t i = step_at(run, distance);
    const Edge *e = edge_by_id(l, run.steps[i].edge);
    const double h = e ? e->length_mm : 0.0;
    const double along = std::clamp(distance - run.along_mm[i], 0.0, std::max(h, 0.0));
    b.edge = run.steps[i].edge;
    // Offsets count from the edge's own start. On a 200 mm edge run backwards, a point 50 mm into
    // the step is at offset 150.
    b.offset_mm = run.steps[i].forward ? along : h - along;
    return b;
}

// The middle alone decides: with a boundary at 100, a piece from 80 to 180 has its middle at 130
// and belongs to the second edge. A middle right on the boundary counts for both edges.
bool centred_on(const BridgeSpan &span, const std::set<std::string, std::less<>> &listed) {
    const double mid = (span.start_mm + span.end_mm) / 2;
    const TrackRun &run = span.run;
    for (std::size_t i = 0; i < run.steps.size() && i + 1 < run.along_mm.size(); ++i)
        if (listed.contains(run.steps[i].edge) && mid >= run.along_mm[i] - kJoin &&
            mid <= run.along_mm[i + 1] + kJoin)
            return true;
    return false;
}

std::vector<std::string> kits_on_run(const std::vector<BridgeSpan> &spans,
                                     const std::set<std::string, std::less<>> &listed) {
    std::vector<std::string> out;
    for (const BridgeSpan &s : spans)
        if (centred_on(s, listed))
            out.push_back(s.bridge.id);
    return out;
}

std::size_t remove_bridges_on(Layout &l, const std::vector<std::string> &edges) {
    const std::set<std::string, std::less<>> listed(edges.begin(), edges.end());
    const std::vector<TrackRun> runs = grade::track_runs(l);
    std::vector<Bridge> kept;
    std::size_t removed = 0;
    for (Bridge &b : l.bridges) {
        // A bridge whose span can't be resolved is kept, as there is no middle to test.
        const auto span = BridgeSpan::resolve(l, b, runs);
        if (span && centred_on(*span, listed))
            ++removed;
        else
            kept.push_back(std::move(b));
    }
    l.bridges = std::move(kept);
    for (Edge &e : l.edges)
        if (listed.contains(e.id))
            e.support.reset();
    return removed;
}

Result<std::size_t> fit_kit(Layout &l, const std::vector<std::string> &edges,
                            const std::optional<KitRef> &kit,
                            const std::optional<std::string> &maker) {
    const tracklib::Kit *given = nullptr;
    if (kit) {
        given = as_bridge_kit(tracklib::kits::find_kit(kit->maker, kit->part_no));
        if (!given)
            return fail(fmt::format("{} {} is no bridge or ramp piece in the library", kit->maker,
                                    kit->part_no));
    }
    // Worked on a copy: a span too long for the piece limit leaves the layout as it was.
    Layout work = l;
    const std::set<std::string, std::less<>> listed(edges.begin(), edges.end());
    const std::vector<TrackRun> runs = grade::track_runs(work);
    const std::vector<KitSpan> spans = spans_of(runs, listed);
    // Must come before any laying, as the new pieces are centred on the same edges and would be
    // removed too.
    remove_bridges_on(work, edges);

    std::size_t placed = 0;
    auto lay = [&work, &placed](Bridge b) {
        b.id = next_bridge_id(work);
        work.bridges.push_back(std::move(b));
        ++placed;
    };
    if (given) {
        // At least 1 mm, so a kit without a usable length can't cause a division by zero.
        const double k = std::max(given->size_mm[0], 1.0);
        double total = 0;
        for (const KitSpan &s : spans)
            total += std::max(std::floor((s.to - s.from) / k + 0.3), 1.0);
        // Tested as a double before the cast to a count below; the negated form also refuses
        // not-a-number.
        if (!(total <= static_cast<double>(kMaxKitPieces)))
            return fail(too_long());
        for (const KitSpan &s : spans) {
            const auto j =
                static_cast<std::size_t>(std::max(std::floor((s.to - s.from) / k + 0.3), 1.0));
            const double run_len = s.run->total_mm();
            for (std::size_t n = 0; n < j; ++n) {
                // Centres the row on the stretch: four 100 mm pieces over 0 to 380 have centres
                // 40, 140, 240 and 340, overhanging 10 mm at each end.
                double c = (static_cast<double>(n) + 0.5) * k + (s.from + s.to) / 2 -
                           static_cast<double>(j) * k / 2;
                c = std::clamp(c, 0.0, std::max(run_len, 0.0));
                lay(bridge_at(work, *s.run, c, *kit, k));
            }
        }
    } else {
        std::vector<std::pair<std::string, const tracklib::Kit *>> ramps;
        for (auto &entry : bridge_kits())
            if (entry.second->category == "ramp")
                ramps.push_back(entry);
        if (maker) {
            std::vector<std::pair<std::string, const tracklib::Kit *>> own;
            for (const auto &entry : ramps)
                if (entry.first == *maker)
                    own.push_back(entry);
            // A maker without ramps of its own leaves the choice open to all makers.
            if (!own.empty())
                ramps = std::move(own);
        }
        for (const KitSpan &s : spans) {
            double pos = s.from;
            while (!ramps.empty() && s.to - pos > 1) {
                // Looks 1 mm ahead, because at a boundary step_at would return the edge just
                // passed.
                const double track = curvature_at(work, *s.run, pos + 1);
                const std::pair<std::string, const tracklib::Kit *> *best = nullptr;
                double best_diff = 0;
                for (const auto &entry : ramps) {
                    const double kc =
                        entry.second->radius_mm ? 1.0 / *entry.second->radius_mm : 0.0;
                    // Compared as 1/radius, with 0 for a straight piece. On track of radius 400, a
                    // 430 piece (off by 0.00017) beats a 360 one (0.00028). Ties go to the earlier
                    // entry.
                    const double diff = std::abs(kc - track);
                    if (!best || diff < best_diff) {
                        best = &entry;
                        best_diff = diff;
                    }
                }
                const double n = std::max(best->second->size_mm[0], 1.0);
                // A piece may overhang the end by 30% of its length: at 200, a 100 mm piece is
                // laid if the stretch ends at 275 but not at 250.
                if (pos + n > s.to + 0.3 * n)
                    break;
                if (placed >= kMaxKitPieces)
                    return fail(too_long());
                lay(bridge_at(work, *s.run, pos + n / 2, KitRef{best->first, best->second->part_no},
                              n));
                pos += n;
            }
        }
    }
    l = std::move(work);
    return placed;
}

std::size_t refit_kit_bridges(Layout &l) {
    struct Group {
        KitRef kit;
        std::vector<std::string> edges;
    };
    // Holds copies of kits and ids, since fit_kit replaces the whole layout and references into
    // its edges would dangle.
    std::vector<Group> groups;
    for (const Edge &e : l.edges) {
        if (!e.support ||
            !as_bridge_kit(tracklib::kits::find_kit(e.support->maker, e.support->part_no)))
            continue;
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&e](const Group &x) { return x.kit == *e.support; });
        if (g == groups.end())
            groups.push_back({*e.support, {e.id}});
        else
            g->edges.push_back(e.id);
    }
    std::size_t total = 0;
    for (const Group &g : groups) {
        // A group that can't be fitted adds nothing to the total, and the others still get their
        // turn.
        if (auto r = fit_kit(l, g.edges, g.kit, std::nullopt); r.ok())
            total += *r;
        const std::set<std::string, std::less<>> ids(g.edges.begin(), g.edges.end());
        for (Edge &e : l.edges)
            if (ids.contains(e.id))
                e.bridge = false;
    }
    return total;
}

} // namespace cv::edit::bridges
