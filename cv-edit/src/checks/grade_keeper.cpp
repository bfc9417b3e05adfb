#include "checks/grade_keeper.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "cv/layout/id_map.hpp"
#include "cv/layout/terrain/grade.hpp"
#include "near_place.hpp"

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

bool GradeKeeper::ProfileInputs::carried_to(const Layout &l, const GradeRuns &now) const {
    // With an id twice a blend's lookup by id may find another edge.
    if (!unique_edges || now.first_edge.size() != l.edges.size())
        return false;
    if (blend_mm != grade::blend_length_mm(l) || least_mm != l.settings.limits().min_vertical_radius_mm ||
        locks != l.height_locks)
        return false;
    // The edges kept keep their order: those that went or came lie between
    // them, a few at a place, found by looking a short way ahead on either
    // side; anything else counts as a change of what the blends read.
    struct Changed {
        std::string_view id;
        const PieceRef *source;
    };
    std::vector<Changed> changed; // the edges that went or came
    constexpr std::size_t kAhead = 64;
    const std::size_t n = edges.size(), m = l.edges.size();
    std::size_t i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && edges[i].id == l.edges[j].id) {
            if (!edges[i].same_as(l.edges[j]))
                return false;
            ++i;
            ++j;
            continue;
        }
        std::size_t went = i, came = j;
        if (j == m) {
            went = n;
        } else if (i == n) {
            came = m;
        } else {
            const std::size_t went_to = std::min(n, i + kAhead), came_to = std::min(m, j + kAhead);
            while (went < went_to && edges[went].id != l.edges[j].id)
                ++went;
            if (went == went_to) {
                went = i;
                while (came < came_to && l.edges[came].id != edges[i].id)
                    ++came;
                if (came == came_to)
                    return false;
            }
        }
        for (; i < went; ++i)
            changed.push_back({edges[i].id, &edges[i].source});
        for (; j < came; ++j)
            changed.push_back({l.edges[j].id, &l.edges[j].source});
    }
    if (changed.empty())
        return true;
    // None of them may be a turnout's piece: the edges of its first leg's
    // piece (a flex leg is a piece of its own), as the blends group them.
    // Only the few that changed are indexed, not every turnout's piece.
    std::unordered_set<std::string_view> ids;
    std::set<std::pair<std::string_view, std::size_t>> pieces; // of the changed edges not of flex
    for (const Changed &c : changed) {
        ids.insert(c.id);
        if (c.source->part_no != kFlexPartNo)
            pieces.insert({c.source->plan, c.source->index});
    }
    for (const Turnout &t : l.turnouts) {
        if (t.legs.empty())
            continue;
        const std::string &leg = t.legs[0].end.edge;
        if (ids.contains(leg))
            return false;
        if (pieces.empty())
            continue;
        if (const std::optional<std::size_t> e = now.first_edge.find(leg))
            if (!l.edges[*e].is_flex() && pieces.contains({l.edges[*e].source.plan, l.edges[*e].source.index}))
                return false;
    }
    return true;
}

void GradeKeeper::ProfileInputs::take(const Layout &l, bool unique) {
    node_ids.resize(l.nodes.size());
    for (std::size_t i = 0; i < l.nodes.size(); ++i)
        node_ids[i] = l.nodes[i].id;
    edges.resize(l.edges.size());
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        const Edge &e = l.edges[i];
        EdgeHeight &s = edges[i];
        s.id = e.id;
        s.a = e.a;
        s.b = e.b;
        s.length_mm = e.length_mm;
        s.source = e.source;
        s.height_a = e.height_a;
    }
    unique_edges = unique;
    locks = l.height_locks;
    blend_mm = grade::blend_length_mm(l);
    least_mm = l.settings.limits().min_vertical_radius_mm;
}

std::optional<IdMap> GradeKeeper::shifted_edge_index(IdMap &before, const std::vector<detail::EdgeLinks> &kept,
                                                     const Layout &l) {
    const std::size_t n = kept.size(), m = l.edges.size();
    if (before.size() != n)
        return std::nullopt; // an id twice: its first edge may be another one now
    const std::size_t both = std::min(n, m);
    std::size_t from = 0;
    while (from < both && kept[from].id == l.edges[from].id)
        ++from;
    std::size_t past = 0; // the edges alike at the list's end
    while (from + past < both && kept[n - 1 - past].id == l.edges[m - 1 - past].id)
        ++past;
    // A delete or its undo takes out or puts back a few pieces' edges; past
    // that, and once the erased ids' bytes would outweigh the map's, it is
    // built anew.
    constexpr std::size_t kMostChanged = 256;
    const std::size_t went = n - past - from, came = m - past - from;
    if (went + came > kMostChanged || erased_ids_ + went > n / 2 + kMostChanged)
        return std::nullopt;
    IdMap index = std::move(before);
    for (std::size_t i = from; i < n - past; ++i)
        if (!index.erase(kept[i].id))
            return std::nullopt;
    index.shift_from(n - past, static_cast<std::ptrdiff_t>(m) - static_cast<std::ptrdiff_t>(n));
    for (std::size_t j = from; j < m - past; ++j)
        if (index.emplace(l.edges[j].id, j) != j)
            return std::nullopt; // the id of a kept edge came again
    erased_ids_ += went;
    return index;
}

