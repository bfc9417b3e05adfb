/*
 * Carries out the commands for bridges, outputs, building lights, track marks and catenary masts
 * on the layout in place. Placing works on a copy of the given record, fills in what it lacks,
 * then replaces the record of the same id or appends it. Track marks go through mark_pieces with a
 * small function that sets the flag on each edge. Placing a bridge, setting a light and setting
 * mast pins check their input before the first change.
 */
#include "ops/lineside_commands.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "ops/add_piece.hpp"
#include "ops/attribute_commands.hpp"
#include "ops/bridge_kits.hpp"
#include "ops/object_commands.hpp"
#include "ops/removal.hpp"
#include "cv/layout/bridges.hpp"
#include "cv/layout/join.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::edit {

namespace {

EditOutcome plain(std::string label, std::string key) {
    return EditOutcome::make(std::move(label)).with_key(std::move(key), {});
}

// The first record with the record's id takes its place, else it is appended.
template <class R>
void put(std::vector<R> &list, R record) {
    auto it = std::find_if(list.begin(), list.end(), [&](const R &r) { return r.id == record.id; });
    if (it != list.end())
        *it = std::move(record);
    else
        list.push_back(std::move(record));
}

EditOutcome by_flag(bool flag, const char *on_label, const char *on_key, const char *off_label,
                    const char *off_key) {
    return flag ? plain(on_label, on_key) : plain(off_label, off_key);
}

} // namespace

Result<EditOutcome> place_bridge_op(Layout &l, const PlaceBridge &c) {
    Bridge b = c.bridge;
    const Edge *e = edge_by_id(l, b.edge);
    if (!e)
        return fail("no edge " + b.edge);
    // An offset that does not fit the edge fails the command here, before the bridge list is
    // touched.
    CV_TRY(command::offset_on_edge(*e, b.offset_mm));
    // The result is null both for an unknown kit and for one that is not a bridge or ramp, hence
    // one message for both.
    const tracklib::Kit *kit =
        bridges::as_bridge_kit(tracklib::kits::find_kit(b.kit.maker, b.kit.part_no));
    if (!kit)
        return fail(b.kit.maker + " " + b.kit.part_no + " is no bridge or ramp piece in the library");
    // An empty id means a new bridge. A given id is kept, so `put` replaces the bridge that has
    // it.
    if (b.id.empty())
        b.id = next_bridge_id(l);
    // `!(x > 0)` so that a length that is not a number takes the kit's too.
    if (!(b.length_mm > 0))
        b.length_mm = kit->size_mm[0];
    // Built before the next line moves `b` away.
    const std::string label = b.kit.maker + " " + b.kit.part_no;
    put(l.bridges, std::move(b));
    return EditOutcome::make("Place bridge " + label).with_key("ed-bridge-place", {{"kit", IssueText{label}}});
}

Result<EditOutcome> remove_bridge_op(Layout &l, const RemoveBridge &c) {
    // by_id returns how many records it removed, so zero means the id was not there.
    if (removal::by_id(l.bridges, c.id) == 0)
        return fail("no bridge " + c.id);
    return plain("Remove bridge", "ed-bridge-remove");
}

Result<EditOutcome> place_output_op(Layout &l, const PlaceOutput &c) {
    Output o = c.output;
    if (o.id.empty())
        o.id = next_free_id("out", l.outputs);
    put(l.outputs, std::move(o));
    return plain("Set output", "ed-output");
}

Result<EditOutcome> remove_output_op(Layout &l, const RemoveOutput &c) {
    if (removal::by_id(l.outputs, c.id) == 0)
        return fail("no output " + c.id);
    return plain("Remove output", "ed-output-remove");
}

