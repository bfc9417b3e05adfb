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

std::optional<GradeKeeper::Stretch> GradeKeeper::edit_stretch(const std::vector<detail::EdgeLinks> &kept,
                                                             const Layout &l) {
    auto same = [](const detail::EdgeLinks &s, const Edge &e) {
        return s.length_mm == e.length_mm && s.a == e.a && s.b == e.b && s.id == e.id;
    };
    const std::size_t n = kept.size(), m = l.edges.size(), both = std::min(n, m);
    std::size_t from = 0;
    while (from < both && same(kept[from], l.edges[from]))
        ++from;
    std::size_t past = 0; // the edges alike at the list's end
    while (from + past < both && same(kept[n - 1 - past], l.edges[m - 1 - past]))
        ++past;
    // A delete or its undo takes out or puts back a few pieces' edges; past
    // that the runs and the index are made anew.
    constexpr std::size_t kMostChanged = 256;
    if ((n - past - from) + (m - past - from) > kMostChanged)
        return std::nullopt;
    return Stretch{from, n - past, m - past};
}

std::optional<IdMap> GradeKeeper::shifted_edge_index(IdMap &before, const std::vector<detail::EdgeLinks> &kept,
                                                     const Layout &l, const Stretch &st) {
    const std::size_t n = kept.size(), m = l.edges.size();
    if (before.size() != n)
        return std::nullopt; // an id twice: its first edge may be another one now
    // Once the erased ids' bytes would outweigh the map's it is built anew.
    const std::size_t went = st.went_to - st.from;
    if (erased_ids_ + went > n / 2 + 256)
        return std::nullopt;
    IdMap index = std::move(before);
    for (std::size_t i = st.from; i < st.went_to; ++i)
        if (!index.erase(kept[i].id))
            return std::nullopt;
    index.shift_from(st.went_to, static_cast<std::ptrdiff_t>(m) - static_cast<std::ptrdiff_t>(n));
    for (std::size_t j = st.from; j < st.came_to; ++j)
        if (index.emplace(l.edges[j].id, j) != j)
            return std::nullopt; // the id of a kept edge came again
    erased_ids_ += went;
    return index;
}

