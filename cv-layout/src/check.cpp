#include "cv/layout/check.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "cv/base/text.hpp"
#include "cv/layout/decoder_addresses.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/long_ids.hpp"

namespace cv::check {

namespace {

struct SvHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
// Keys view into the layout, which outlives one run of the check.
using SvSet = std::unordered_set<std::string_view, SvHash, std::equal_to<>>;
template <class V> using SvMap = std::unordered_map<std::string_view, V, SvHash, std::equal_to<>>;

// Absent interface sorts before every present one, then by text, then address.
using AddressKey = std::tuple<bool, std::string_view, std::uint16_t>;

AddressKey address_key(const std::optional<std::string> &interface, std::uint16_t address) {
    return {interface.has_value(), interface ? std::string_view(*interface) : std::string_view(),
            address};
}

struct Span {
    double lo;
    double hi;
    std::string_view section;
};

void default_position_issue(std::vector<Issue> &out, const std::string &object,
                            const auto &positions, const std::string &default_position) {
    bool found = std::any_of(positions.begin(), positions.end(),
                             [&](const auto &p) { return p.name == default_position; });
    if (!found)
        push_issue(out, Severity::contradiction, object,
                   fmt::format("default position {} does not exist", default_position));
}

// Nodes and edges by id. Of two nodes with one id the first stands for
// both, so both see the same degree; of two edges the last is found.
// A part that reads no node leaves the nodes out.
struct Ids {
    IdMap nodes;
    std::vector<std::size_t> canon; // per node, the node standing for it
    IdMap edges;

