/*
 * Applies edit commands to a Layout: a command tests its input where there is something to test,
 * changes the layout's list, and returns an EditOutcome with a label and a message key. The
 * templates place and remove do the list work shared by many object kinds, while the functions in
 * namespace command test positions and paths. Tests must come before the list change, because
 * nothing here undoes a change once it is made.
 */
#include "ops/object_commands.hpp"

#include <algorithm>
#include <string>

#include "cv/base/text.hpp"
#include "ops/add_piece.hpp"
#include "ops/removal.hpp"
#include "cv/layout/cars.hpp"
#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/kits.hpp"

namespace cv::edit {

namespace command {

Status offset_on_edge(const Edge &e, double offset_mm) {
    // Written as the condition for success, so that NaN, which compares false with everything,
    // falls through to the failure. On a 200 mm edge, 0 and 200 pass and 200.5 fails.
    if (offset_mm >= 0 && offset_mm <= e.length_mm)
        return {};
    return fail(tracklib::number_text(offset_mm) + " mm is not on " + e.id + " (" +
                tracklib::number_text(e.length_mm) + " mm long)");
}

// Tests run from general to specific: the edge must be found before its guide flag or length can
// be read, so the message names the first thing that is wrong.
Status guide_position_check(const Layout &l, std::string_view edge, double offset_mm) {
    const Edge *e = edge_by_id(l, edge);
    if (!e)
        return fail("no edge " + std::string(edge));
    if (!e->guide)
        return fail(std::string(edge) + " is not a car system's guide");
    return offset_on_edge(*e, offset_mm);
}

Status local_photo_path(std::string_view path) {
    auto slash = [](char c) { return c == '/' || c == '\\'; };
    bool share = path.size() >= 2 && slash(path[0]) && slash(path[1]);
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto scheme_char = [&](char c) {
        return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };
    // Two letters at least, so that a drive ("C:\photos") is not a scheme.
    std::size_t colon = path.find(':');
    bool url = colon != std::string_view::npos && colon >= 2 && alpha(path[0]) &&
               std::all_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(colon), scheme_char);
    if (share || url)
        return fail("photo path " + std::string(path) + " is not a local file");
    return {};
}

} // namespace command

namespace {

// The place pattern's last steps: a free id for an empty one, then in the
// place of the record with that id, or at the end.
template <class R>
void place(std::vector<R> &list, R record, std::string_view prefix) {
    // The id is chosen before the search below; being free, it matches no record, and the new one
    // is appended. The record is a copy, so the command itself keeps its empty id.
    if (record.id.empty())
        record.id = next_free_id(prefix, list);
    // A match is overwritten whole and keeps its position in the list, so the caller must pass a
    // complete record, not just the changed fields.
    auto it = std::find_if(list.begin(), list.end(), [&](const R &r) { return r.id == record.id; });
    if (it != list.end())
        *it = std::move(record);
    else
        list.push_back(std::move(record));
}

template <class R>
Status remove(std::vector<R> &list, std::string_view id, std::string_view kind) {
    // The removal happens inside this condition; a result of zero means no record matched.
    if (removal::by_id(list, id) == 0)
        return fail("no " + std::string(kind) + " " + std::string(id));
    return {};
}

// For outcomes whose message takes no arguments; commands that report a name or a count build
// theirs directly.
EditOutcome plain(std::string label, std::string key) {
    return EditOutcome::make(std::move(label)).with_key(std::move(key), {});
}

Status kit_exists(const Building &b) {
    if (!tracklib::kits::find_kit(b.maker, b.part_no))
        return fail("no kit " + b.maker + " " + b.part_no + " in the library");
    return {};
}

} // namespace

