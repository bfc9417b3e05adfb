/*
 * Writes the links between a layout and Orvinta's registry, and keeps what was copied along them
 * current. A link is the uuid in an element's `ov_id`; addresses, ports and colours are copies
 * taken through it. The two assign functions set one link and take it away from other holders,
 * checking everything before the first change, so a failure leaves the layout as it was.
 * `derive_blocks` finds sections through the sensor links, so those must be set before it can use
 * them. `follow_ov_addresses` refreshes the copies of linked elements and ends with the tables.
 */
#include "cv/orvinta/assignment_edits.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "cv/orvinta/assignments.hpp"
#include "cv/orvinta/tables.hpp"
#include "cv/layout/index.hpp"
#include "util.hpp"

namespace cv::ov {

namespace {

// Link and address are dropped together: `follow_ov_addresses` skips an element without `ov_id`,
// so an address left behind would no longer be kept current.
template <class T>
void clear_sensor(T &x) {
    x.ov_id.reset();
    x.address.reset();
    x.interface.reset();
}

// Copies the address even when the sensor has none, which empties the element's own. Following
// behaves differently there and keeps the old address.
template <class T>
void take_sensor(T &x, const OvSensor &s) {
    x.address = s.address;
    x.interface = s.interface_id;
    x.ov_id = s.uuid;
}

// The colours of a position are matched to `ports` by index, so they have no meaning once the
// ports are gone and are cleared with them.
void clear_switch(Turnout &t) {
    t.ov_id.reset();
    t.ports.clear();
    for (TurnoutPosition &p : t.positions)
        p.ports.clear();
}

// Positions of the turnouts whose ids are in `piece`.
std::vector<std::size_t> turnouts_with_ids(const Layout &l, const std::vector<std::string> &piece) {
    std::unordered_set<std::string_view> ids(piece.begin(), piece.end());
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < l.turnouts.size(); ++i)
        if (ids.count(l.turnouts[i].id))
            out.push_back(i);
    return out;
}

// The switch edit once the turnout at `at` and its piece are known.
Status assign_switch_at(Layout &l, std::size_t at, const std::vector<std::string> &piece, const OvSwitch &s) {
    // Kind and legs are checked against the turnout at `at` alone. The other members of the piece
    // need only have position names that the mapping knows, which the loop below checks.
    CV_ASSIGN_OR_RETURN(SwitchMapping m, switch_mapping(l.turnouts[at], s));
    const std::vector<std::size_t> members = turnouts_with_ids(l, piece);
    // Runs over the whole piece before anything is written. It also guarantees that `m.states.at`
    // further down finds every name.
    for (std::size_t i : members)
        for (const TurnoutPosition &p : l.turnouts[i].positions)
            if (!m.states.count(p.name)) {
                std::string has;
                // Lists Orvinta's own names, while the comparison uses the translated ones: the
                // message may show "diverging" where the mapping holds "turnout".
                for (const auto &[name, ops] : s.positions)
                    has += (has.empty() ? "\"" : ", \"") + name + "\"";
                return fail(fmt::format("{} has no position {} (has [{}])", s.name, p.name, has));
            }
    std::vector<bool> in_piece(l.turnouts.size(), false);
    for (std::size_t i : members)
        in_piece[i] = true;
    // A switch belongs to one piece at a time, so turnouts outside it lose the link. Members are
    // left out because the next loop overwrites them anyway.
    for (std::size_t i = 0; i < l.turnouts.size(); ++i)
        if (!in_piece[i] && l.turnouts[i].ov_id && *l.turnouts[i].ov_id == s.uuid)
            clear_switch(l.turnouts[i]);
    // Every member gets the same ports, in the order of `m.addresses`. The colours in `m.states`
    // follow that order too, so colour i of a position is for port i.
    const std::vector<Port> ports = ports_from_addresses(m.addresses, s);
    for (std::size_t i : members) {
        Turnout &t = l.turnouts[i];
        t.ports = ports;
        for (TurnoutPosition &p : t.positions)
            p.ports = m.states.at(p.name);
        t.ov_id = s.uuid;
    }
    return {};
}

template <class T>
bool same_sensor_address(const T &x, const OvSensor &s) {
    return x.address == s.address && x.interface == s.interface_id;
}

} // namespace

// When a section and a point sensor share the id, the section takes the sensor. Both searches come
// before any change, so an unknown target leaves other holders untouched. The iterators stay valid
// through the clearing, which adds and removes no element.
Status assign_ov_sensor(Layout &l, std::string_view target, const OvSensor &s) {
    auto section = std::find_if(l.sections.begin(), l.sections.end(), [&](const Section &x) { return x.id == target; });
    auto point = std::find_if(l.point_sensors.begin(), l.point_sensors.end(),
                              [&](const PointSensor &x) { return x.id == target; });
    if (section == l.sections.end() && point == l.point_sensors.end())
        return fail(fmt::format("no section or point sensor {}", target));
    for (Section &x : l.sections)
        if (x.ov_id && *x.ov_id == s.uuid && x.id != target)
            clear_sensor(x);
    for (PointSensor &x : l.point_sensors)
        if (x.ov_id && *x.ov_id == s.uuid && x.id != target)
            clear_sensor(x);
    if (section != l.sections.end())
        take_sensor(*section, s);
    else
        take_sensor(*point, s);
    return {};
}

