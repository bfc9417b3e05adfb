#include "checks/grade_keeper.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "cv/layout/id_map.hpp"
#include "cv/layout/terrain/grade.hpp"

namespace cv::edit::grade_check {

GradeKeeper::GradeKeeper() = default;
GradeKeeper::~GradeKeeper() = default;

bool GradeKeeper::RunInputs::same_as(const Layout &l) const {
    return detail::EdgeLinks::same(edges, l.edges) && turnouts == l.turnouts && tables == l.tables;
}

void GradeKeeper::RunInputs::take(const Layout &l) {
    detail::EdgeLinks::take(edges, l.edges);
    turnouts = l.turnouts;
    tables = l.tables;
}

bool GradeKeeper::ProfileInputs::same_as(const Layout &l) const {
    return blend_mm == grade::blend_length_mm(l) && least_mm == l.settings.limits().min_vertical_radius_mm &&
           std::equal(node_ids.begin(), node_ids.end(), l.nodes.begin(), l.nodes.end(),
                      [](const std::string &id, const Node &n) { return id == n.id; }) &&
           std::equal(edges.begin(), edges.end(), l.edges.begin(), l.edges.end(),
                      [](const EdgeHeight &s, const Edge &e) {
                          return s.height_a == e.height_a && s.source == e.source;
                      }) &&
           locks == l.height_locks;
}

void GradeKeeper::ProfileInputs::take(const Layout &l) {
    node_ids.resize(l.nodes.size());
    for (std::size_t i = 0; i < l.nodes.size(); ++i)
        node_ids[i] = l.nodes[i].id;
    edges.resize(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        edges[i].source = l.edges[i].source;
        edges[i].height_a = l.edges[i].height_a;
    }
    locks = l.height_locks;
    blend_mm = grade::blend_length_mm(l);
    least_mm = l.settings.limits().min_vertical_radius_mm;
}

std::vector<Issue> GradeKeeper::issues(const Layout &l) {
    if (!runs_ || !run_inputs_ || !run_inputs_->same_as(l)) {
        runs_ = std::make_unique<GradeRuns>(grade_runs(l));
        if (!run_inputs_)
            run_inputs_.emplace();
        run_inputs_->take(l);
        radii_.assign(runs_->runs.size(), RunRadii{});
    }
    if (!profile_inputs_ || !profile_inputs_->same_as(l)) {
        if (!profile_inputs_)
            profile_inputs_ = ProfileInputs{};
        profile_inputs_->take(l);
        for (RunRadii &r : radii_)
            r.made = false;
    }
    std::vector<std::size_t> track;
    std::vector<Issue> out = slope_issues(l, *runs_, track);

    auto height = [&](std::size_t node) { return node < l.nodes.size() ? l.nodes[node].pos.z : 0.0; };
    std::vector<std::size_t> stale;
    for (std::size_t r : track) {
        const RunRadii &kept = radii_[r];
        bool same = kept.made;
        for (std::size_t k = 0; same && k < kept.nodes.size(); ++k)
            same = std::bit_cast<std::uint64_t>(height(kept.nodes[k])) == std::bit_cast<std::uint64_t>(kept.z[k]);
        if (!same)
            stale.push_back(r);
    }
    if (!stale.empty()) {
        std::vector<TrackRun> runs;
        runs.reserve(stale.size());
        for (std::size_t r : stale)
            runs.push_back(runs_->runs[r]);
        IdMap first;
        first.reserve(l.nodes.size());
        for (std::size_t i = 0; i < l.nodes.size(); ++i)
            first.emplace(l.nodes[i].id, i);
        const double least = profile_inputs_->least_mm;
        const std::vector<grade::RunProfile> profiles = grade::run_height_profiles(l, runs);
        for (std::size_t s = 0; s < stale.size(); ++s) {
            RunRadii &made = radii_[stale[s]];
            made = RunRadii{};
            made.made = true;
            for (const std::string &node : runs[s].nodes) {
                made.nodes.push_back(first.find(node).value_or(l.nodes.size()));
                made.z.push_back(height(made.nodes.back()));
            }
            const grade::RunProfile &p = profiles[s];
            vertical_radii(p, least, [&](std::size_t k, double r) {
                const std::string &node = p.points[k].node;
                made.found.push_back({vertical_radius_issue(node, r, least), first.find(node).value_or(l.nodes.size())});
            });
        }
    }
    for (std::size_t r : track)
        for (const RunRadii::Found &f : radii_[r].found) {
            Issue &i = out.emplace_back(f.issue);
            if (f.node < l.nodes.size())
                i.at = l.nodes[f.node].pos;
        }
    return out;
}

} // namespace cv::edit::grade_check