    explicit Ids(const Layout &l, bool with_nodes = true) {
        if (with_nodes) {
            canon.resize(l.nodes.size());
            nodes.reserve(l.nodes.size());
            for (std::size_t i = 0; i < l.nodes.size(); ++i)
                canon[i] = nodes.emplace(l.nodes[i].id, i);
        }
        edges.reserve(l.edges.size());
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            edges.insert_or_assign(l.edges[i].id, i);
    }
    const Edge *edge(const Layout &l, std::string_view id) const {
        auto pos = edges.find(id);
        return pos ? &l.edges[*pos] : nullptr;
    }
};

using Findings = PartFindings;

// Per node, the edge ends at it; per edge, the positions of its nodes (the
// node count for a missing one).
struct EdgeEnds {
    std::vector<std::size_t> degree;
    std::vector<std::array<std::size_t, 2>> nodes;
    std::vector<std::size_t> last_edge; // per node, the last edge ending there
};

// 1. Edge ends. Ends at missing nodes are counted too, but no node record
// sees them, so their count is not kept.
EdgeEnds edge_ends(const Layout &l, const Ids &ids, Findings &f) {
    EdgeEnds ends{std::vector<std::size_t>(l.nodes.size(), 0),
                  std::vector<std::array<std::size_t, 2>>(l.edges.size()),
                  std::vector<std::size_t>(l.nodes.size(), 0)};
    // The table slots of the ends a few edges ahead are loaded first, so
    // that their misses overlap.
    constexpr std::size_t kAhead = 8;
    for (std::size_t ei = 0; ei < l.edges.size(); ++ei) {
        if (ei + kAhead < l.edges.size()) {
            ids.nodes.prefetch(l.edges[ei + kAhead].a);
            ids.nodes.prefetch(l.edges[ei + kAhead].b);
        }
        const Edge &e = l.edges[ei];
        for (int k = 0; k < 2; ++k) {
            const std::string &n = k == 0 ? e.a : e.b;
            auto pos = ids.nodes.find(n);
            if (!pos) {
                push_issue(f.main, Severity::contradiction, e.id,
                           fmt::format("references missing node {}", n));
                ends.nodes[ei][k] = l.nodes.size();
                continue;
            }
            ++ends.degree[*pos];
            ends.last_edge[*pos] = ei;
            ends.nodes[ei][k] = *pos;
        }
    }
    return ends;
}

enum : std::uint8_t { kTurnout = 1, kTrackEnd = 2, kTable = 4 };

// Per node, what stands there: a turnout, a track end, a table's track.
std::vector<std::uint8_t> node_roles(const Layout &l, const Ids &ids, const EdgeEnds &ends) {
    std::vector<std::uint8_t> flags(l.nodes.size(), 0);
    auto mark = [&](std::string_view id, std::uint8_t f) {
        if (auto pos = ids.nodes.find(id))
            flags[*pos] |= f;
    };
    for (const Turnout &t : l.turnouts)
        mark(t.node, kTurnout);
    for (const TrackEnd &te : l.track_ends)
        mark(te.node, kTrackEnd);
    for (const Table &t : l.tables)
        for (const TablePosition &p : t.positions)
            if (auto pos = ids.edges.find(p.edge))
                for (std::size_t n : ends.nodes[*pos])
                    if (n < l.nodes.size())
                        flags[n] |= kTable;
    return flags;
}

// The finding of one node, of `d` edge ends, standing for `role`; `last`
// the last edge ending there. Null where there is none; `keyed` tells its
// list.
std::unique_ptr<Issue> node_issue(const Node &n, std::size_t d, std::uint8_t role, const Edge *last,
                                  bool &keyed) {
    keyed = true;
    if (d == 0)
        return std::make_unique<Issue>(Issue::make(Severity::warning, n.id, "node without edges")
                                           .with_check(kGraphCheck)
                                           .with_key("issue-node-alone", {}));
    if (d == 1) {
        if (role & (kTrackEnd | kTable))
            return nullptr;
        // The row names the piece that ends there, as the user knows it;
        // the node's id is only the place.
        keyed = false;
        const std::string_view piece = piece_id_of(last->id);
        const std::string_view part = trim_ascii(last->source.part_no);
        return std::make_unique<Issue>(
            Issue::make(Severity::contradiction, n.id, "open end is not listed as a track end")
                .with_check(kGraphCheck)
                .with_key("issue-end-unlisted",
                          {{"piece", IssueText{part.empty() ? std::string(piece) : fmt::format("{} ({})", piece, part)}}}));
    }
    if (d >= 3 && !(role & (kTurnout | kTable)))
        return std::make_unique<Issue>(
            Issue::make(Severity::contradiction, n.id, fmt::format("node of degree {} is not a turnout", d))
                .with_check(kGraphCheck)
                .with_key("issue-degree", {{"n", IssueNum{static_cast<double>(d), 0}}}));
    return nullptr;
}

// 2. Nodes.
void check_nodes(const Layout &l, const Ids &ids, const EdgeEnds &ends, Findings &f) {
    const std::vector<std::uint8_t> flags = node_roles(l, ids, ends);
    for (std::size_t i = 0; i < l.nodes.size(); ++i) {
        const std::size_t d = ends.degree[ids.canon[i]];
        // The last edge is read only at degree 1, where there is one.
        const Edge *last = d == 1 ? &l.edges[ends.last_edge[ids.canon[i]]] : nullptr;
        bool keyed = false;
        if (std::unique_ptr<Issue> issue = node_issue(l.nodes[i], d, flags[ids.canon[i]], last, keyed))
            (keyed ? f.keyed : f.main).push_back(std::move(*issue));
    }
}

// 3. Open track ends.
void check_track_ends(const Layout &l, Findings &f) {
    for (const TrackEnd &te : l.track_ends)
        if (!te.buffer)
            push_issue(f.main, Severity::hint, te.node, "open track end (not a buffer stop)");
}

// 4. Turnouts. Turnouts per node make the toe test linear.
void check_turnouts(const Layout &l, Findings &f) {
    const bool addresses_wanted = wired(l);
    // The first turnout id per node, and whether another id stands there too.
    SvMap<std::pair<std::string_view, bool>> turnout_ids_at;
    for (const Turnout &t : l.turnouts) {
        auto [it, fresh] = turnout_ids_at.try_emplace(t.node, t.id, false);
        if (!fresh && it->second.first != t.id)
            it->second.second = true;
    }
    for (const Turnout &t : l.turnouts) {
        if (!t.toe) {
            const auto &here = turnout_ids_at[t.node];
            bool shared = here.second;
            if (!shared)
                f.keyed.push_back(Issue::make(Severity::warning, t.id, "toe is not connected")
                                      .with_check(kGraphCheck)
                                      .with_key("issue-toe-open", {}));
        }
        if (!t.ports.empty()) {
            for (const TurnoutPosition &p : t.positions)
                if (p.ports.size() != t.ports.size())
                    push_issue(
                        f.main, Severity::contradiction, t.id,
                        fmt::format("position {} does not give a colour for every port", p.name));
            // Colours seen at earlier positions: a turnout from a file may
            // list any number of positions.
            std::unordered_set<std::string> seen;
            for (const TurnoutPosition &p : t.positions) {
                std::string colours(p.ports.size(), '\0');
                for (std::size_t k = 0; k < p.ports.size(); ++k)
                    colours[k] = static_cast<char>(p.ports[k]);
                if (!seen.insert(std::move(colours)).second)
                    push_issue(
                        f.main, Severity::contradiction, t.id,
                        fmt::format("position {} has the same port colours as another position",
                                    p.name));
            }
        } else if (addresses_wanted) {
            f.main.push_back(
                Issue::make(Severity::warning, t.id,
                            fmt::format("{} has no decoder address: set one in the inspector or run Propose blocks",
                                        t.id))
                    .with_check(kGraphCheck)
                    .with_key("issue-no-address", {{"id", IssueText{t.id}}}));
        }
        default_position_issue(f.main, t.id, t.positions, t.default_position);
    }
}

// 5. Tables.
void check_tables(const Layout &l, const Ids &ids, Findings &f) {
    for (const Table &t : l.tables) {
        for (const TablePosition &p : t.positions)
            if (!ids.edge(l, p.edge))
                push_issue(f.main, Severity::contradiction, t.id,
                           fmt::format("position {} refers to missing edge {}", p.name, p.edge));
        default_position_issue(f.main, t.id, t.positions, t.default_position);
    }
}

// What the sections and point sensors leave for the later steps.
struct Sensing {
    IdMap section_ids, sensor_ids; // the places held are not read
    std::map<AddressKey, std::vector<std::string_view>> addresses;
    // Spans on existing edges by edge position; others by the interval's edge text.
    std::vector<std::vector<Span>> spans_on_edge;
    SvMap<std::vector<Span>> spans_elsewhere;
};

// A section's own findings, in the order of its intervals; `edge_of` gives
// the edge of an id (of two, the last), or null. A value that is not
// finite is never within range.
template <class EdgeOf> void section_issues(const Section &sec, const EdgeOf &edge_of, std::vector<Issue> &out) {
    if (!sec.address)
        push_issue(out, Severity::contradiction, sec.id, "section without address");
    if (sec.intervals.empty())
        push_issue(out, Severity::contradiction, sec.id, "section without track intervals");
    for (const Interval &iv : sec.intervals) {
        // fmin/fmax: a value that is not a number loses against the other.
        double lo = std::fmin(iv.from_mm, iv.to_mm), hi = std::fmax(iv.from_mm, iv.to_mm);
        const Edge *e = edge_of(iv.edge);
        if (!e) {
            push_issue(out, Severity::contradiction, sec.id, fmt::format("interval on missing edge {}", iv.edge));
            continue;
        }
        double len = e->length_mm;
        bool finite = std::isfinite(iv.from_mm) && std::isfinite(iv.to_mm) && std::isfinite(len);
        if (!finite) {
            lo = std::min(iv.from_mm, iv.to_mm);
            hi = std::max(iv.from_mm, iv.to_mm);
            if (std::isnan(iv.from_mm) || std::isnan(iv.to_mm))
                lo = iv.from_mm, hi = iv.to_mm;
        }
        if (!finite || lo < -0.01 || hi > len + 0.01)
            push_issue(out, Severity::contradiction, sec.id,
                       fmt::format("interval {:.1f}..{:.1f} outside edge {} (length {:.1f})", lo, hi, e->id, len));
    }
}

// A point sensor's own findings.
template <class EdgeOf> void sensor_issues(const PointSensor &p, const EdgeOf &edge_of, std::vector<Issue> &out) {
    if (!p.address)
        push_issue(out, Severity::contradiction, p.id, "point sensor without address");
    const Edge *e = edge_of(p.edge);
    if (!e) {
        push_issue(out, Severity::contradiction, p.id, fmt::format("on missing edge {}", p.edge));
        return;
    }
    bool finite = std::isfinite(p.offset_mm) && std::isfinite(e->length_mm);
    if (!finite || p.offset_mm < 0 || p.offset_mm > e->length_mm)
        push_issue(out, Severity::contradiction, p.id, fmt::format("offset {:.1f} outside edge {}", p.offset_mm, e->id));
}

// The span an interval covers on its edge.
Span span_of(const Interval &iv, std::string_view section) {
    // fmin/fmax: a value that is not a number loses against the other.
    return {std::fmin(iv.from_mm, iv.to_mm), std::fmax(iv.from_mm, iv.to_mm), section};
}

// 6. Sections.
void check_sections(const Layout &l, const Ids &ids, Sensing &s, Findings &f) {
    s.spans_on_edge.resize(l.edges.size());
    s.section_ids.reserve(l.sections.size());
    s.sensor_ids.reserve(l.sections.size() + l.point_sensors.size());
    for (const Section &sec : l.sections) {
        s.section_ids.emplace(sec.id, 0);
        s.sensor_ids.emplace(sec.id, 0);
    }
    const auto edge_of = [&](std::string_view id) { return ids.edge(l, id); };
    for (const Section &sec : l.sections) {
        if (sec.address)
            s.addresses[address_key(sec.interface, *sec.address)].push_back(sec.id);
        for (const Interval &iv : sec.intervals) {
            if (auto ei = ids.edges.find(iv.edge))
                s.spans_on_edge[*ei].push_back(span_of(iv, sec.id));
            else
                s.spans_elsewhere[iv.edge].push_back(span_of(iv, sec.id));
        }
        section_issues(sec, edge_of, f.main);
    }
}

// 7. Point sensors.
void check_point_sensors(const Layout &l, const Ids &ids, Sensing &s, Findings &f) {
    for (const PointSensor &p : l.point_sensors)
        s.sensor_ids.emplace(p.id, 0);
    const auto edge_of = [&](std::string_view id) { return ids.edge(l, id); };
    for (const PointSensor &p : l.point_sensors) {
        if (p.address)
            s.addresses[address_key(p.interface, *p.address)].push_back(p.id);
        sensor_issues(p, edge_of, f.main);
    }
}

// 8. Shared feedback addresses, in key order.
void check_shared_addresses(const Sensing &s, Findings &f) {
    for (const auto &[key, ids] : s.addresses) {
        if (ids.size() < 2)
            continue;
        push_issue(
            f.main, Severity::contradiction, std::string(ids.front()),
            fmt::format("feedback address {} used by {}", std::get<2>(key), fmt::join(ids, ", ")));
    }
}

// Decoder addresses that switch more than one object. The turnouts of one
// piece (a double slip's records) share theirs as one object; objects on
// two named interfaces do not meet. Objects of one kind may be wired
// together on purpose (a crossover's two turnouts), so that is a warning;
// a signal switched with a turnout never is.
void check_decoder_addresses(const Layout &l, Findings &f) {
    const std::vector<DecoderUse> uses = decoder_uses(l);
    if (uses.size() < 2)
        return;
    const std::vector<std::vector<std::string>> pieces = piece_turnouts_each(l);
    SvMap<std::string_view> piece_of;
    for (std::size_t i = 0; i < l.turnouts.size() && i < pieces.size(); ++i)
        if (!pieces[i].empty())
            piece_of.try_emplace(l.turnouts[i].id, pieces[i].front());
    auto identity = [&](const DecoderUse &u) {
        std::string_view id = u.object;
        if (u.kind == DecoderObject::turnout)
            if (auto it = piece_of.find(id); it != piece_of.end())
                id = it->second;
        return std::pair{u.kind, id};
    };
    std::map<std::uint16_t, std::vector<const DecoderUse *>> by_address;
    for (const DecoderUse &u : uses)
        by_address[u.address].push_back(&u);
    for (const auto &[address, on] : by_address) {
        if (on.size() < 2)
            continue;
        // Those answering every interface meet each named interface's.
        std::vector<const DecoderUse *> any;
        std::map<std::string_view, std::vector<const DecoderUse *>> named;
        for (const DecoderUse *u : on)
            if (u->interface)
                named[*u->interface].push_back(u);
            else
                any.push_back(u);
        std::set<const DecoderUse *> shared;
        auto meet = [&](const std::vector<const DecoderUse *> &extra) {
            std::set<std::pair<DecoderObject, std::string_view>> objects;
            for (const std::vector<const DecoderUse *> *list : {&std::as_const(any), &extra})
                for (const DecoderUse *u : *list)
                    objects.insert(identity(*u));
            if (objects.size() >= 2) {
                shared.insert(any.begin(), any.end());
                shared.insert(extra.begin(), extra.end());
            }
        };
        meet({});
        for (const auto &[name, list] : named)
            meet(list);
        if (shared.empty())
            continue;
        std::vector<std::string_view> names;
        bool one_kind = true;
        for (const DecoderUse *u : on)
            if (shared.contains(u)) {
                one_kind = one_kind && u->kind == (*shared.begin())->kind;
                if (std::find(names.begin(), names.end(), u->object) == names.end())
                    names.push_back(u->object);
            }
        const std::string list = fmt::format("{}", fmt::join(names, ", "));
        f.main.push_back(Issue::make(one_kind ? Severity::warning : Severity::contradiction,
                                     std::string(names.front()),
                                     fmt::format("decoder address {} used by {}", address, list))
                             .with_check(kGraphCheck)
                             .with_key("issue-decoder-shared", {{"address", IssueNum{static_cast<double>(address), 0}},
                                                                {"objects", IssueText{list}}}));
    }
}

// Overlapping neighbours among the spans on the edge `edge_id`, as
// (section, message).
using Overlaps = std::vector<std::pair<std::string_view, std::string>>;
void overlaps_on(std::string_view edge_id, std::vector<Span> &spans, Overlaps &out) {
    if (spans.size() < 2)
        return;
    std::stable_sort(spans.begin(), spans.end(),
                     [](const Span &x, const Span &y) { return std::strong_order(x.lo, y.lo) < 0; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        const Span &p = spans[i - 1], &c = spans[i];
        if (p.hi - 0.01 > c.lo && p.section != c.section)
            out.emplace_back(p.section, fmt::format("overlaps section {} on edge {}", c.section, edge_id));
    }
}

// 9. Overlapping neighbours on one edge.
void check_overlaps(const Layout &l, Sensing &s, Findings &f) {
    Overlaps overlaps;
    for (std::size_t i = 0; i < s.spans_on_edge.size(); ++i)
        overlaps_on(l.edges[i].id, s.spans_on_edge[i], overlaps);
    for (auto &[edge_id, spans] : s.spans_elsewhere)
        overlaps_on(edge_id, spans, overlaps);
    std::sort(overlaps.begin(), overlaps.end());
    for (auto &[object, message] : overlaps)
        push_issue(f.main, Severity::contradiction, std::string(object), std::move(message));
}

// A block's findings against the ids of the sections and of the sensors
// (sections and point sensors).
void block_issues(const Block &b, const IdMap &section_ids, const IdMap &sensor_ids, std::vector<Issue> &out) {
    if (b.sections.empty())
        push_issue(out, Severity::contradiction, b.id, "block without sections");
    for (const std::string &sec : b.sections)
        if (!section_ids.contains(sec))
            push_issue(out, Severity::contradiction, b.id, fmt::format("references missing section {}", sec));
    for (const Approach *side : {&b.side_a, &b.side_b})
        for (const auto *list : {&side->enter, &side->in})
            for (const std::string &sensor : *list)
                if (!sensor_ids.contains(sensor))
                    push_issue(out, Severity::contradiction, b.id, fmt::format("references missing sensor {}", sensor));
}

// 10. Blocks.
void check_blocks(const Layout &l, const Sensing &s, Findings &f) {
    for (const Block &b : l.blocks)
        block_issues(b, s.section_ids, s.sensor_ids, f.main);
}

// 11. Ids an earlier version wrote longer than a new one may be: the plan
// keeps them, and each is named where the file holds it.
void check_long_ids(const Layout &l, Findings &f) {
    for (const LongId &id : long_ids(l))
        f.main.push_back(Issue::make(Severity::warning, std::string(id.id), long_id_text(id))
                             .with_check(kGraphCheck)
                             .with_key("issue-long-id", {{"where", IssueText{id.where}},
                                                         {"bytes", IssueNum{static_cast<double>(id.id.size()), 0}},
                                                         {"max", IssueNum{static_cast<double>(kMaxIdBytes), 0}}}));
}

// The sections' steps: those that follow the decoder addresses' go to
// `later`.
void sections_part(const Layout &l, const Ids &ids, Findings &f) {
    check_tables(l, ids, f);
    Sensing sensing;
    check_sections(l, ids, sensing, f);
    check_point_sensors(l, ids, sensing, f);
    check_shared_addresses(sensing, f);
    std::swap(f.main, f.later);
    check_overlaps(l, sensing, f);
    check_blocks(l, sensing, f);
    std::swap(f.main, f.later);
}

} // namespace

// Until a plan is wired it is a track plan alone, and a turnout without an
// address is no finding (a plan made from a template has none).
bool wired(const Layout &l) {
    const auto has_ports = [](const auto &list) {
        return std::any_of(list.begin(), list.end(), [](const auto &x) { return !x.ports.empty(); });
    };
    return !l.sections.empty() || !l.point_sensors.empty() || !l.blocks.empty() || !l.outputs.empty() ||
           has_ports(l.turnouts) || has_ports(l.signals);
}

void check_parts(const Layout &l, unsigned wanted, LayoutFindings &into) {
    const auto want = [&](FindingsPart p) { return (wanted & part_bit(p)) != 0; };
    const bool track = want(FindingsPart::track), sections = want(FindingsPart::sections);
    std::optional<Ids> ids;
    if (track || sections)
        ids.emplace(l, track);
    auto made = [&](FindingsPart p) -> PartFindings & {
        PartFindings &f = into.parts[static_cast<std::size_t>(p)];
        f = {};
        return f;
    };
    if (track) {
        PartFindings &f = made(FindingsPart::track);
        const EdgeEnds ends = edge_ends(l, *ids, f);
        check_nodes(l, *ids, ends, f);
        check_track_ends(l, f);
    }
    if (want(FindingsPart::turnouts))
        check_turnouts(l, made(FindingsPart::turnouts));
    if (sections)
        sections_part(l, *ids, made(FindingsPart::sections));
    if (want(FindingsPart::decoder))
        check_decoder_addresses(l, made(FindingsPart::decoder));
    if (want(FindingsPart::long_ids))
        check_long_ids(l, made(FindingsPart::long_ids));
}

// Main list by severity and object, of the steps in their order; keyed
// findings after it as made.
std::vector<Issue> join_parts(const LayoutFindings &found) {
    const auto of = [&](FindingsPart p) -> const PartFindings & { return found.parts[static_cast<std::size_t>(p)]; };
    const std::vector<Issue> *main[] = {&of(FindingsPart::track).main,    &of(FindingsPart::turnouts).main,
                                        &of(FindingsPart::sections).main, &of(FindingsPart::decoder).main,
                                        &of(FindingsPart::sections).later, &of(FindingsPart::long_ids).main};
    std::size_t total = 0;
    for (const PartFindings &p : found.parts)
        total += p.main.size() + p.keyed.size() + p.later.size();
    std::vector<Issue> out;
    out.reserve(total);
    for (const std::vector<Issue> *list : main)
        out.insert(out.end(), list->begin(), list->end());
    std::stable_sort(out.begin(), out.end(), [](const Issue &x, const Issue &y) {
        if (x.severity != y.severity)
            return x.severity > y.severity;
        return x.object < y.object;
    });
    for (const PartFindings &p : found.parts)
        out.insert(out.end(), p.keyed.begin(), p.keyed.end());
    return out;
}

void push_issue(std::vector<Issue> &list, Severity severity, std::string object,
                std::string message) {
    list.push_back(
        Issue::make(severity, std::move(object), std::move(message)).with_check(kGraphCheck));
}

std::vector<Issue> check_layout(const Layout &l) {
    LayoutFindings found;
    check_parts(l, kAllParts, found);
    return join_parts(found);
}

namespace {

constexpr std::size_t kMissing = static_cast<std::size_t>(-1);

// Of two edges of one id the last is found, as the check's index finds it.
const Edge *last_edge_of(const Layout &l, std::string_view id, std::size_t &pos) {
    for (std::size_t i = l.edges.size(); i-- > 0;)
        if (l.edges[i].id == id) {
            pos = i;
            return &l.edges[i];
        }
    return nullptr;
}

// Takes the ends of edge `ei` (`e`) to their nodes: their positions into
// `ends`, the edge into each node's degree and sum, the node marked as
// changed; an end at no node counted in `missing`.
void take_ends(const Edge &e, std::size_t ei, const IdMap &node_index, std::array<std::size_t, 2> &ends,
               auto &nodes, std::size_t &missing) {
    for (int k = 0; k < 2; ++k) {
        const std::optional<std::size_t> n = node_index.find(k == 0 ? e.a : e.b);
        ends[k] = n ? *n : kMissing;
        if (!n) {
            ++missing;
            continue;
        }
        ++nodes[*n].degree;
        nodes[*n].edge_sum += ei;
        nodes[*n].touched = true;
    }
}

} // namespace

TrackFindings::~TrackFindings() = default;

// The fresh run, its state kept where the plan's node ids are unique.
void TrackFindings::whole(const Layout &l, PartFindings &into) {
    made_ = false;
    node_index_ = IdMap{};
    node_index_.reserve(l.nodes.size());
    bool unique = true;
    for (std::size_t i = 0; i < l.nodes.size() && unique; ++i)
        unique = node_index_.emplace(l.nodes[i].id, i) == i;
    if (!unique) {
        LayoutFindings found;
        check_parts(l, part_bit(FindingsPart::track), found);
        into = std::move(found.parts[static_cast<std::size_t>(FindingsPart::track)]);
        for (std::vector<Issue> *list : {&into.main, &into.keyed})
            std::erase_if(*list, [&](Issue &i) { return !finish(i); });
        node_ids_.clear();
        nodes_.clear();
        edges_.clear();
        ends_.clear();
        return;
    }
    node_ids_.resize(l.nodes.size());
    for (std::size_t i = 0; i < l.nodes.size(); ++i)
        node_ids_[i] = l.nodes[i].id;
    nodes_.clear();
    nodes_.resize(l.nodes.size());
    edges_.resize(l.edges.size());
    ends_.resize(l.edges.size());
    missing_ = 0;
    for (std::size_t ei = 0; ei < l.edges.size(); ++ei) {
        const Edge &e = l.edges[ei];
        edges_[ei] = {e.id, e.a, e.b, e.source};
        take_ends(e, ei, node_index_, ends_[ei], nodes_, missing_);
    }
    made_ = true;
}

bool TrackFindings::update(const Layout &l, bool roles_same, PartFindings &into) {
    bool moved = !made_;
    if (made_) {
        // The runs shared at the front and the back of both lists.
        const auto node_span = [&](std::size_t &front, std::size_t &back) {
            const std::size_t n_old = node_ids_.size(), n_new = l.nodes.size(), least = std::min(n_old, n_new);
            front = back = 0;
            while (front < least && node_ids_[front] == l.nodes[front].id)
                ++front;
            while (back < least - front && node_ids_[n_old - 1 - back] == l.nodes[n_new - 1 - back].id)
                ++back;
        };
        const auto same_edge = [](const KeptEdge &k, const Edge &e) {
            return k.a == e.a && k.b == e.b && k.id == e.id && k.source == e.source;
        };
        std::size_t nf = 0, nb = 0, ef = 0, eb = 0;
        node_span(nf, nb);
        {
            const std::size_t n_old = edges_.size(), n_new = l.edges.size(), least = std::min(n_old, n_new);
            while (ef < least && same_edge(edges_[ef], l.edges[ef]))
                ++ef;
            while (eb < least - ef && same_edge(edges_[n_old - 1 - eb], l.edges[n_new - 1 - eb]))
                ++eb;
        }
        const std::size_t n_old = node_ids_.size(), n_new = l.nodes.size();
        const std::size_t e_old = edges_.size(), e_new = l.edges.size();
        const bool nodes_same = n_old == n_new && nf == n_old;
        const bool edges_same = e_old == e_new && ef == e_old;
        if (nodes_same && edges_same && roles_same)
            return false;
        moved = true;
        const std::size_t n_gone = n_old - nb - nf, n_come = n_new - nb - nf;
        const std::size_t e_gone = e_old - eb - ef, e_come = e_new - eb - ef;
        const auto at = [](auto &v, std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
        // The edges that went leave their nodes, which are still at their
        // old places.
        for (std::size_t ei = ef; ei < ef + e_gone; ++ei)
            for (std::size_t n : ends_[ei]) {
                if (n == kMissing) {
                    --missing_;
                    continue;
                }
                --nodes_[n].degree;
                nodes_[n].edge_sum -= ei;
                nodes_[n].touched = true;
            }
        edges_.erase(at(edges_, ef), at(edges_, ef + e_gone));
        ends_.erase(at(ends_, ef), at(ends_, ef + e_gone));
        // A node that went with an edge still at it, or one that came
        // while an edge names a missing node, changes what the kept edges
        // read; so do two nodes of one id.
        bool whole_run = n_come > 0 && missing_ > 0;
        for (std::size_t i = nf; i < nf + n_gone && !whole_run; ++i)
            whole_run = nodes_[i].degree > 0;
        if (!whole_run && (n_gone || n_come)) {
            for (std::size_t i = nf; i < nf + n_gone; ++i)
                node_index_.erase(node_ids_[i]);
            const std::ptrdiff_t by = static_cast<std::ptrdiff_t>(n_come) - static_cast<std::ptrdiff_t>(n_gone);
            node_index_.shift_from(nf + n_gone, by);
            node_ids_.erase(at(node_ids_, nf), at(node_ids_, nf + n_gone));
            nodes_.erase(at(nodes_, nf), at(nodes_, nf + n_gone));
            node_ids_.insert(at(node_ids_, nf), n_come, std::string());
            nodes_.insert(at(nodes_, nf), n_come, NodeState{});
            for (std::size_t i = nf; i < nf + n_come && !whole_run; ++i) {
                node_ids_[i] = l.nodes[i].id;
                whole_run = node_index_.emplace(l.nodes[i].id, i) != i;
            }
            if (by != 0)
                for (std::array<std::size_t, 2> &e : ends_)
                    for (std::size_t &n : e)
                        if (n != kMissing && n >= nf + n_gone)
                            n = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(n) + by);
        }
        if (whole_run) {
            whole(l, into);
            if (!made_)
                return true;
        } else {
            edges_.insert(at(edges_, ef), e_come, KeptEdge{});
            ends_.insert(at(ends_, ef), e_come, std::array<std::size_t, 2>{});
            for (std::size_t ei = ef; ei < ef + e_come; ++ei) {
                const Edge &e = l.edges[ei];
                edges_[ei] = {e.id, e.a, e.b, e.source};
                take_ends(e, ei, node_index_, ends_[ei], nodes_, missing_);
            }
            // The edges behind moved with the list (by the same count
            // each end, so an untouched node's finding stands).
            if (e_come != e_gone)
                for (std::size_t ei = ef + e_come; ei < e_new; ++ei)
                    for (std::size_t n : ends_[ei])
                        if (n != kMissing)
                            nodes_[n].edge_sum += e_come - e_gone;
        }
    } else {
        whole(l, into);
        if (!made_)
            return true;
    }
    // What stands on each node, read anew: a few records.
    std::vector<std::uint8_t> roles(nodes_.size(), 0);
    const auto mark = [&](std::string_view id, std::uint8_t f) {
        if (auto pos = node_index_.find(id))
            roles[*pos] |= f;
    };
    for (const Turnout &t : l.turnouts)
        mark(t.node, kTurnout);
    for (const TrackEnd &te : l.track_ends)
        mark(te.node, kTrackEnd);
    for (const Table &t : l.tables)
        for (const TablePosition &p : t.positions) {
            std::size_t pos = 0;
            if (last_edge_of(l, p.edge, pos))
                for (std::size_t n : ends_[pos])
                    if (n != kMissing)
                        roles[n] |= kTable;
        }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        NodeState &n = nodes_[i];
        if (n.role != roles[i]) {
            n.role = roles[i];
            n.touched = true;
        }
        if (!n.touched)
            continue;
        n.touched = false;
        n.issue = node_issue(l.nodes[i], n.degree, n.role, n.degree == 1 ? &l.edges[n.edge_sum] : nullptr, n.keyed);
        if (n.issue && !finish(*n.issue))
            n.issue.reset();
    }
    emit(l, into);
    return moved;
}

// In the order of the fresh run: the edges' ends at missing nodes, the
// open ends, the open track ends; the keyed findings apart.
void TrackFindings::emit(const Layout &l, PartFindings &into) const {
    into = {};
    if (missing_ > 0)
        for (std::size_t ei = 0; ei < edges_.size(); ++ei)
            for (int k = 0; k < 2; ++k)
                if (ends_[ei][k] == kMissing) {
                    Issue i = Issue::make(Severity::contradiction, edges_[ei].id,
                                          fmt::format("references missing node {}", k == 0 ? edges_[ei].a : edges_[ei].b))
                                  .with_check(kGraphCheck);
                    if (finish(i))
                        into.main.push_back(std::move(i));
                }
    for (const NodeState &n : nodes_)
        if (n.issue)
            (n.keyed ? into.keyed : into.main).push_back(*n.issue);
    for (const TrackEnd &te : l.track_ends)
        if (!te.buffer) {
            Issue i = Issue::make(Severity::hint, te.node, "open track end (not a buffer stop)").with_check(kGraphCheck);
            if (finish(i))
                into.main.push_back(std::move(i));
        }
}

namespace {

// The edge of an id (of two, the last, as the check's index finds it) for
// the few a kept part looks up: the list read from the back; past a few
// lookups, one index of every edge.
class EdgeFinder {
  public:
    explicit EdgeFinder(const Layout &l) : l_(l) {}
    const Edge *operator()(std::string_view id) const {
        if (!index_ && ++asked_ > kScans) {
            index_.emplace();
            index_->reserve(l_.edges.size());
            for (std::size_t i = 0; i < l_.edges.size(); ++i)
                index_->insert_or_assign(l_.edges[i].id, i);
        }
        if (index_) {
            const std::optional<std::size_t> pos = index_->find(id);
            return pos ? &l_.edges[*pos] : nullptr;
        }
        for (std::size_t i = l_.edges.size(); i-- > 0;)
            if (l_.edges[i].id == id)
                return &l_.edges[i];
        return nullptr;
    }

