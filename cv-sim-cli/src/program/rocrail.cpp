/*
 * Reads a Rocrail plan's XML into plain records and compares them with a layout and, if given, a
 * trains file. The XML tree is walked element by element, and each known element is appended as
 * one record; attributes that are missing or malformed become defaults or absent values, so only
 * an unreadable file, broken XML or a wrong root element is an error. The checklist then matches
 * blocks, sensors and switches by their Rocrail id and locos by address. Both the counts and the
 * list of open items are derived from that one checklist, which keeps the two in step.
 */
#include "program/rocrail.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <pugixml.hpp>

#include "cv/base/read_file.hpp"
#include "cv/base/text.hpp"

namespace cv::program::rocrail {

namespace {

// A plan file is a few megabytes at most; this is far beyond any.
constexpr FileLimit kPlanLimit{std::size_t{256} << 20, "a Rocrail plan"};

std::string text_of(const pugi::xml_node &n, const char *name) { return n.attribute(name).value(); }

// A missing attribute reads as empty text in pugixml, so missing and empty both give no value
// here. A sensor with an empty blockid therefore belongs to no block, not to one with an empty id.
std::optional<std::string> optional_text(const pugi::xml_node &n, const char *name) {
    std::string v = text_of(n, name);
    if (v.empty())
        return std::nullopt;
    return v;
}

// Decimal digits after an optional "+" that fit 0 … 65535, white space
// around them allowed; anything else 0.
std::uint16_t u16_of(const pugi::xml_node &n, const char *name) {
    std::string_view s = trim_ascii(n.attribute(name).value());
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    if (s.empty() || s.front() < '0' || s.front() > '9')
        return 0;
    // Three things are refused after parsing: a number too large for unsigned (ec), trailing
    // characters as in "12a" (end stops early), and values such as 70000 that fit unsigned but not
    // 16 bits.
    unsigned v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v > 65535)
        return 0;
    return static_cast<std::uint16_t>(v);
}

// The signed counterpart of u16_of: "-3" is accepted, and the whole text has to be an integer, so
// "4.5" gives 0 just as a missing attribute does. The "+" is removed by hand because from_chars
// does not accept one.
std::int32_t i32_of(const pugi::xml_node &n, const char *name) {
    std::string_view s = trim_ascii(n.attribute(name).value());
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    std::int32_t v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return 0;
    return v;
}

// Returns no value, not 0, for missing or malformed text, so that a length or speed given as 0
// stays distinct from one not given. The finite test is needed because from_chars also reads "inf"
// and "nan".
std::optional<double> float_of(const pugi::xml_node &n, const char *name) {
    std::string_view s = trim_ascii(n.attribute(name).value());
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool true_flag(const pugi::xml_node &n, const char *name) { return std::string_view(n.attribute(name).value()) == "true"; }
// Anything but the exact text "false" counts as true, a missing attribute included, which agrees
// with the defaults of bkaside and bkbside. true_flag is the opposite: anything but the exact text
// "true" is false.
bool false_flag_not(const pugi::xml_node &n, const char *name) {
    return std::string_view(n.attribute(name).value()) != "false";
}

// Splits at commas without trimming and keeps empty items: "a,,b" gives "a", "" and "b", and "a,"
// gives "a" and "". An empty or missing attribute gives an empty list, not a list of one empty
// item.
std::vector<std::string> list_of(const pugi::xml_node &n, const char *name) {
    std::string_view s = n.attribute(name).value();
    std::vector<std::string> out;
    if (s.empty())
        return out;
    for (;;) {
        std::size_t comma = s.find(',');
        out.emplace_back(s.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        s.remove_prefix(comma + 1);
    }
    return out;
}

Position position_of(const pugi::xml_node &n) {
    Position p;
    p.x = i32_of(n, "x");
    p.y = i32_of(n, "y");
    p.z = i32_of(n, "z");
    // Tests that the attribute exists, not that it has text: a missing one keeps the default
    // "west", an empty one replaces it with empty text.
    if (pugi::xml_attribute ori = n.attribute("ori"))
        p.ori = ori.value();
    return p;
}

bool named(const pugi::xml_node &n, std::string_view name) { return name == n.name(); }

// Appends at most one record for an element and ignores those it does not know. Except for "bk",
// the parent's name has to match too, so that a same-named element elsewhere in the file is not
// taken for a definition. Nested elements such as "fbevent" are read with their owner; when the
// walk in read_plan reaches them by themselves, they match no branch.
void take(RocrailPlan &plan, const pugi::xml_node &n) {
    const pugi::xml_node parent = n.parent();
    if (named(n, "bk")) {
        RrBlock b;
        b.id = text_of(n, "id");
        b.pos = position_of(n);
        b.len = float_of(n, "len");
        for (pugi::xml_node e = n.child("fbevent"); e; e = e.next_sibling("fbevent"))
            b.fbevents.push_back({text_of(e, "id"), text_of(e, "action"), text_of(e, "from"), text_of(e, "byroute")});
        plan.blocks.push_back(std::move(b));
    } else if (named(n, "fb") && named(parent, "fblist")) {
        // The values are matched to the fields of RrSensor by position. bus and addr have the same
        // type, so swapping them, here or in the struct, would still compile.
        plan.sensors.push_back({text_of(n, "id"), u16_of(n, "bus"), u16_of(n, "addr"), optional_text(n, "blockid"),
                                list_of(n, "routeids"), position_of(n)});
    } else if (named(n, "sw") && named(parent, "swlist")) {
        RrSwitch s;
        s.id = text_of(n, "id");
        // Assigned only when present, so that a switch without a type keeps "default", which
        // switch_addresses treats as having a single address.
        if (pugi::xml_attribute type = n.attribute("type"))
            s.type = type.value();
        s.addr1 = u16_of(n, "addr1");
        s.port1 = u16_of(n, "port1");
        s.addr2 = u16_of(n, "addr2");
        s.port2 = u16_of(n, "port2");
        s.inv = true_flag(n, "inv");
        s.inv2 = true_flag(n, "inv2");
        s.dir = true_flag(n, "dir");
        s.routeids = list_of(n, "routeids");
        s.pos = position_of(n);
        plan.switches.push_back(std::move(s));
    } else if (named(n, "st") && named(parent, "stlist")) {
        RrRoute r;
        r.id = text_of(n, "id");
        r.bka = text_of(n, "bka");
        r.bkb = text_of(n, "bkb");
        r.bkaside = false_flag_not(n, "bkaside");
        r.bkbside = false_flag_not(n, "bkbside");
        for (pugi::xml_node c = n.child("swcmd"); c; c = c.next_sibling("swcmd"))
            r.swcmds.push_back({text_of(c, "id"), text_of(c, "cmd")});
        plan.routes.push_back(std::move(r));
    } else if (named(n, "lc") && named(parent, "lclist")) {
        // Positional as well: the four speeds and the length share one type, so their order here
        // has to follow the declaration in RrLoco.
        plan.locos.push_back({text_of(n, "id"), u16_of(n, "addr"), text_of(n, "prot"), u16_of(n, "spcnt"),
                              float_of(n, "V_min"), float_of(n, "V_mid"), float_of(n, "V_cru"), float_of(n, "V_max"),
                              float_of(n, "len")});
    } else if (named(n, "tk") && named(parent, "tklist")) {
        RrTrack t;
        t.id = text_of(n, "id");
        if (pugi::xml_attribute type = n.attribute("type"))
            t.type = type.value();
        t.blockid = optional_text(n, "blockid");
        t.pos = position_of(n);
        plan.tracks.push_back(std::move(t));
    }
}

// Turns a decoder address and port into one running number with four ports to a decoder: address
// 5, port 2 gives 4 * 4 + 2 = 18. Port 0 means that the address is already such a number. Address
// 0 with a port counts like address 1, since subtracting 1 would wrap around.
std::uint16_t accessory_address(std::uint16_t addr, std::uint16_t port) {
    if (port == 0)
        return addr;
    const unsigned base = addr > 0 ? addr - 1u : 0u;
    // 16384 * 4 is 65536, already past 16 bits, so such a base saturates. The largest base let
    // through gives 65532, and the min below then cuts off ports above 3.
    if (base >= 16384)
        return 65535;
    return static_cast<std::uint16_t>(std::min(base * 4u + port, 65535u));
}

std::string joined(const std::vector<std::string> &parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? ", " : "") + parts[i];
    return out;
}

} // namespace

std::string RocrailError::text() const {
    switch (kind) {
    case Kind::io:
        return "i/o: " + detail;
    case Kind::xml:
        return "xml: " + detail;
    case Kind::not_a_plan:
        break;
    }
    return fmt::format("not a Rocrail plan (root element <{}>)", detail);
}

// The records copy their text out of the XML tree, so the returned plan does not depend on doc or
// on the caller's buffer.
Result<RocrailPlan, RocrailError> read_plan(std::string_view xml) {
    pugi::xml_document doc;
    // No DOCTYPE node is kept and no entity but XML's own is expanded:
    // pugixml never reads a DTD.
    const unsigned options = pugi::parse_default & ~pugi::parse_doctype;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_auto);
    if (!parsed)
        return RocrailError{RocrailError::Kind::xml,
                            fmt::format("{} at byte {}", parsed.description(), parsed.offset)};
    const pugi::xml_node root = doc.document_element();
    if (!named(root, "plan"))
        return RocrailError{RocrailError::Kind::not_a_plan, root.name()};
    RocrailPlan plan;
    plan.title = text_of(root, "title");
    // Every element in document order, without recursion: a deep file
    // must not exhaust the stack.
    for (pugi::xml_node n = root.first_child(); n && n != root;) {
        if (n.type() == pugi::node_element)
            take(plan, n);
        if (pugi::xml_node child = n.first_child()) {
            n = child;
            continue;
        }
        // At a node without children, climbs until an ancestor has a next sibling, then steps to
        // it. In a plan holding bklist (with one bk) and fblist, the order is bklist, bk, up to
        // bklist, fblist. After the last element the climb arrives at root, which ends the loop;
        // without the root tests it could go on outside the plan element.
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (n && n != root)
            n = n.next_sibling();
    }
    return plan;
}