Result<EditOutcome> set_light_op(Layout &l, const SetLight &c) {
    bool found = std::any_of(l.buildings.begin(), l.buildings.end(),
                             [&](const Building &b) { return b.id == c.building; });
    if (!found)
        return fail("no building " + c.building);
    // Released from its old output first, so that the building does not end up on two. Without an
    // address this is the whole job: the light is simply taken off.
    removal::release_light(l, c.building);
    if (c.address) {
        auto it = std::find_if(l.outputs.begin(), l.outputs.end(),
                               [&](const Output &o) { return o.port.address == *c.address; });
        // An output already on this address is shared: the building joins its list, and the
        // output's name, port and other buildings stay. With several such outputs the first one
        // gets it.
        if (it != l.outputs.end()) {
            it->buildings.push_back(c.building);
        } else {
            // No output listens on the address yet, so one is made for this building alone. For
            // address 12 it is named "Light 12" and is on at green.
            Output o;
            o.id = next_free_id("light", l.outputs);
            o.name = "Light " + std::to_string(*c.address);
            o.port = Port{*c.address, std::nullopt};
            o.on = PortColor::green;
            o.buildings = {c.building};
            l.outputs.push_back(std::move(o));
        }
    }
    return plain("Set light", "ed-light");
}

Result<EditOutcome> set_tunnel_op(Layout &l, const SetTunnel &c) {
    command::mark_pieces(l, c.edges, [&](Edge &e) { e.tunnel = c.tunnel; });
    return by_flag(c.tunnel, "Mark as tunnel", "ed-tunnel", "Mark as open track", "ed-open-track");
}

Result<EditOutcome> set_catenary_op(Layout &l, const SetCatenary &c) {
    // A table's bridge moves under no wire: a wire along it would span the
    // pit from stop to stop. The wire ends at the stops' tracks.
    std::map<std::string, const Table *, std::less<>> bridge_of;
    // Filled only when the wire is being put up. Taking it off finds an empty map, so a flag still
    // set on a table's bridge is cleared like any other.
    if (c.catenary)
        for (const Table &t : l.tables)
            for (const TablePosition &p : t.positions)
                bridge_of.try_emplace(p.edge, &t);
    std::vector<const Table *> left_out;
    command::mark_pieces(l, c.edges, [&](Edge &e) {
        if (auto it = bridge_of.find(e.id); it != bridge_of.end()) {
            // A table may have many bridge edges in the choice but is named once in the warning,
            // in the order first met.
            if (std::find(left_out.begin(), left_out.end(), it->second) == left_out.end())
                left_out.push_back(it->second);
            return;
        }
        e.catenary = c.catenary;
    });
    EditOutcome out = by_flag(c.catenary, "Put under catenary", "ed-catenary",
                              "Take off the catenary", "ed-no-catenary");
    if (!left_out.empty()) {
        std::string tables;
        for (const Table *t : left_out) {
            if (!tables.empty())
                tables += ", ";
            // Reads like "t1 (part number)", or just the id when the table has no part number.
            tables += t->part_no.empty() ? t->id : t->id + " (" + t->part_no + ")";
        }
        out.warnings.push_back(EditWarning::make(
            "warn-catenary-table", {{"tables", IssueText{tables}}},
            "No contact wire over the bridge of " + tables + ": the wire ends at the pit"));
    }
    return out;
}

// The closure mark is kept both on the edges and in the plan's flex edits, and the two must agree.
// The ids of the flex pieces are gathered while marking the edges, as a set because several edges
// may share one.
Result<EditOutcome> set_closure_op(Layout &l, const SetClosure &c) {
    std::set<std::string> flexes;
    command::mark_pieces(l, c.edges, [&](Edge &e) {
        e.closure = c.closure;
        if (auto id = flex_id(e))
            flexes.insert(std::move(*id));
    });
    for (FlexEdit &f : l.plan_edits.flex)
        if (flexes.contains(f.id))
            f.closure = c.closure;
    return by_flag(c.closure, "Mark as closure", "ed-closure", "Mark as original track", "ed-no-closure");
}

// The given list replaces all pins rather than adding to them, so an empty list clears them. Each
// edge is looked up first, so one missing track leaves the old pins as they were.
Result<EditOutcome> set_mast_pins_op(Layout &l, const SetMastPins &c) {
    for (const MastPin &p : c.pins)
        if (!edge_by_id(l, p.edge))
            return fail("no such track " + p.edge);
    l.mast_pins = c.pins;
    return plain("Move catenary mast", "ed-mast");
}

} // namespace cv::edit