std::vector<Issue> GradeKeeper::issues(const Layout &l) {
    // Read before the inputs are taken anew: the turnouts decide the pieces
    // whose heights the blends read.
    const bool turnouts_stand = run_inputs_ && run_inputs_->turnouts == l.turnouts;
    std::unique_ptr<GradeRuns> runs_before;
    std::vector<RunRadii> radii_before;
    if (!runs_ || !run_inputs_ || !run_inputs_->same_as(l)) {
        runs_before = std::move(runs_);
        radii_before = std::move(radii_);
        std::optional<IdMap> shifted;
        if (runs_before && run_inputs_)
            shifted = shifted_edge_index(runs_before->first_edge, run_inputs_->edges, l);
        runs_ = std::make_unique<GradeRuns>(shifted ? grade_runs(l, std::move(*shifted)) : grade_runs(l));
        if (!shifted)
            erased_ids_ = 0;
        if (!run_inputs_)
            run_inputs_.emplace();
        run_inputs_->take(l);
        radii_.assign(runs_->runs.size(), RunRadii{});
    }
    const bool profiles_stand = profile_inputs_ && profile_inputs_->same_as(l);
    // Whether the radii made before hold for the runs found again, their
    // nodes looked up anew by id (the places of the nodes may have moved).
    // The profile's inputs are taken whenever the runs are made anew too,
    // so that they are those of the last run in all `carried_to` reads.
    const bool carried = (runs_before || !profiles_stand) && turnouts_stand && profile_inputs_ &&
                         profile_inputs_->carried_to(l, *runs_);
    if (runs_before || !profiles_stand) {
        if (!profile_inputs_)
            profile_inputs_ = ProfileInputs{};
        profile_inputs_->take(l, runs_->first_edge.size() == l.edges.size());
    }
    std::optional<IdMap> first; // the first node of every id, when looked up
    auto first_node = [&]() -> const IdMap & {
        if (!first) {
            first.emplace();
            first->reserve(l.nodes.size());
            for (std::size_t i = 0; i < l.nodes.size(); ++i)
                first->emplace(l.nodes[i].id, i);
        }
        return *first;
    };
    auto height = [&](std::size_t node) { return node < l.nodes.size() ? l.nodes[node].pos.z : 0.0; };
    if (runs_before || !profiles_stand) {
        if (!carried) {
            for (RunRadii &r : radii_)
                r.made = false;
        } else {
            if (runs_before) {
                // The runs made anew that are runs of before, step for step.
                // The runs follow the edge list: those before the edit's place
                // keep theirs, those after it are as many places off as the
                // edit made or took out runs, found near where the run before
                // was. A run not found so is profiled anew, as one the edit
                // changed is: indexing every run of before by its first edge
                // for the few it changed cost more than their profiles.
                const auto n_before =
                    static_cast<std::ptrdiff_t>(std::min(runs_before->runs.size(), radii_before.size()));
                std::ptrdiff_t shift = 0; // where the run before was found, less its place now
                for (std::size_t r = 0; r < runs_->runs.size(); ++r) {
                    const TrackRun &run = runs_->runs[r];
                    if (run.steps.empty())
                        continue;
                    auto keeps = [&](std::ptrdiff_t place) {
                        const auto was = static_cast<std::size_t>(place);
                        const TrackRun &then = runs_before->runs[was];
                        return radii_before[was].made && !then.steps.empty() &&
                               then.steps.front().edge == run.steps.front().edge && then == run;
                    };
                    const auto at = static_cast<std::ptrdiff_t>(r);
                    const std::ptrdiff_t was = at < n_before && keeps(at) ? at : place_near(at, shift, n_before, keeps);
                    if (was < 0)
                        continue;
                    radii_[r] = std::move(radii_before[static_cast<std::size_t>(was)]);
                    radii_before[static_cast<std::size_t>(was)].made = false; // taken: a run twice takes it once
                    shift = was - at;
                }
            }
            if (!profiles_stand) {
                const IdMap &ids = first_node();
                for (std::size_t r = 0; r < radii_.size(); ++r) {
                    RunRadii &kept = radii_[r];
                    if (!kept.made)
                        continue;
                    const TrackRun &run = runs_->runs[r];
                    for (std::size_t k = 0; k < kept.nodes.size() && k < run.nodes.size(); ++k)
                        kept.nodes[k] = ids.find(run.nodes[k]).value_or(l.nodes.size());
                    for (RunRadii::Found &f : kept.found)
                        f.node = ids.find(f.issue.object).value_or(l.nodes.size());
                }
            }
        }
    }
    std::vector<std::size_t> track;
    std::vector<Issue> out = slope_issues(l, *runs_, track);

    std::vector<std::size_t> stale;
    for (std::size_t r : track) {
        const RunRadii &kept = radii_[r];
        bool same = kept.made;
        for (std::size_t k = 0; same && k < kept.nodes.size(); ++k)
            same = std::bit_cast<std::uint64_t>(height(kept.nodes[k])) == std::bit_cast<std::uint64_t>(kept.z[k]);
        if (!same)
            stale.push_back(r);
    }
    profiled_ = stale.size();
    if (!stale.empty()) {
        std::vector<TrackRun> runs;
        runs.reserve(stale.size());
        for (std::size_t r : stale)
            runs.push_back(runs_->runs[r]);
        const IdMap &ids = first_node();
        const double least = profile_inputs_->least_mm;
        // The runs' first edges are of `l`: they are made anew whenever an id
        // or its place changes.
        const std::vector<grade::RunProfile> profiles = grade::run_height_profiles(l, runs, ids, runs_->first_edge);
        for (std::size_t s = 0; s < stale.size(); ++s) {
            RunRadii &made = radii_[stale[s]];
            made = RunRadii{};
            made.made = true;
            for (const std::string &node : runs[s].nodes) {
                made.nodes.push_back(ids.find(node).value_or(l.nodes.size()));
                made.z.push_back(height(made.nodes.back()));
            }
            const grade::RunProfile &p = profiles[s];
            vertical_radii(p, least, [&](std::size_t k, double r) {
                const std::string &node = p.points[k].node;
                made.found.push_back({vertical_radius_issue(node, r, least), ids.find(node).value_or(l.nodes.size())});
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