Result<RocrailPlan, RocrailError> read_rocrail_file(const std::filesystem::path &path) {
    auto text = read_regular_file(path, kPlanLimit);
    if (!text.ok())
        return RocrailError{RocrailError::Kind::io, text.error().reason};
    return read_plan(*text);
}

// The two-address types report both even where the second is not set, in which case it is 0. Other
// types give one address, and with nothing set that is also 0; a crossing without an address gives
// an empty list instead.
std::vector<std::uint16_t> switch_addresses(const RrSwitch &s) {
    if (s.type == "threeway" || s.type == "dcrossing")
        return {accessory_address(s.addr1, s.port1), accessory_address(s.addr2, s.port2)};
    if (s.type == "crossing" && s.addr1 == 0)
        return {};
    return {accessory_address(s.addr1, s.port1)};
}

// The lookup tables hold views into the plan and the layout, so neither may change during the
// call; the entries in the result own their strings. Where an id occurs twice, emplace keeps the
// first. Without a trains file each loco stays without a vehicle and so shows up as open.
RocrailChecklist rocrail_checklist(const RocrailPlan &plan, const Layout &l, const TrainsFile *trains) {
    std::unordered_map<std::string_view, std::string_view> section_of, point_of, turnout_of;
    for (const Section &s : l.sections)
        if (s.rocrail_id)
            section_of.emplace(*s.rocrail_id, s.id);
    for (const PointSensor &p : l.point_sensors)
        if (p.rocrail_id)
            point_of.emplace(*p.rocrail_id, p.id);
    for (const Turnout &t : l.turnouts)
        if (t.rocrail_id)
            turnout_of.emplace(*t.rocrail_id, t.id);
    std::set<std::string_view> derived;
    for (const Block &b : l.blocks)
        if (b.rocrail_id)
            derived.insert(*b.rocrail_id);
    std::unordered_map<std::string_view, const RrSensor *> sensor_by_id;
    for (const RrSensor &s : plan.sensors)
        sensor_by_id.emplace(s.id, &s);
    // Each sensor's roles, in the order the blocks' events first give them.
    std::unordered_map<std::string_view, std::vector<std::string>> roles;
    for (const RrBlock &b : plan.blocks)
        for (const FbEvent &e : b.fbevents) {
            // Builds the short label for one event: action "enter" gives "enter +" from "all",
            // "enter -" from "all-reverse", and "enter (from b2)" from b2. "occupied" drops the
            // direction. The route is not part of the label, so events that differ only by route
            // collapse into one role in the search below.
            std::string role;
            if (e.action == "occupied")
                role = "occupied";
            else if (e.from == "all")
                role = e.action + " +";
            else if (e.from == "all-reverse")
                role = e.action + " -";
            else
                role = fmt::format("{} (from {})", e.action, e.from);
            std::vector<std::string> &list = roles[e.id];
            if (std::find(list.begin(), list.end(), role) == list.end())
                list.push_back(std::move(role));
        }
    // The roles come from the events of all blocks together, so a sensor used by two blocks shows
    // the same full list under both. A section is preferred over a point sensor when both carry
    // the sensor's id.
    auto entry = [&](const RrSensor &s) {
        SensorEntry e{s.id, s.addr, {}, std::nullopt};
        if (auto it = roles.find(s.id); it != roles.end())
            e.roles = it->second;
        if (auto it = section_of.find(s.id); it != section_of.end())
            e.assigned = std::string(it->second);
        else if (auto p = point_of.find(s.id); p != point_of.end())
            e.assigned = std::string(p->second);
        return e;
    };

    RocrailChecklist c;
    std::set<std::string> listed;
    for (const RrBlock &b : plan.blocks) {
        // Collects the block's sensors from both directions: first those whose blockid names the
        // block, in plan order, then those that only its events mention. A sensor with blockid b1
        // that also appears in an event of b2 is thus listed under both blocks.
        std::vector<std::string> ids;
        for (const RrSensor &s : plan.sensors)
            if (s.blockid && *s.blockid == b.id)
                ids.push_back(s.id);
        for (const FbEvent &e : b.fbevents)
            if (std::find(ids.begin(), ids.end(), e.id) == ids.end())
                ids.push_back(e.id);
        BlockEntry be{b.id, derived.count(b.id) > 0, {}};
        // An event may name a sensor that the plan does not define; such an id has no address to
        // show and is left out.
        for (const std::string &id : ids)
            if (auto it = sensor_by_id.find(id); it != sensor_by_id.end()) {
                be.sensors.push_back(entry(*it->second));
                listed.insert(id);
            }
        c.blocks.push_back(std::move(be));
    }
    // Has to follow the loop over the blocks, which fills listed; what remains was claimed neither
    // by a block's events nor by a blockid that matches a block in the plan.
    for (const RrSensor &s : plan.sensors)
        if (!listed.count(s.id))
            c.sensors_without_block.push_back(entry(s));
    for (const RrSwitch &s : plan.switches) {
        SwitchEntry e{s.id, s.type, switch_addresses(s), std::nullopt};
        if (auto it = turnout_of.find(s.id); it != turnout_of.end())
            e.turnout = std::string(it->second);
        c.switches.push_back(std::move(e));
    }
    for (const RrLoco &loco : plan.locos) {
        LocoEntry e{loco.id, loco.addr, loco.spcnt, std::nullopt};
        // Matches by decoder address, not by id, and takes the first loco in the trains file with
        // that address; vehicles of other kinds are passed over. Two Rocrail locos sharing an
        // address both get the same vehicle.
        if (trains)
            for (const Vehicle &v : trains->vehicles)
                if (const auto *spec = std::get_if<LocoSpec>(&v.kind); spec && spec->address == loco.addr) {
                    e.vehicle = v.id;
                    break;
                }
        c.locos.push_back(std::move(e));
    }
    return c;
}

