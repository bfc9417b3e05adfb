// mapping_propose: the editor's "Propose the rest" on the layout file and
// the Orvinta snapshot beside it. Seeds change only the copy read here;
// nothing is written.

#include <cmath>

#include <fmt/format.h>

#include "cv/base/read_file.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/orvinta/propose.hpp"
#include "cv/orvinta/snapshot.hpp"
#include "json_util.hpp"
#include "tools.hpp"

namespace cv::mcp {

namespace {

using json::Value;

// Falls back to the uuid itself, so a reference that the registry does not list still shows up in
// the answer.
std::string name_of(const ov::NameMap &names, const std::string &uuid) {
    auto it = names.find(uuid);
    return it == names.end() ? uuid : it->second;
}

// Whole mm, halves to the even neighbour; never "-0".
std::string mm_text(double v) {
    if (!std::isfinite(v))
        return "0";
    // With the default rounding mode 2.5 gives 2 and 3.5 gives 4. nearbyint turns -0.4 into -0.0;
    // adding 0.0 makes that +0.0, which prints without a sign.
    return fmt::format("{:.0f}", std::nearbyint(v) + 0.0);
}

std::string position(const ov::EdgeOffset &at) {
    return fmt::format("{} {}", at.edge, mm_text(at.offset_mm));
}

std::string interval(const Interval &iv) {
    // The test is false for NaN as well, so a negative or undefined start prints as 0. Only the
    // start is clamped: from -3.2 to 120.5 reads "0–120".
    const double from = iv.from_mm >= 0 ? iv.from_mm : 0;
    return fmt::format("{} {}\u2013{}", iv.edge, mm_text(from), mm_text(iv.to_mm));
}

// Whole mm with halves away from zero, as a JSON float; null when not finite.
Value length_value(double v) {
    // Rounds halves differently from mm_text: 2.5 becomes 3 here but 2 in a position or interval
    // text.
    return std::isfinite(v) ? Value(std::round(v)) : Value(nullptr);
}

Value texts(const std::vector<std::string> &list) {
    json::Array out;
    for (const std::string &s : list)
        out.emplace_back(s);
    return Value(std::move(out));
}

// Both indices come from the matcher: p->element must lie inside s.elements, as it is not tested
// here, while a port past the element's list leaves the port text empty. An element without a
// domain reference is labelled by its placement id.
std::string plan_end(const ov::Schematic &s, const ov::NameMap &names, const ov::RunEnd &end) {
    if (const ov::RunEnd::Port *p = end.port()) {
        const ov::SchematicElement &e = s.elements[p->element];
        const std::string label = e.domain_ref ? name_of(names, *e.domain_ref) : e.placement_id;
        return fmt::format("{} {}", label,
                           p->port < e.ports.size() ? e.ports[p->port] : std::string());
    }
    if (std::holds_alternative<ov::RunEnd::BufferStop>(end.v))
        return "buffer stop";
    if (std::holds_alternative<ov::RunEnd::Open>(end.v))
        return "open end";
    return "loop";
}

// t must be an index into l.turnouts, and an entry that is not the toe must have its leg set,
// since it is dereferenced here.
std::string turnout_side(const Layout &l, std::size_t t, const ov::TurnoutEntry &x) {
    return x.is_toe() ? fmt::format("{} toe", l.turnouts[t].id)
                      : fmt::format("{} leg {}", l.turnouts[t].id, *x.leg);
}

std::string track_end(const Layout &l, const ov::TrackReach &r) {
    return std::visit(
        [&l](const auto &x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            // The last branch takes whatever alternative is left, so a type added to the variant
            // would be reported as unclear, or fail to compile if it has no node.
            if constexpr (std::is_same_v<T, ov::TrackReach::Turnout>)
                return turnout_side(l, x.turnout, x.entry);
            else if constexpr (std::is_same_v<T, ov::TrackReach::BufferStop>)
                return "buffer stop " + x.node;
            else if constexpr (std::is_same_v<T, ov::TrackReach::OpenEnd>)
                return "open end " + x.node;
            else
                return "unclear at " + x.node;
        },
        r.v);
}

// A bound that is not a number takes the other interval's.
bool overlaps(const Interval &a, const Interval &b) {
    auto lo = [](double x, double y) { return std::isnan(x) ? y : x; };
    const double a0 = std::min(a.from_mm, a.to_mm), a1 = std::max(a.from_mm, a.to_mm);
    const double b0 = std::min(b.from_mm, b.to_mm), b1 = std::max(b.from_mm, b.to_mm);
    // Sorting the ends first lets an interval run either way along its edge. 0–100 and 80–200
    // share min(100, 200) - max(0, 80) = 20 mm and overlap; 0–100 and 100–200 share 0 and do not,
    // so sections that merely touch a block are not listed with it. The caller compares the edges.
    return std::min(lo(a1, b1), lo(b1, a1)) - std::max(lo(a0, b0), lo(b0, a0)) > 0;
}

} // namespace

// Works in three steps: read the layout and the snapshot, write the seeds into the layout as
// assignments, then run the proposal and turn its uuids and indices into readable names. Any
// failure returns before an answer is built, so there is no partial result.
Outcome mapping_propose(const json::Value &args) {
    const std::optional<std::string> layout_path = arg_string(args, "layout");
    if (!layout_path)
        return fail("layout is required");
    // A snapshot argument that is not a string counts as not given, and the path derived from the
    // layout's is used.
    const std::string snapshot =
        arg_string(args, "snapshot").value_or(ov::snapshot_path(*layout_path).string());

    // The read's error names the path already.
    auto text = read_file(*layout_path, kLayoutFileLimit);
    if (!text.ok())
        return text.take_error();
    auto parsed = layout_from_json(*text);
    if (!parsed.ok())
        return fail(fmt::format("{}: {}", *layout_path, parsed.error()));
    Layout layout = std::move(*parsed);

    auto snap = ov::read_snapshot(snapshot);
    if (!snap.ok())
        return fail(snap.error());
    const Value &registries = snap->registries;
    const ov::OvRegistry registry = ov::OvRegistry::from_json(registries);
    const ov::Schematic schematic = ov::Schematic::from_plan(registries);
    // Tested before the seeds, so a snapshot without a plan is reported as such and not as an
    // unknown switch.
    if (schematic.elements.empty())
        return fail(fmt::format(
            "{} holds no track plan from Orvinta (placements, element_types): connect the editor "
            "to Orvinta with a connector that forwards the plan, so the snapshot is saved with it",
            snapshot));

    // Seeds that are not an array are passed over as if not given, but one malformed or unknown
    // seed inside an array fails the whole call.
    if (const Value *seeds = args.is_object() ? args.find("seeds") : nullptr;
        seeds && seeds->is_array())
        for (const Value &seed : seeds->as_array()) {
            const Value *sw = seed.is_object() ? seed.find("switch") : nullptr;
            const Value *tu = seed.is_object() ? seed.find("turnout") : nullptr;
            if (!sw || !tu || !sw->is_string() || !tu->is_string())
                return fail("each seed needs switch and turnout");
            const ov::OvSwitch *found = nullptr;
            for (const ov::OvSwitch &s : registry.switches)
                if (s.uuid == sw->as_string() || s.name == sw->as_string()) {
                    found = &s;
                    break;
                }
            if (!found)
                return fail(fmt::format("no Orvinta switch {}", sw->as_string()));
            Turnout *t = turnout_by_id(layout, tu->as_string());
            if (!t)
                return fail(fmt::format("no turnout {}", tu->as_string()));
            // Stores the uuid even when the seed gave a name. If two seeds name the same turnout,
            // the later one replaces the earlier.
            t->ov_id = found->uuid;
        }

    // One map serves all three kinds, since name_of is given a uuid without its kind. Should a
    // uuid occur twice, the later entry stands.
    ov::NameMap names;
    for (const ov::OvSwitch &s : registry.switches)
        names[s.uuid] = s.name;
    for (const ov::OvBlock &b : registry.blocks)
        names[b.uuid] = b.name;
    for (const ov::OvSensor &s : registry.sensors)
        names[s.uuid] = s.name;

    // Must follow the seeds: they count as assigned turnouts only because they are already in
    // layout.
    std::optional<ov::ProposalRun> run = ov::propose_rest_run(registries, registry, layout);
    if (!run)
        return fail("no assigned turnout is on Orvinta's plan: assign one switch in the editor, or "
                    "pass seeds");
    // p refers into run, which therefore has to stay alive until the answer is built.
    const ov::Proposal &p = run->proposal;

    json::Array switches, sensors, new_sections, new_points, stretches, blocks;
    for (const ov::SwitchAssignment &a : p.switches)
        switches.push_back(
            obj({{"switch", Value(name_of(names, a.switch_))}, {"turnout", Value(a.turnout)}}));
    for (const ov::SectionAssignment &a : p.sensors)
        sensors.push_back(obj({{"guessed", Value(a.guessed)},
                               {"section", Value(a.section)},
                               {"sensor", Value(name_of(names, a.sensor))}}));
    // A new section without a block gets an explicit null, so each entry has the same keys.
    for (const ov::NewSection &n : p.new_sections)
        new_sections.push_back(
            obj({{"block", n.block ? Value(name_of(names, *n.block)) : Value(nullptr)},
                 {"from", Value(position(n.from))},
                 {"length_mm", length_value(n.length_mm)},
                 {"sensor", Value(name_of(names, n.sensor))},
                 {"to", Value(position(n.to))}}));
    for (const ov::NewPointSensor &n : p.new_points)
        new_points.push_back(obj({{"at", Value(position(n.at))},
                                  {"cuts_back", n.cut ? Value(n.cut->section) : Value(nullptr)},
                                  {"sensor", Value(name_of(names, n.sensor))}}));
    // Each stretch is told twice, once as drawn on the plan and once as laid in the layout, so
    // that a reader can compare the two.
    for (const ov::AgreedStretch &st : run->match.stretches) {
        json::Array edges, on_plan;
        for (const auto &[id, reversed] : st.edges)
            edges.emplace_back(id);
        for (const auto &[r, forward] : st.runs) {
            // r is an index into schematic.runs. It fits because schematic was built from the same
            // registries that the proposal was given.
            const auto &atts = schematic.runs[r].attachments;
            auto add = [&](const ov::RunAttachment &a) {
                if (a.kind != ov::AttachmentKind::Signal)
                    on_plan.emplace_back(name_of(names, a.domain_ref));
            };
            // A run followed against its drawn direction lists its attachments from last to first,
            // so on_plan reads in the direction of the stretch: A, B, C becomes C, B, A.
            if (forward)
                std::for_each(atts.begin(), atts.end(), add);
            else
                std::for_each(atts.rbegin(), atts.rend(), add);
        }
        // The start is wrapped in a RunEnd of its own so that plan_end can word both ends alike.
        stretches.push_back(obj({
            {"edges", Value(std::move(edges))},
            {"length_mm", length_value(st.length_mm)},
            {"on_plan", Value(std::move(on_plan))},
            {"orvinta",
             Value(fmt::format(
                 "{} \u2192 {}",
                 plan_end(schematic, names, ov::RunEnd{ov::RunEnd::Port{st.element, st.port}}),
                 plan_end(schematic, names, st.drawn_end)))},
            {"track", Value(fmt::format("{} \u2192 {}", turnout_side(layout, st.turnout, st.entry),
                                        track_end(layout, st.track_end)))},
        }));
    }
    for (const ov::PlacedBlock &b : run->blocks.placed) {
        json::Array intervals, sections;
        for (const Interval &iv : b.intervals)
            intervals.emplace_back(interval(iv));
        for (const Section &s : layout.sections) {
            // The flag gathers hits over all pairs of intervals, so a section is listed once
            // however many of them meet the block.
            bool shares = false;
            for (const Interval &si : s.intervals)
                for (const Interval &bi : b.intervals)
                    shares = shares || (si.edge == bi.edge && overlaps(si, bi));
            if (shares)
                sections.emplace_back(s.id);
        }
        // Stays null when the registry lacks the block or gives it no finite length. Unlike
        // length_mm beside it, the registry's figure is passed on unrounded.
        Value orvinta_length(nullptr);
        for (const ov::OvBlock &ob : registry.blocks)
            if (ob.uuid == b.block) {
                if (ob.length_mm && std::isfinite(*ob.length_mm))
                    orvinta_length = Value(*ob.length_mm);
                break;
            }
        blocks.push_back(obj({{"block", Value(name_of(names, b.block))},
                              {"intervals", Value(std::move(intervals))},
                              {"length_mm", length_value(b.length_mm)},
                              {"orvinta_length_mm", std::move(orvinta_length)},
                              {"sections", Value(std::move(sections))}}));
    }
    // Every key is present in each successful answer, with an empty array where there is nothing
    // to report. The seeds here are the proposal's own list, not an echo of the argument.
    return obj({
        {"block_notes", texts(run->blocks.split)},
        {"block_problems", texts(run->blocks.over_length)},
        {"blocks", Value(std::move(blocks))},
        {"blocks_not_placed", texts(run->blocks.undrawn)},
        {"new_points", Value(std::move(new_points))},
        {"new_sections", Value(std::move(new_sections))},
        {"not_reached", texts(p.unreached)},
        {"notes", texts(p.notes)},
        {"problems", texts(p.problems)},
        {"seeds", texts(p.seeds)},
        {"sensors", Value(std::move(sensors))},
        {"sensors_not_placed", texts(p.undrawn_sensors)},
        {"stretches", Value(std::move(stretches))},
        {"switches", Value(std::move(switches))},
    });
}

} // namespace cv::mcp
