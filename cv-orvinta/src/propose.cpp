/*
 * Works out which registry switches and sensors belong where on the layout, and writes the ticked
 * suggestions into it. Proposing starts from turnouts that already carry a link, matches the plan
 * outwards from them, places blocks and then sensors, and finally sorts the results against the
 * links the layout already has: a free place becomes a suggestion, a clash becomes a problem text,
 * an agreeing link is passed over. Proposing leaves the layout untouched. Applying may run on a
 * layout that has changed since, so it looks up turnouts, sections and edges again by id before it
 * touches them.
 */
#include "cv/orvinta/propose.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "cv/layout/sections.hpp"
#include "cv/orvinta/assignment_edits.hpp"

namespace cv::ov {

namespace {

// Switches, blocks and sensors share one map. Should a uuid occur twice, the later entry wins,
// with sensors read last.
NameMap name_map(const OvRegistry &r) {
    NameMap names;
    for (const OvSwitch &s : r.switches)
        names[s.uuid] = s.name;
    for (const OvBlock &b : r.blocks)
        names[b.uuid] = b.name;
    for (const OvSensor &s : r.sensors)
        names[s.uuid] = s.name;
    return names;
}

// A uuid without an entry stands for itself, so a message still says which item is meant.
std::string name_of(const NameMap &names, const std::string &uuid) {
    auto it = names.find(uuid);
    return it == names.end() ? uuid : it->second;
}

template <class T> void append(std::vector<T> &to, const std::vector<T> &from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

// Gives nullopt when the plan has no elements or when none of them refers to a turnout already
// linked in the layout, since matching then has nowhere to start. A run whose proposal is empty
// means something else: matching ran and found nothing to suggest.
std::optional<ProposalRun> propose_rest_run(const json::Value &registries,
                                            const OvRegistry &registry, const Layout &l) {
    const Schematic schematic = Schematic::from_plan(registries);
    if (schematic.elements.empty())
        return std::nullopt;
    std::vector<Seed> seeds;
    for (std::size_t e = 0; e < schematic.elements.size(); ++e) {
        const auto &ref = schematic.elements[e].domain_ref;
        if (!ref)
            continue;
        // The first turnout with the link is taken, so an element gives at most one seed. A
        // turnout without a link never equals the reference.
        for (std::size_t t = 0; t < l.turnouts.size(); ++t)
            if (l.turnouts[t].ov_id == *ref) {
                seeds.push_back(Seed{e, t});
                break;
            }
    }
    if (seeds.empty())
        return std::nullopt;
    const NameMap names = name_map(registry);
    ProposalRun run;
    run.match = match_plan(schematic, l, seeds, names);
    // The order matters: blocks are placed from the match, and sensors need both the match and the
    // placed blocks.
    run.blocks = place_blocks(schematic, l, run.match, registry.blocks);
    const SensorPlan sp =
        place_sensors(schematic, l, run.match, registry.sensors, registry.blocks, run.blocks);

    Proposal &p = run.proposal;
    p.problems = schematic.problems;
    append(p.problems, run.match.problems);
    append(p.problems, sp.problems);
    p.notes = run.match.notes;
    append(p.notes, sp.notes);
    p.unreached = run.match.loose_runs;
    p.undrawn_sensors = sp.undrawn;
    for (const Seed &s : seeds)
        p.seeds.push_back(l.turnouts[s.turnout].id);

    // The pairs can include turnouts that are linked already. One linked to the same switch needs
    // nothing and is passed over, one linked to another switch is reported, and only one without a
    // link becomes a suggestion.
    for (const auto &[e, t] : run.match.switch_pairs) {
        const auto &ref = schematic.elements[e].domain_ref;
        const Turnout &tu = l.turnouts[t];
        if (!ref)
            continue;
        if (!tu.ov_id)
            p.switches.push_back(SwitchAssignment{*ref, tu.id});
        else if (*tu.ov_id != *ref)
            p.problems.push_back(fmt::format("{} is {} here, but on {} already",
                                             name_of(names, *ref), tu.id,
                                             name_of(names, *tu.ov_id)));
    }
    for (const SectionAssignment &a : sp.assignments) {
        const Section *sec = section_by_id(l, a.section);
        if (!sec)
            continue;
        // A free section is not enough, because the sensor may already sit on another section or
        // point sensor. Suggesting it then would give one sensor two places, so this becomes a
        // problem that names the present place.
        if (!sec->ov_id) {
            if (auto on = ov_sensor_target(l, a.sensor))
                p.problems.push_back(fmt::format("{} goes on {} here, but is on {} already",
                                                 name_of(names, a.sensor), sec->id, *on));
            else
                p.sensors.push_back(a);
        } else if (*sec->ov_id != a.sensor) {
            p.problems.push_back(fmt::format("{} goes on {} here, which has {} already",
                                             name_of(names, a.sensor), sec->id,
                                             name_of(names, *sec->ov_id)));
        }
    }
    // A new section has no link of its own to compare with, so the only question is whether its
    // sensor is already in use somewhere in the layout.
    for (const NewSection &s : sp.new_sections) {
        if (auto on = ov_sensor_target(l, s.sensor))
            p.problems.push_back(
                fmt::format("{} would get a new section here, but is on {} already",
                            name_of(names, s.sensor), *on));
        else
            p.new_sections.push_back(s);
    }
    for (const NewPointSensor &s : sp.new_points) {
        if (auto on = ov_sensor_target(l, s.sensor))
            p.problems.push_back(
                fmt::format("{} would get a point sensor here, but is on {} already",
                            name_of(names, s.sensor), *on));
        else
            p.new_points.push_back(s);
    }
    return run;
}

// For callers that need only the suggestions: the match and the placed blocks are dropped with the
// run.
std::optional<Proposal> propose_rest(const json::Value &registries, const OvRegistry &registry,
                                     const Layout &l) {
    std::optional<ProposalRun> run = propose_rest_run(registries, registry, l);
    if (!run)
        return std::nullopt;
    return std::move(run->proposal);
}

namespace {

// Near means on the same edge and strictly less than 1 mm away. With a gap at 100 mm, 100.6 is
// near and 101 is not.
bool gap_near(const Layout &l, std::string_view edge, double offset_mm) {
    return std::any_of(l.gaps.begin(), l.gaps.end(), [&](const Gap &g) {
        return g.edge == edge && std::abs(g.offset_mm - offset_mm) < 1;
    });
}

void gap_unless_near(Layout &l, const EdgeOffset &at) {
    if (!gap_near(l, at.edge, at.offset_mm))
        add_gap(l, at.edge, at.offset_mm, Rail::both);
}

// Items past the end of the ticks count as not ticked, and surplus ticks are ignored. With five
// items and three ticks only the first three are looked at, which keeps both index accesses in
// range.
std::size_t ticked_count(std::size_t items, const std::vector<bool> &ticks) {
    return std::min(items, ticks.size());
}

} // namespace

// Each ticked item is tried on its own. A failure adds a text to the returned list and the loop
// goes on, and changes made before it stay in the layout. An empty list therefore means that no
// error was reported, not that something was changed.
std::vector<std::string> apply_proposal(Layout &l, const OvRegistry &registry,
                                        const Proposal &proposal, const ProposalTicks &ticks) {
    std::vector<std::string> errors;
    const NameMap names = name_map(registry);
    auto gone = [&](const std::string &uuid, std::string_view id) {
        errors.push_back(
            fmt::format("{}: {} is no longer in the layout", name_of(names, uuid), id));
    };
    auto keep = [&errors](Status s) {
        if (!s.ok())
            errors.push_back(s.error());
    };

    for (std::size_t i = 0; i < ticked_count(proposal.switches.size(), ticks.switches); ++i) {
        if (!ticks.switches[i])
            continue;
        const SwitchAssignment &a = proposal.switches[i];
        // A switch that the registry does not know is skipped without a message, while a turnout
        // missing from the layout is reported.
        const OvSwitch *s = registry.switch_(a.switch_);
        if (!s)
            continue;
        if (!turnout_by_id(l, a.turnout)) {
            gone(a.switch_, a.turnout);
            continue;
        }
        keep(assign_ov_switch(l, a.turnout, *s));
    }
    for (std::size_t i = 0; i < ticked_count(proposal.sensors.size(), ticks.sensors); ++i) {
        if (!ticks.sensors[i])
            continue;
        const SectionAssignment &a = proposal.sensors[i];
        const OvSensor *s = registry.sensor(a.sensor);
        if (!s)
            continue;
        if (!section_by_id(l, a.section)) {
            gone(a.sensor, a.section);
            continue;
        }
        keep(assign_ov_sensor(l, a.section, *s));
    }

    // Holds pointers into the proposal, which stays unchanged during the call. Collecting first
    // lets all gaps be made before any section is looked up.
    std::vector<const NewSection *> sections;
    for (std::size_t i = 0; i < ticked_count(proposal.new_sections.size(), ticks.new_sections);
         ++i) {
        if (!ticks.new_sections[i])
            continue;
        const NewSection &n = proposal.new_sections[i];
        // Stops at the first edge that is missing, so an item gives one message even when several
        // of its edges are gone.
        const std::string *missing = nullptr;
        for (const EdgeOffset *at : {&n.from, &n.to, &n.at})
            if (!missing && !edge_by_id(l, at->edge))
                missing = &at->edge;
        if (missing) {
            gone(n.sensor, *missing);
            continue;
        }
        sections.push_back(&n);
    }
    if (!sections.empty()) {
        // Gaps go in for all new sections before the refresh, and sections are looked up only
        // after it. Looking one up between cuts would work on pieces that a later gap still
        // divides.
        for (const NewSection *n : sections) {
            gap_unless_near(l, n->from);
            gap_unless_near(l, n->to);
        }
        refresh_piece_sections(l);
        for (const NewSection *n : sections) {
            const std::string id = section_at_or_new(l, n->at.edge, n->at.offset_mm);
            if (const OvSensor *s = registry.sensor(n->sensor))
                keep(assign_ov_sensor(l, id, *s));
        }
    }

    for (std::size_t i = 0; i < ticked_count(proposal.new_points.size(), ticks.new_points); ++i) {
        if (!ticks.new_points[i])
            continue;
        const NewPointSensor &n = proposal.new_points[i];
        if (!edge_by_id(l, n.at.edge)) {
            gone(n.sensor, n.at.edge);
            continue;
        }
        // The cut takes a piece out of an existing section. If that section or the edge of the cut
        // is gone, the cut is left out but the point sensor is still added.
        if (n.cut)
            if (auto sec = std::find_if(l.sections.begin(), l.sections.end(),
                                        [&](const Section &x) { return x.id == n.cut->section; });
                sec != l.sections.end())
                if (edge_by_id(l, n.cut->at.edge)) {
                    std::vector<Interval> kept;
                    for (const Interval &iv : sec->intervals) {
                        // Holds what remains of this interval, and each piece on the same edge is
                        // taken out of every remaining range. An interval of 0 to 500 with a piece
                        // of 200 to 300 leaves 0 to 200 and 300 to 500. A piece beyond the end
                        // leaves the range whole.
                        std::vector<Range> left{{iv.from_mm, iv.to_mm}};
                        for (const Interval &piece : n.cut->piece) {
                            if (piece.edge != iv.edge)
                                continue;
                            std::vector<Range> next;
                            for (const auto &[from, to] : left) {
                                // The tolerance drops empty or vanishingly short remainders. A
                                // piece of 0 to 300 in a range of 0 to 500 has nothing before it,
                                // so only 300 to 500 is kept.
                                if (std::min(to, piece.from_mm) - from > 1e-6)
                                    next.emplace_back(from, std::min(to, piece.from_mm));
                                if (to - std::max(from, piece.to_mm) > 1e-6)
                                    next.emplace_back(std::max(from, piece.to_mm), to);
                            }
                            left = std::move(next);
                        }
                        for (const auto &[from, to] : left)
                            kept.push_back(Interval{iv.edge, from, to});
                    }
                    // Stored only after the loop, which reads the old intervals. The iterator into
                    // the sections is not used again once the gap and the point sensor change the
                    // layout.
                    sec->intervals = std::move(kept);
                    gap_unless_near(l, n.cut->at);
                }
        const std::string id = add_point_sensor(l, n.at.edge, n.at.offset_mm);
        if (const OvSensor *s = registry.sensor(n.sensor))
            keep(assign_ov_sensor(l, id, *s));
    }
    // Comes last so that it sees the links, gaps and sections made above. It also runs when
    // nothing was ticked or some items failed.
    derive_blocks(l, registry);
    return errors;
}

} // namespace cv::ov