std::vector<std::pair<std::string, std::pair<std::size_t, std::size_t>>>
rocrail_checklist_counts(const RocrailChecklist &c) {
    std::size_t blocks = 0, sensors = 0, sensor_total = 0, switches = 0, locos = 0;
    for (const BlockEntry &b : c.blocks) {
        blocks += b.derived ? 1 : 0;
        for (const SensorEntry &s : b.sensors)
            sensors += s.assigned ? 1 : 0;
        // Counts entries, not distinct sensors: one listed under two blocks adds 2 to the total
        // and, if assigned, 2 to the done count.
        sensor_total += b.sensors.size();
    }
    for (const SensorEntry &s : c.sensors_without_block)
        sensors += s.assigned ? 1 : 0;
    sensor_total += c.sensors_without_block.size();
    for (const SwitchEntry &s : c.switches)
        switches += s.turnout ? 1 : 0;
    for (const LocoEntry &l : c.locos)
        locos += l.vehicle ? 1 : 0;
    return {{"blocks", {blocks, c.blocks.size()}},
            {"locos", {locos, c.locos.size()}},
            {"sensors", {sensors, sensor_total}},
            {"switches", {switches, c.switches.size()}}};
}

// Uses the same tests as rocrail_checklist_counts, so the number of lines equals the sum of total
// minus done over the four kinds. A block's open sensors come before the line for the block
// itself, and they are listed even if the block is derived.
std::vector<std::string> rocrail_unassigned(const RocrailChecklist &c) {
    std::vector<std::string> out;
    for (const BlockEntry &b : c.blocks) {
        for (const SensorEntry &s : b.sensors)
            if (!s.assigned)
                out.push_back(fmt::format("sensor {} (addr {}) of block {} [{}]", s.id, s.addr, b.id, joined(s.roles)));
        if (!b.derived)
            out.push_back(fmt::format("block {} not derived", b.id));
    }
    for (const SensorEntry &s : c.sensors_without_block)
        if (!s.assigned)
            out.push_back(fmt::format("sensor {} (addr {}), no block", s.id, s.addr));
    // A crossing without an address has an empty list and prints as "addr []".
    for (const SwitchEntry &s : c.switches)
        if (!s.turnout)
            out.push_back(fmt::format("switch {} ({}, addr [{}])", s.id, s.type, fmt::join(s.addresses, ", ")));
    for (const LocoEntry &l : c.locos)
        if (!l.vehicle)
            out.push_back(fmt::format("loco {} (addr {}, {} steps)", l.id, l.addr, l.spcnt));
    return out;
}

} // namespace cv::program::rocrail