std::optional<GradeRuns> GradeKeeper::runs_around(GradeRuns &before, const RunInputs &kept, const Layout &l,
                                                  const Stretch &st, IdMap &index,
                                                  std::vector<std::ptrdiff_t> &was_of) {
    // A table's nodes are found from every edge.
    if (!kept.tables.empty() || !l.tables.empty() || before.runs.size() != before.step_edges.size())
        return std::nullopt;
    const std::size_t n = kept.edges.size(), m = l.edges.size();
    // The nodes whose degree or mark may have changed: those of the edges
    // that went or came, and of the turnouts that did.
    std::unordered_set<std::string_view> touched;
    for (std::size_t i = st.from; i < st.went_to; ++i)
        touched.insert({kept.edges[i].a, kept.edges[i].b});
    for (std::size_t j = st.from; j < st.came_to; ++j)
        touched.insert({l.edges[j].a, l.edges[j].b});
    if (kept.turnouts != l.turnouts) {
        const std::vector<Turnout> &was = kept.turnouts, &now = l.turnouts;
        const std::size_t both = std::min(was.size(), now.size());
        std::size_t from = 0, past = 0;
        while (from < both && was[from] == now[from])
            ++from;
        while (from + past < both && was[was.size() - 1 - past] == now[now.size() - 1 - past])
            ++past;
        for (std::size_t t = from; t < was.size() - past; ++t)
            touched.insert(was[t].node);
        for (std::size_t t = from; t < now.size() - past; ++t)
            touched.insert(now[t].node);
    }
    auto now_of = [&](std::size_t i) { return i < st.went_to ? i : i - st.went_to + st.came_to; };
    // The runs of before that none of those nodes lie on keep their steps:
    // their inner nodes still join two of their edges, their ends still
    // stop them, and their edges keep their order (a run's first edge and
    // its direction follow from which of its edges is listed first).
    std::vector<std::size_t> keep, keep_first; // runs of before, and their first listed edge now
    std::vector<char> in_kept(m, 0);
    for (std::size_t r = 0; r < before.runs.size(); ++r) {
        const std::vector<std::size_t> &on = before.step_edges[r];
        bool stays = !on.empty();
        std::size_t first = n;
        for (std::size_t i : on) {
            if (i >= n || (i >= st.from && i < st.went_to)) {
                stays = false;
                break;
            }
            first = std::min(first, i);
        }
        for (std::size_t k = 0; stays && k < before.runs[r].nodes.size(); ++k)
            stays = !touched.contains(before.runs[r].nodes[k]);
        if (!stays)
            continue;
        keep.push_back(r);
        keep_first.push_back(now_of(first));
        for (std::size_t i : on)
            in_kept[now_of(i)] = 1;
    }
    // The other edges' runs, walked on those edges alone: a run of theirs
    // ends at a kept run's end (a stop before and now), so its end nodes
    // are marked as the turnouts' are.
    Layout around;
    std::vector<std::size_t> around_at; // of each edge there, its place in `l`
    std::unordered_set<std::string_view> near;
    for (std::size_t j = 0; j < m; ++j)
        if (!in_kept[j]) {
            around.edges.push_back(l.edges[j]);
            around_at.push_back(j);
            near.insert({l.edges[j].a, l.edges[j].b});
        }
    auto mark = [&](const std::string &node) {
        if (near.contains(node))
            around.turnouts.emplace_back().node = node;
    };
    for (const Turnout &t : l.turnouts)
        mark(t.node);
    for (std::size_t r : keep) {
        mark(before.runs[r].nodes.front());
        mark(before.runs[r].nodes.back());
    }
    std::vector<TrackRun> made = grade::track_runs(around);
    // The runs come in the order of their first listed edge, kept and made
    // alike.
    std::vector<std::vector<std::size_t>> made_on(made.size());
    std::vector<std::size_t> made_first(made.size() + 1, m);
    for (std::size_t a = 0; a < made.size(); ++a)
        for (const RunStep &s : made[a].steps) {
            const std::optional<std::size_t> e = index.find(s.edge);
            if (!e)
                return std::nullopt;
            made_on[a].push_back(*e);
            made_first[a] = std::min(made_first[a], *e);
        }
    GradeRuns g;
    g.runs.reserve(keep.size() + made.size());
    g.step_edges.reserve(keep.size() + made.size());
    was_of.clear();
    std::size_t k = 0;
    for (std::size_t a = 0; a <= made.size(); ++a) {
        for (; k < keep.size() && keep_first[k] < made_first[a]; ++k) {
            std::vector<std::size_t> &kept_on = g.step_edges.emplace_back(std::move(before.step_edges[keep[k]]));
            for (std::size_t &i : kept_on)
                i = now_of(i);
            g.runs.push_back(std::move(before.runs[keep[k]]));
            was_of.push_back(static_cast<std::ptrdiff_t>(keep[k]));
        }
        if (a < made.size()) {
            g.step_edges.push_back(std::move(made_on[a]));
            g.runs.push_back(std::move(made[a]));
            was_of.push_back(-1);
        }
    }
    g.first_edge = std::move(index);
    return g;
}

std::vector<Issue> GradeKeeper::issues(const Layout &l) {
    // Read before the inputs are taken anew: the turnouts decide the pieces
    // whose heights the blends read.
    const bool turnouts_stand = run_inputs_ && run_inputs_->turnouts == l.turnouts;
    std::unique_ptr<GradeRuns> runs_before;
    std::vector<RunRadii> radii_before;
    std::vector<std::ptrdiff_t> was_of; // per run, the run of before it is whole (none: -1), when known
    if (!runs_ || !run_inputs_ || !run_inputs_->same_as(l)) {
        runs_before = std::move(runs_);
        radii_before = std::move(radii_);
        // After a delete or its undo the edge index shifts, and only the
        // runs around the edit are made anew.
        std::optional<IdMap> shifted;
        std::optional<GradeRuns> around;
        if (runs_before && run_inputs_)
            if (const std::optional<Stretch> st = edit_stretch(run_inputs_->edges, l)) {
                shifted = shifted_edge_index(runs_before->first_edge, run_inputs_->edges, l, *st);
                if (shifted)
                    around = runs_around(*runs_before, *run_inputs_, l, *st, *shifted, was_of);
            }
        if (!around)
            was_of.clear();
        runs_ = std::make_unique<GradeRuns>(around    ? std::move(*around)
                                            : shifted ? grade_runs(l, std::move(*shifted))
                                                      : grade_runs(l));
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
                if (was_of.size() == runs_->runs.size())
                    for (std::size_t r = 0; r < runs_->runs.size(); ++r) {
                        // The runs kept whole, as they were taken over.
                        const std::ptrdiff_t was = was_of[r];
                        if (was < 0 || was >= n_before || !radii_before[static_cast<std::size_t>(was)].made)
                            continue;
                        radii_[r] = std::move(radii_before[static_cast<std::size_t>(was)]);
                        radii_before[static_cast<std::size_t>(was)].made = false;
                    }
                for (std::size_t r = 0; was_of.size() != runs_->runs.size() && r < runs_->runs.size(); ++r) {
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