  private:
    static constexpr std::size_t kScans = 8;
    const Layout &l_;
    mutable std::optional<IdMap> index_;
    mutable std::size_t asked_ = 0;
};

bool names_any(const Section &s, const std::vector<std::string> &edges) {
    return std::any_of(s.intervals.begin(), s.intervals.end(), [&](const Interval &iv) {
        return std::find(edges.begin(), edges.end(), iv.edge) != edges.end();
    });
}

} // namespace

SectionFindings::~SectionFindings() = default;

void SectionFindings::finish_all(std::vector<Issue> &list) const {
    if (finish_)
        std::erase_if(list, [&](Issue &i) { return !finish_(i); });
}

bool SectionFindings::update(const Layout &l, const std::vector<std::string> *changed, PartFindings &into) {
    const EdgeFinder edge_of(l);
    const auto named = [&](std::string_view edge) {
        return changed && std::find(changed->begin(), changed->end(), edge) != changed->end();
    };
    const std::size_t n_old = sections_.size(), n_new = l.sections.size();
    std::size_t front = 0, back = 0;
    bool whole = !made_ || !changed;
    if (!whole) {
        const std::size_t least = std::min(n_old, n_new);
        while (front < least && sections_[front] == l.sections[front])
            ++front;
        while (back < least - front && sections_[n_old - 1 - back] == l.sections[n_new - 1 - back])
            ++back;
        whole = std::max(n_old, n_new) - front - back > 256;
    }
    const auto remake = [&](std::size_t i) {
        std::vector<Issue> &out = section_issues_[i];
        out.clear();
        section_issues(l.sections[i], edge_of, out);
        finish_all(out);
    };
    bool any = whole;
    // What the steps over all sections read: the ids (the blocks), the ids
    // with their addresses (the shared addresses), the intervals (the
    // overlaps of the edges in `groups`).
    bool ids_changed = whole, keys_changed = whole;
    std::vector<std::string> groups;
    const std::size_t gone = n_old - front - back, come = n_new - front - back;
    if (whole) {
        sections_ = l.sections;
        section_issues_.assign(n_new, {});
        for (std::size_t i = 0; i < n_new; ++i)
            remake(i);
    } else {
        if (gone || come) {
            any = true;
            ids_changed = keys_changed = gone != come;
            for (std::size_t k = 0; k < std::min(gone, come); ++k) {
                const Section &was = sections_[front + k], &is = l.sections[front + k];
                ids_changed = ids_changed || was.id != is.id;
                keys_changed = keys_changed || was.id != is.id || was.address != is.address ||
                               was.interface != is.interface;
            }
            const auto group = [&](const Section &s) {
                for (const Interval &iv : s.intervals)
                    if (std::find(groups.begin(), groups.end(), iv.edge) == groups.end())
                        groups.push_back(iv.edge);
            };
            const auto at = [](auto &v, std::size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
            for (std::size_t i = front; i < front + gone; ++i)
                group(sections_[i]);
            sections_.erase(at(sections_, front), at(sections_, front + gone));
            section_issues_.erase(at(section_issues_, front), at(section_issues_, front + gone));
            sections_.insert(at(sections_, front), at(l.sections, front), at(l.sections, front + come));
            section_issues_.insert(at(section_issues_, front), come, {});
            for (std::size_t i = front; i < front + come; ++i) {
                group(l.sections[i]);
                remake(i);
            }
        }
        // The sections kept that name an edge that went, came or changed.
        if (!changed->empty())
            for (std::size_t i = 0; i < n_new; ++i)
                if ((i < front || i >= front + come) && names_any(l.sections[i], *changed)) {
                    remake(i);
                    any = true;
                }
    }
    const bool sensors_same = !whole && sensors_ == l.point_sensors;
    if (!sensors_same || std::any_of(l.point_sensors.begin(), l.point_sensors.end(),
                                     [&](const PointSensor &p) { return named(p.edge); })) {
        any = true;
        sensor_issues_.clear();
        for (const PointSensor &p : l.point_sensors)
            sensor_issues(p, edge_of, sensor_issues_);
        finish_all(sensor_issues_);
    }
    if (!sensors_same) {
        sensors_ = l.point_sensors;
        ids_changed = keys_changed = true;
    }
    const auto table_named = [&](const Table &t) {
        return std::any_of(t.positions.begin(), t.positions.end(), [&](const TablePosition &p) { return named(p.edge); });
    };
    if (whole || tables_ != l.tables || std::any_of(l.tables.begin(), l.tables.end(), table_named)) {
        any = true;
        if (tables_ != l.tables)
            tables_ = l.tables;
        table_issues_.clear();
        for (const Table &t : l.tables) {
            for (const TablePosition &p : t.positions)
                if (!edge_of(p.edge))
                    push_issue(table_issues_, Severity::contradiction, t.id,
                               fmt::format("position {} refers to missing edge {}", p.name, p.edge));
            default_position_issue(table_issues_, t.id, t.positions, t.default_position);
        }
        finish_all(table_issues_);
    }
    if (keys_changed) {
        Sensing s;
        for (const Section &sec : l.sections)
            if (sec.address)
                s.addresses[address_key(sec.interface, *sec.address)].push_back(sec.id);
        for (const PointSensor &p : l.point_sensors)
            if (p.address)
                s.addresses[address_key(p.interface, *p.address)].push_back(p.id);
        Findings f;
        check_shared_addresses(s, f);
        address_issues_ = std::move(f.main);
        finish_all(address_issues_);
        any = true;
    }
    if (ids_changed || blocks_ != l.blocks) {
        any = true;
        if (blocks_ != l.blocks)
            blocks_ = l.blocks;
        IdMap section_ids, sensor_ids;
        section_ids.reserve(l.sections.size());
        sensor_ids.reserve(l.sections.size() + l.point_sensors.size());
        for (const Section &sec : l.sections) {
            section_ids.emplace(sec.id, 0);
            sensor_ids.emplace(sec.id, 0);
        }
        for (const PointSensor &p : l.point_sensors)
            sensor_ids.emplace(p.id, 0);
        block_issues_.clear();
        for (const Block &b : l.blocks)
            block_issues(b, section_ids, sensor_ids, block_issues_);
        finish_all(block_issues_);
    }
    if (whole || !groups.empty()) {
        // The spans of the edges made anew, by the edge's id as the
        // interval names it, each in the order of the sections: of all
        // edges, or of the few in `groups`, found among them.
        SvMap<std::vector<Span>> spans;
        std::vector<std::vector<Span>> on_groups(groups.size());
        if (whole) {
            overlaps_.clear();
            for (const Section &sec : l.sections)
                for (const Interval &iv : sec.intervals)
                    spans[iv.edge].push_back(span_of(iv, sec.id));
        } else {
            std::erase_if(overlaps_, [&](const Overlap &o) {
                return std::find(groups.begin(), groups.end(), o.edge) != groups.end();
            });
            for (const Section &sec : l.sections)
                for (const Interval &iv : sec.intervals)
                    if (auto g = std::find(groups.begin(), groups.end(), iv.edge); g != groups.end())
                        on_groups[static_cast<std::size_t>(g - groups.begin())].push_back(span_of(iv, sec.id));
            for (std::size_t g = 0; g < groups.size(); ++g)
                spans.emplace(groups[g], std::move(on_groups[g]));
        }
        Overlaps found;
        for (auto &[edge_id, on] : spans) {
            const std::size_t from = found.size();
            overlaps_on(edge_id, on, found);
            for (std::size_t k = from; k < found.size(); ++k) {
                Overlap o{std::string(edge_id), Issue::make(Severity::contradiction, std::string(found[k].first),
                                                            std::move(found[k].second))
                                                    .with_check(kGraphCheck)};
                if (!finish_ || finish_(o.issue))
                    overlaps_.push_back(std::move(o));
            }
        }
        std::sort(overlaps_.begin(), overlaps_.end(), [](const Overlap &x, const Overlap &y) {
            return std::tie(x.issue.object, x.issue.message) < std::tie(y.issue.object, y.issue.message);
        });
    }
    made_ = true;
    if (any)
        emit(into);
    return any;
}

// In the order of the fresh run: the tables, each section, the point
// sensors, the shared addresses; the overlaps and the blocks later.
void SectionFindings::emit(PartFindings &into) const {
    into = {};
    into.main = table_issues_;
    for (const std::vector<Issue> &own : section_issues_)
        into.main.insert(into.main.end(), own.begin(), own.end());
    into.main.insert(into.main.end(), sensor_issues_.begin(), sensor_issues_.end());
    into.main.insert(into.main.end(), address_issues_.begin(), address_issues_.end());
    for (const Overlap &o : overlaps_)
        into.later.push_back(o.issue);
    into.later.insert(into.later.end(), block_issues_.begin(), block_issues_.end());
}

} // namespace cv::check
