/*
 * Builds the rows and short texts the choosers show, from the registry and the plan alone, keeping
 * nothing between calls. The sensor and switch builders first map each Orvinta uuid to the element
 * holding it, then order the registry's objects and write one row for each. A row's search text is
 * taken from its label before the " — " tails are added, so a typed word finds a name, kind,
 * address or interface but not a use or a holder. Filtering then reads only that stored text and
 * hands back indices, leaving the rows as they are.
 */
#include "app/orvinta/ov_choosers.hpp"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/core/orders.hpp"
#include "cv/layout/turnout_rails.hpp"
#include "cv/orvinta/assignments.hpp"
#include "cv/orvinta/tables.hpp"

namespace cv::gui {

namespace {

// ASCII only, as the picker lowers the words.
std::string lowered(std::string s) {
    // The cast to unsigned char is needed because `std::tolower` is undefined for negative values,
    // which the bytes of a UTF-8 name can be where char is signed.
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Words may occur in any order, overlap, or be parts of longer words. An empty list holds for
// every text, so an empty search shows all rows. The words must already be lower case, since only
// the text is lowered.
bool holds_all(std::string_view text, const std::vector<std::string> &words) {
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string &w) { return text.find(w) != std::string_view::npos; });
}

std::string switch_text(const ov::OvRegistry &r, const ov::OvSwitch &s) {
    return fmt::format("{} ({}, {})", s.name, s.kind, r.interface_name(s.interface_id));
}

// Orvinta sensor uuid → the element holding it, as `ov::ov_sensor_target`
// answers, for all sensors in one pass over the plan.
std::unordered_map<std::string_view, std::string_view> sensor_targets(const Layout &l) {
    // Keys and values are views into the layout's own strings, so the map must not outlive the
    // layout or a change to it.
    std::unordered_map<std::string_view, std::string_view> out;
    for (const Section &s : l.sections)
        if (s.ov_id)
            out.emplace(*s.ov_id, s.id);
    // `emplace` keeps the first entry for a key: if a section and a point sensor hold the same
    // uuid, the section is the one named.
    for (const PointSensor &p : l.point_sensors)
        if (p.ov_id)
            out.emplace(*p.ov_id, p.id);
    return out;
}

} // namespace

std::string ov_sensor_text(const ov::OvRegistry &r, const ov::OvSensor &s) {
    return fmt::format("{} ({} {})", s.name, r.interface_name(s.interface_id), s.address.value_or(0));
}

bool ov_sensor_matches(const std::vector<std::string> &words, const ov::OvRegistry &r, const ov::OvSensor &s) {
    // Without words the text is not built at all; the result would be true anyway.
    return words.empty() || holds_all(lowered(ov_sensor_text(r, s)), words);
}

bool ov_switch_matches(const std::vector<std::string> &words, const ov::OvRegistry &r, const Turnout &t,
                       const ov::OvSwitch &s) {
    // The fit is checked first, so a switch that does not fit is refused even with no words typed.
    return ov::check_switch_fits(t, s).ok() && holds_all(lowered(switch_text(r, s)), words);
}

// Leaves both stamps of the result at 0; `ov_sensor_chooser` fills them in when it stores the
// rows.
OvChoices ov_sensor_choices(const ov::OvRegistry &r, const Layout &l, std::string_view target) {
    OvChoices out;
    out.target = std::string(target);
    const auto targets = sensor_targets(l);
    // The natural key is computed once per sensor instead of in each comparison, and `index` leads
    // back to the registry entry after sorting.
    struct Sorted {
        bool assigned;
        NaturalKey key;
        std::size_t index;
    };
    std::vector<Sorted> order;
    order.reserve(r.sensors.size());
    for (std::size_t i = 0; i < r.sensors.size(); ++i)
        order.push_back({targets.contains(r.sensors[i].uuid), natural_key(r.sensors[i].name), i});
    std::stable_sort(order.begin(), order.end(), [](const Sorted &a, const Sorted &b) {
        // False sorts before true, so a free "S10" comes before a held "S2". The sensor `target`
        // itself holds counts as assigned too and stands among the held ones.
        return std::tie(a.assigned, a.key) < std::tie(b.assigned, b.key);
    });
    out.rows.reserve(order.size());
    for (const Sorted &o : order) {
        const ov::OvSensor &s = r.sensors[o.index];
        OvChoice row{.uuid = s.uuid, .label = ov_sensor_text(r, s), .search = {}};
        // Must come before the tails below, or a search would also match uses and holders.
        row.search = lowered(row.label);
        if (const auto uses = r.sensor_uses(s.uuid); !uses.empty())
            row.label += fmt::format(" — {}", fmt::join(uses, ", "));
        // The sensor already on `target` gets no tail, which tells it apart from those taken
        // elsewhere.
        if (const auto it = targets.find(s.uuid); it != targets.end() && it->second != target)
            row.label += fmt::format(" — on {}", it->second);
        out.rows.push_back(std::move(row));
    }
    return out;
}