Result<EditOutcome> place_building_op(Layout &l, const PlaceBuilding &c) {
    const Building &b = c.building;
    std::string name;
    if (b.placeholder) {
        name = b.placeholder->name.empty() ? std::string("placeholder") : b.placeholder->name;
    } else {
        // A stored building whose kit the library lacks may still be moved
        // and turned: it keeps the kit it was stored with.
        const bool same_kit = std::any_of(l.buildings.begin(), l.buildings.end(), [&](const Building &x) {
            // An empty id means a new building, which must not pass as a stored one. Changing the
            // maker or part number, or turning a placeholder into a kit, also brings the catalogue
            // test back.
            return !b.id.empty() && x.id == b.id && !x.placeholder && x.maker == b.maker &&
                   x.part_no == b.part_no;
        });
        if (!same_kit)
            CV_TRY(kit_exists(b));
        name = b.maker + " " + b.part_no;
    }
    place(l.buildings, b, "b");
    return EditOutcome::make("Place " + name).with_key("ed-building", {{"kit", IssueText{name}}});
}

Result<EditOutcome> place_buildings_op(Layout &l, const PlaceBuildings &c) {
    // A placeholder is no kit: every building here must come from the catalogue.
    for (const Building &b : c.buildings)
        CV_TRY(kit_exists(b));
    // Runs only after every kit has been found, so one unknown kit leaves the layout untouched.
    // Each building is appended before the next id is chosen, so two buildings without ids get
    // different ones.
    for (Building b : c.buildings) {
        if (b.id.empty())
            b.id = next_free_id("b", l.buildings);
        l.buildings.push_back(std::move(b));
    }
    const std::size_t n = c.buildings.size();
    return EditOutcome::make("Place " + std::to_string(n) + " kits")
        .with_key("ed-buildings", {{"n", IssueNum{static_cast<double>(n), 0}}});
}

// Works on the whole layout through the removal module, unlike the other remove commands here,
// which hand over a single list.
Result<EditOutcome> remove_building_op(Layout &l, const RemoveBuilding &c) {
    if (removal::remove_building(l, c.id) == 0)
        return fail("no building " + c.id);
    return plain("Remove building", "ed-building-remove");
}

// Changes only the fields the command carries; an absent one keeps its stored value. The stop test
// is the last that can fail and precedes the first assignment, so a refused command changes
// nothing.
Result<EditOutcome> set_table_op(Layout &l, const SetTable &c) {
    auto t = std::find_if(l.tables.begin(), l.tables.end(), [&](const Table &x) { return x.id == c.id; });
    if (t == l.tables.end())
        return fail("no table " + c.id);
    if (c.default_position) {
        // A table without positions has no stop to match, so any default given for it is refused.
        bool stop = std::any_of(t->positions.begin(), t->positions.end(),
                                [&](const TablePosition &p) { return p.name == *c.default_position; });
        if (!stop)
            return fail(c.id + ": no stop " + *c.default_position);
        t->default_position = *c.default_position;
    }
    // Zero or a negative speed clears the stored one: 0 resets it, 40 is stored.
    if (c.speed) {
        if (*c.speed > 0)
            t->speed = *c.speed;
        else
            t->speed.reset();
    }
    // Address 0 means none and clears the field; any other value is stored.
    if (c.address) {
        if (*c.address != 0)
            t->address = *c.address;
        else
            t->address.reset();
    }
    return plain("Set table", "ed-table");
}

Result<EditOutcome> place_scene_op(Layout &l, const PlaceScene &c) {
    const Scene &s = c.scene;
    // Label "2" and name "Mill" give "2 Mill". Trimming drops the space left over when a label
    // comes with an empty name.
    std::string name = s.label.empty() ? s.name : std::string(trim_unicode(s.label + " " + s.name));
    place(l.scenes, s, "sc");
    return EditOutcome::make("Mark scene " + name).with_key("ed-scene", {{"name", IssueText{name}}});
}

Result<EditOutcome> remove_scene_op(Layout &l, const RemoveScene &c) {
    CV_TRY(remove(l.scenes, c.id, "scene"));
    return plain("Remove scene", "ed-scene-remove");
}