// `piece_turnouts_each` is indexed like `l.turnouts`, so entry i is the piece of the turnout
// found. It is computed once at most, as the first match returns.
Status assign_ov_switch(Layout &l, std::string_view turnout, const OvSwitch &s) {
    for (std::size_t i = 0; i < l.turnouts.size(); ++i)
        if (l.turnouts[i].id == turnout)
            return assign_switch_at(l, i, piece_turnouts_each(l)[i], s);
    return fail(fmt::format("no turnout {}", turnout));
}

// Rebuilds the whole block list from the registry. A layout block that no registry block leads to
// disappears, and from an old block with the same uuid only `rocrail_id` and the two stop
// distances are carried over.
void derive_blocks(Layout &l, const OvRegistry &r) {
    // Without this an empty registry would replace the layout's blocks with an empty list.
    if (r.blocks.empty())
        return;
    using detail::lookup;
    auto ov_id = [](const auto &x) -> const std::optional<std::string> & { return x.ov_id; };
    const auto section_of = detail::first_positions_opt(l.sections, ov_id);
    const auto point_of = detail::first_positions_opt(l.point_sensors, ov_id);
    const auto old_block = detail::first_positions_opt(l.blocks, ov_id);
    std::unordered_map<std::string_view, std::vector<std::size_t>> named; // a section's `block` → sections
    for (std::size_t i = 0; i < l.sections.size(); ++i)
        if (l.sections[i].block)
            named[*l.sections[i].block].push_back(i);
    std::unordered_map<std::string_view, std::vector<const OvTrack *>> tracks_of;
    for (const OvTrack &t : r.tracks)
        tracks_of[t.block].push_back(&t);

    std::vector<Block> out;
    std::set<std::string> used;
    for (const OvBlock &b : r.blocks) {
        std::vector<std::string> sections;
        std::unordered_set<std::string> in_sections;
        // The set answers whether an id is known, the vector keeps the order of first mention:
        // approaches first, then tracks, then sections naming the block.
        auto add_section = [&](const std::string &id) {
            if (in_sections.insert(id).second)
                sections.push_back(id);
        };
        auto add_once = [](std::vector<std::string> &list, const std::string &id) {
            if (std::find(list.begin(), list.end(), id) == list.end())
                list.push_back(id);
        };
        std::map<std::string, Approach> sides;
        // The label is set when a side is first asked for. References into a `std::map` stay valid
        // while more sides are added.
        auto side = [&](const std::string &label) -> Approach & {
            auto [it, fresh] = sides.try_emplace(label);
            if (fresh)
                it->second.label = label;
            return it->second;
        };
        for (const auto &[key, bindings] : b.approaches) {
            Approach &a = side(key);
            for (const OvApproach &bind : bindings) {
                std::string target;
                // A sensor linked to a section adds that section to the block. A point sensor is
                // entered on the side only, as it is no section, and a sensor linked to neither is
                // skipped.
                if (const std::size_t *i = lookup(section_of, bind.sensor)) {
                    target = l.sections[*i].id;
                    add_section(target);
                } else if (const std::size_t *p = lookup(point_of, bind.sensor)) {
                    target = l.point_sensors[*p].id;
                } else {
                    continue;
                }
                // Every role other than "in" counts as enter.
                add_once(bind.role == "in" ? a.in : a.enter, target);
            }
        }
        if (auto it = tracks_of.find(b.uuid); it != tracks_of.end())
            for (const OvTrack *t : it->second) {
                // The track's sections that are linked in the layout, in track order. The first
                // becomes an enter and the last an in: s1, s2, s3 give enter s1 and in s3. If s3
                // is not linked, s2 is the in, and a single section serves as both.
                std::vector<std::string> found;
                for (const std::string &sensor : t->sections)
                    if (const std::size_t *i = lookup(section_of, sensor))
                        found.push_back(l.sections[*i].id);
                for (const std::string &id : found)
                    add_section(id);
                if (found.empty())
                    continue;
                // The track's sensors join the side of the first approach entry, or side B when
                // the block has no approaches.
                Approach &a = side(b.approaches.empty() ? std::string("B") : b.approaches.begin()->first);
                add_once(a.enter, found.front());
                add_once(a.in, found.back());
            }
        // The sections naming the block, in layout order.
        std::vector<std::size_t> naming;
        for (const std::string *key : {&b.name, &b.uuid})
            if (auto it = named.find(*key); it != named.end())
                naming.insert(naming.end(), it->second.begin(), it->second.end());
        // Sorting restores layout order across the two keys. A block whose name equals its uuid
        // finds the same sections twice, hence the `unique`.
        std::sort(naming.begin(), naming.end());
        naming.erase(std::unique(naming.begin(), naming.end()), naming.end());
        for (std::size_t i : naming)
            add_section(l.sections[i].id);
        // Comes before the naming, so a block without sections is left out and uses up no name.
        if (sections.empty())
            continue;

        std::string id = b.name;
        // Block ids must be unique, names need not be: three blocks named "Main" become "Main",
        // "Main (2)" and "Main (3)".
        for (int n = 2; used.count(id); ++n)
            id = fmt::format("{} ({})", b.name, n);
        used.insert(id);
        Block block;
        block.id = std::move(id);
        block.ov_id = b.uuid;
        block.sections = std::move(sections);
        // Moves the side out of the map, so it may be called once per label. A side never
        // mentioned comes back empty but labelled.
        auto take_side = [&](const char *label) {
            auto it = sides.find(label);
            if (it == sides.end())
                return Approach{label, {}, {}, std::nullopt};
            return std::move(it->second);
        };
        block.side_a = take_side("A");
        block.side_b = take_side("B");
        // What the user set on the block and Orvinta does not hold.
        if (const std::size_t *old = lookup(old_block, b.uuid)) {
            const Block &o = l.blocks[*old];
            block.rocrail_id = o.rocrail_id;
            block.side_a.stop_mm = o.side_a.stop_mm;
            block.side_b.stop_mm = o.side_b.stop_mm;
        }
        out.push_back(std::move(block));
    }
    // Assigned last because `old_block` and the reference `o` point into the old list during the
    // loop.
    l.blocks = std::move(out);
}