OvChoices ov_switch_choices(const ov::OvRegistry &r, const Layout &l, const Turnout &t) {
    OvChoices out;
    out.target = t.id;
    // The turnout's own switch is left out of the holders, so its row has no " — on" tail and can
    // still be marked good.
    std::unordered_map<std::string_view, std::string_view> holders;
    for (const Turnout &other : l.turnouts)
        if (other.ov_id && other.id != t.id)
            holders.emplace(*other.ov_id, other.id);
    const std::optional<std::string> hand = turnout_hand(l, t);
    std::vector<std::pair<NaturalKey, std::size_t>> order;
    for (std::size_t i = 0; i < r.switches.size(); ++i)
        if (ov::check_switch_fits(t, r.switches[i]).ok())
            order.emplace_back(natural_key(r.switches[i].name), i);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[key, i] : order) {
        const ov::OvSwitch &s = r.switches[i];
        OvChoice row{.uuid = s.uuid, .label = switch_text(r, s), .search = {}};
        row.search = lowered(row.label);
        const auto held = holders.find(s.uuid);
        if (held != holders.end())
            row.label += fmt::format(" — on {}", held->second);
        // A held switch is never good. A free "threeway" is good whatever the hand, as the fit
        // check has already let it through; any other kind must end in the turnout's hand, and
        // when no hand is known none of those is marked.
        row.good = held == holders.end() && (s.kind == "threeway" || (hand && s.kind.ends_with(*hand)));
        out.rows.push_back(std::move(row));
    }
    return out;
}

// The indices point into `choices.rows` in its order and lose their meaning once the rows are
// built again.
std::vector<std::size_t> ov_filter(const OvChoices &choices, const std::vector<std::string> &words) {
    std::vector<std::size_t> out;
    out.reserve(choices.rows.size());
    for (std::size_t i = 0; i < choices.rows.size(); ++i)
        if (holds_all(choices.rows[i].search, words))
            out.push_back(i);
    return out;
}

std::vector<OvChoice> ov_table_choices(const ov::OvRegistry &r, const Layout &l, const Table &table) {
    std::vector<OvChoice> out;
    for (const ov::OvTurntable &t : r.turntables) {
        if (ov::tables::kind_conflict(table, t))
            continue;
        // These rows carry no search text and are never marked good; they are returned as a plain
        // list without stamps.
        OvChoice row{.uuid = t.uuid,
                     .label = fmt::format("{} ({}, {} tracks, {})", t.name, t.kind, t.tracks.size(),
                                          r.interface_name(t.interface_id)),
                     .search = {}};
        const auto other = std::find_if(l.tables.begin(), l.tables.end(), [&](const Table &x) {
            return x.id != table.id && x.ov_id == t.uuid;
        });
        if (other != l.tables.end())
            row.label += fmt::format(" — on {}", other->id);
        out.push_back(std::move(row));
    }
    return out;
}

std::string ov_table_track_text(const Layout &l, const Table &table, const TableTrack &track) {
    // A stop found by the first lookup wins; the second is tried only when the first finds none.
    std::optional<std::size_t> stop = table.track_from_node(l, track.node);
    if (!stop)
        stop = table.track_to_node(l, track.node);
    // The index is checked against the positions, so a stop beyond them gives an empty name
    // instead of a read past the end.
    const std::string stop_name = stop && *stop < table.positions.size() ? table.positions[*stop].name : "";
    std::vector<std::string> ops;
    for (const TableOp &op : track.ops)
        ops.push_back(fmt::format("{} {}", op.port.address, op.color == PortColor::red ? "Red" : "Green"));
    const std::string sensor = track.sensor ? fmt::format(", sensor {}", track.sensor->address) : "";
    // Track 3 "Shed" at node n5, stop "B", with ops 12 red and 13 green and sensor 40, reads
    // "track 3 Shed: stop B (n5), 12 Red + 13 Green, sensor 40".
    return fmt::format("track {} {}: stop {} ({}), {}{}", track.nr, track.name, stop_name, track.node,
                       fmt::join(ops, " + "), sensor);
}

std::string ov_table_name(const ov::OvRegistry &r, const std::string &uuid) {
    if (const ov::OvTurntable *t = r.turntable(uuid))
        return t->name;
    // A uuid shorter than 8 characters is returned whole, as `substr` stops at the end.
    return uuid.substr(0, 8);
}

// Each part brings its own leading "; ", so callers append the result directly and get nothing
// extra when it is empty. Two consists removed and members A and B not found give "; 2 lone-loco
// consist(s) now in a train; not in the trains file: A, B".
std::string ov_sync_suffix(const ov::TrainSync &sync) {
    std::string out;
    if (sync.removed > 0)
        out += fmt::format("; {} lone-loco consist(s) now in a train", sync.removed);
    if (!sync.not_found.empty())
        out += fmt::format("; not in the trains file: {}", fmt::join(sync.not_found, ", "));
    return out;
}

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// new stage; until it gets a case it would read "done".
std::string_view ov_stage_text(ov::Stage stage) {
    switch (stage) {
    case ov::Stage::objects:
        return "objects";
    case ov::Stage::blocks_and_trains:
        return "blocks and trains";
    case ov::Stage::drawing:
        return "drawing";
    case ov::Stage::routes:
        return "routes";
    case ov::Stage::finished:
        break;
    }
    return "done";
}

} // namespace cv::gui