Result<EditOutcome> place_photo_op(Layout &l, const PlacePhoto &c) {
    CV_TRY(command::local_photo_path(c.photo.path));
    place(l.photos, c.photo, "photo");
    return plain("Pin photo", "ed-photo");
}

Result<EditOutcome> remove_photo_op(Layout &l, const RemovePhoto &c) {
    CV_TRY(remove(l.photos, c.id, "photo"));
    return plain("Remove photo", "ed-photo-remove");
}

Result<EditOutcome> place_cable_car_op(Layout &l, const PlaceCableCar &c) {
    place(l.cable_cars, c.car, "cable");
    return plain("Place cable car", "ed-cable");
}

Result<EditOutcome> remove_cable_car_op(Layout &l, const RemoveCableCar &c) {
    CV_TRY(remove(l.cable_cars, c.id, "cable car"));
    return plain("Remove cable car", "ed-cable-remove");
}

Result<EditOutcome> place_hatch_op(Layout &l, const PlaceHatch &c) {
    // Fewer than three points cannot enclose an area.
    if (c.hatch.outline.size() < 3)
        return fail("a hatch needs an outline of three points or more");
    place(l.hatches, c.hatch, "hatch");
    return plain("Place access hatch", "ed-hatch");
}

Result<EditOutcome> remove_hatch_op(Layout &l, const RemoveHatch &c) {
    CV_TRY(remove(l.hatches, c.id, "hatch"));
    return plain("Remove access hatch", "ed-hatch-remove");
}

Result<EditOutcome> place_signal_op(Layout &l, const PlaceSignal &c) {
    // A signal stands beside any track, not only the car system's guides.
    const Edge *e = edge_by_id(l, c.signal.edge);
    if (!e)
        return fail("no edge " + c.signal.edge);
    // The null test above must come first, as this dereferences the edge. The guide test is left
    // out on purpose, since it would refuse ordinary track.
    CV_TRY(command::offset_on_edge(*e, c.signal.offset_mm));
    place(l.signals, c.signal, "sig");
    return plain("Place signal", "ed-signal");
}

Result<EditOutcome> remove_signal_op(Layout &l, const RemoveSignal &c) {
    CV_TRY(remove(l.signals, c.id, "signal"));
    return plain("Remove signal", "ed-signal-remove");
}

Result<EditOutcome> place_magnet_op(Layout &l, const PlaceMagnet &c) {
    CV_TRY(command::guide_position_check(l, c.magnet.edge, c.magnet.offset_mm));
    place(l.magnets, c.magnet, "mag");
    return plain("Place magnet", "ed-magnet");
}

Result<EditOutcome> remove_magnet_op(Layout &l, const RemoveMagnet &c) {
    CV_TRY(remove(l.magnets, c.id, "magnet"));
    return plain("Remove magnet", "ed-magnet-remove");
}

Result<EditOutcome> place_ir_module_op(Layout &l, const PlaceIrModule &c) {
    const IrModule &m = c.module;
    // Every output must lie on a guide; the first that does not stops the command before the
    // module is stored.
    for (const IrOutput &o : m.outputs)
        CV_TRY(command::guide_position_check(l, o.edge, o.offset_mm));
    // Compares counts only: with two outputs, a state with three sends is refused, while one with
    // fewer sends than outputs is accepted.
    for (const IrState &s : m.states)
        if (s.sends.size() > m.outputs.size())
            return fail("a state sends on an LED the module does not have");
    // The default state is looked up in the module being placed, not in the one it may replace.
    if (!ir_state_by_name(m, m.default_state))
        return fail("no state " + m.default_state);
    place(l.ir_modules, m, "ir");
    return plain("Place IR module", "ed-beacon");
}

Result<EditOutcome> remove_ir_module_op(Layout &l, const RemoveIrModule &c) {
    CV_TRY(remove(l.ir_modules, c.id, "IR module"));
    return plain("Remove IR module", "ed-beacon-remove");
}

} // namespace cv::edit