// Elements without a link, or whose uuid the registry does not hold, keep what they have. The
// counts cover only what was changed.
FollowCounts follow_ov_addresses(Layout &l, const OvRegistry &r) {
    FollowCounts counts;
    auto uuid = [](const auto &x) -> const std::string & { return x.uuid; };
    const auto sensor_of = detail::first_positions(r.sensors, uuid);
    const auto switch_of = detail::first_positions(r.switches, uuid);
    auto follow_sensor = [&](auto &x) {
        if (!x.ov_id)
            return;
        const std::size_t *i = detail::lookup(sensor_of, *x.ov_id);
        if (!i)
            return;
        const OvSensor &s = r.sensors[*i];
        // A sensor that Orvinta lists without an address does not erase the layout's address.
        if (!s.address || same_sensor_address(x, s))
            return;
        x.address = s.address;
        x.interface = s.interface_id;
        ++counts.sensors;
    };
    for (Section &s : l.sections)
        follow_sensor(s);
    for (PointSensor &p : l.point_sensors)
        follow_sensor(p);

    struct Candidate {
        std::size_t turnout;
        const OvSwitch *sw;
        std::vector<Port> ports;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < l.turnouts.size(); ++i) {
        const Turnout &t = l.turnouts[i];
        if (!t.ov_id)
            continue;
        const std::size_t *si = detail::lookup(switch_of, *t.ov_id);
        if (!si)
            continue;
        const OvSwitch &sw = r.switches[*si];
        // A switch that no longer fits its turnout is passed over without an error, and the
        // turnout keeps its ports.
        auto m = switch_mapping(t, sw);
        if (!m.ok())
            continue;
        std::vector<Port> ports = ports_from_addresses(m->addresses, sw);
        if (ports != t.ports)
            candidates.push_back({i, &sw, std::move(ports)});
    }
    // Working out the pieces is needed only when some ports differ, so the usual call with nothing
    // to follow skips it.
    if (!candidates.empty()) {
        const std::vector<std::vector<std::string>> pieces = piece_turnouts_each(l);
        // Turnout id → positions, once: a scan of the turnouts per switch
        // is too slow for a frame on a large layout. Following changes no id.
        std::unordered_map<std::string_view, std::vector<std::size_t>> with_id;
        for (std::size_t i = 0; i < l.turnouts.size(); ++i)
            with_id[l.turnouts[i].id].push_back(i);
        auto members_of = [&](const std::vector<std::string> &piece) {
            std::vector<std::size_t> out;
            for (const std::string &id : piece)
                if (auto it = with_id.find(id); it != with_id.end())
                    out.insert(out.end(), it->second.begin(), it->second.end());
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
            return out;
        };
        std::set<std::string_view> handled;
        for (const Candidate &c : candidates) {
            // All turnouts of a piece carry the same uuid and may each be a candidate. The first
            // one handles the piece, so two turnouts on one switch count as one.
            if (!handled.insert(c.sw->uuid).second)
                continue;
            const std::vector<std::string> &piece = pieces[c.turnout];
            const std::vector<std::size_t> members = members_of(piece);
            // With the same number of ports the positions' colours still match by index, and
            // replacing the ports is enough. When the number changes, say from one to two, each
            // position needs a new colour list, so the full assignment runs. If that fails,
            // nothing is changed or counted.
            bool reshaped = std::any_of(members.begin(), members.end(),
                                        [&](std::size_t i) { return l.turnouts[i].ports.size() != c.ports.size(); });
            if (reshaped) {
                if (assign_switch_at(l, c.turnout, piece, *c.sw).ok())
                    ++counts.switches;
                continue;
            }
            for (std::size_t i : members)
                l.turnouts[i].ports = c.ports;
            ++counts.switches;
        }
    }
    counts.tables = follow_ov_tables(l, r);
    return counts;
}

} // namespace cv::ov
