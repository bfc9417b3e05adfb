/*
 * Merges the car files into one catalogue and refuses it unless ids are unique and the names that
 * entries use for each other resolve. build parses the files in order, moves their entries into
 * shared lists and starts checking after the last file, so a module may use a profile from a later
 * file. The first failure ends the build and is returned as text. global does this once for the
 * built-in files and treats a failure as fatal.
 */
#include "cv/tracklib/cars.hpp"

#include <set>

#include "cv/base/check.hpp"

namespace cv::tracklib {

namespace {

// Null when no entry has the id; otherwise a pointer into the list, valid until the list changes.
template <class T>
const T *by_id(const std::vector<T> &list, std::string_view id) {
    for (const T &e : list)
        if (e.id == id)
            return &e;
    return nullptr;
}

// Ids a, b, a give "profile a twice". The set holds views of the entries' own strings, so the list
// must stay unchanged while it is in use.
template <class T>
Status unique_ids(const std::vector<T> &list, std::string_view kind) {
    std::set<std::string_view> seen;
    for (const T &e : list)
        if (!seen.insert(e.id).second)
            return fail(std::string(kind) + " " + e.id + " twice");
    return {};
}

Status check_profile(const CarProfile &p) {
    // A sequence or action without a function passes; only a name that is given must resolve.
    auto names_function = [&](const std::string &code, const std::optional<std::string> &fn) -> Status {
        if (fn && !p.function_by_id(*fn))
            return fail("profile " + p.id + ": sequence " + code + " names function " + *fn +
                        ", which it does not have");
        return {};
    };
    for (const SequenceDef &s : p.sequences) {
        CV_TRY(names_function(s.code.text(), s.function));
        // The extra actions are reported under their sequence's code, where a reader of the file
        // will find them.
        for (const Action &a : s.also)
            CV_TRY(names_function(s.code.text(), a.function));
    }
    for (const MagnetCode &m : p.magnet_patterns)
        if (!p.sequence_by_code(m.text()))
            return fail("profile " + p.id + ": magnet pattern " + m.text() + " is not one of its sequences");
    return {};
}

bool has_state(const std::vector<IrState> &states, std::string_view name) {
    for (const IrState &s : states)
        if (s.name == name)
            return true;
    return false;
}

// The states come in apart from the module so that its own list and those of its presets go
// through the same check; m serves only for the message.
Status check_commands(const IrModuleType &m, const CarProfile &p, const std::vector<IrState> &states) {
    for (const IrState &s : states)
        for (const auto &group : s.sends)
            for (const IrCommand &c : group)
                if (!p.command_by_id(c.cmd))
                    return fail("IR module " + m.id + ": profile " + p.id + " has no command " + c.cmd);
    return {};
}

// The profile is looked up first because the command checks dereference it.
Status check_module(const IrModuleType &m, const CarCatalogue &cat) {
    const CarProfile *p = cat.profile(m.profile);
    if (!p)
        return fail("IR module " + m.id + ": no profile " + m.profile);
    // This also refuses a module with an empty state list.
    if (!has_state(m.states, m.default_state))
        return fail("IR module " + m.id + ": no state " + m.default_state);
    CV_TRY(check_commands(m, *p, m.states));
    for (const IrPreset &pre : m.presets)
        CV_TRY(check_commands(m, *p, pre.states));
    // A preset has no default state of its own, so the module's must exist in the preset's list
    // too.
    for (const IrPreset &pre : m.presets)
        if (!has_state(pre.states, m.default_state))
            return fail("IR module " + m.id + " preset " + pre.id + ": no state " + m.default_state);
    return {};
}

// Text of a failed build inside the stop message: quoted, with quotes,
// backslashes and line breaks escaped.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        // A quote or backslash gets its prefix here and is itself added at the end of the loop; a
        // line break is replaced whole, hence the continue there.
        if (c == '"' || c == '\\')
            out.push_back('\\');
        if (c == '\n') {
            out.append("\\n");
            continue;
        }
        if (c == '\r') {
            out.append("\\r");
            continue;
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

} // namespace

Result<CarCatalogue> CarCatalogue::build(std::span<const CarFileText> files) {
    CarCatalogue cat;
    for (const CarFileText &f : files) {
        auto file = CarFile::from_json(f.text);
        if (!file.ok())
            return fail("cars/" + std::string(f.id) + ".json: " + file.error());
        for (CarProfile &p : file->profiles)
            cat.profiles.push_back(std::move(p));
        for (IrModuleType &m : file->ir_modules)
            cat.ir_modules.push_back(std::move(m));
        for (RoadVehicle &v : file->vehicles)
            cat.vehicles.push_back(std::move(v));
    }
    // Uniqueness comes before the reference checks, since a lookup by id takes the first match and
    // would pass over a second profile of the same name.
    CV_TRY(unique_ids(cat.profiles, "profile"));
    CV_TRY(unique_ids(cat.ir_modules, "IR module"));
    CV_TRY(unique_ids(cat.vehicles, "vehicle"));
    for (const CarProfile &p : cat.profiles)
        CV_TRY(check_profile(p));
    for (const IrModuleType &m : cat.ir_modules)
        CV_TRY(check_module(m, cat));
    for (const RoadVehicle &v : cat.vehicles) {
        if (!cat.profile(v.profile))
            return fail("vehicle " + v.id + ": no profile " + v.profile);
        // Every user of a vehicle model needs its first body.
        if (v.links.empty())
            return fail("vehicle " + v.id + ": no links");
    }
    return cat;
}

// Built on first use, and just once even when several threads call it; the reference stays good
// until the program ends.
const CarCatalogue &CarCatalogue::global() {
    static const CarCatalogue cat = [] {
        auto built = build(builtin_car_files());
        CV_CHECK(built.ok(), "the car catalogue's files: " + quoted(built.error()));
        return std::move(built).value();
    }();
    return cat;
}

const CarProfile *CarCatalogue::profile(std::string_view id) const { return by_id(profiles, id); }
const IrModuleType *CarCatalogue::ir_module_type(std::string_view id) const { return by_id(ir_modules, id); }
const RoadVehicle *CarCatalogue::road_vehicle(std::string_view id) const { return by_id(vehicles, id); }

} // namespace cv::tracklib
