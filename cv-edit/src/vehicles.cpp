/*
 * Selects vehicles of a trains file by the filters in JSON arguments, then either edits them or
 * reports them as JSON. Both paths go through the same picker, which answers positions in the
 * vehicle list, so the edit can write to the records in place. The edit checks its values and its
 * selection before the first write, so a refused call leaves the file as it was.
 */
#include "cv/edit/vehicles.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>

#include "cv/base/unicode_case.hpp"
#include "query_args.hpp"

namespace cv::edit {

namespace {

bool is_loco(const Vehicle &v) { return std::holds_alternative<LocoSpec>(v.kind); }

const Vehicle *vehicle_by_id(const TrainsFile &t, std::string_view id) {
    for (const auto &v : t.vehicles)
        if (v.id == id)
            return &v;
    return nullptr;
}

} // namespace

// The filters narrow each other: a vehicle must pass every one that is given. Positions come back
// in list order, each once even if `ids` repeats an id, and an empty result is not a failure.
// `allow_all` lets a call without any filter pick everything.
Result<std::vector<std::size_t>> pick_vehicles(const TrainsFile &t, const json::Value &args,
                                               bool allow_all) {
    auto ids = arg_array(args, "ids");
    auto kind = arg_string(args, "kind");
    auto consist = arg_string(args, "consist");
    std::optional<std::string> needle;
    if (auto n = arg_string(args, "name_contains"))
        needle = lower_unicode(*n);

    std::optional<std::unordered_set<std::string>> wanted;
    std::optional<std::unordered_set<std::string>> in_consist;
    // Kind "all" counts as having said which vehicles, so it gets past this check even when
    // `allow_all` is false.
    if (!ids && !kind && !consist) {
        if (!allow_all && !needle)
            return fail("say which vehicles: ids, kind (car, loco or all), consist or name_contains");
    } else {
        if (ids) {
            // From here on the set exists, and an id list without any string picks nothing,
            // whereas an unset `wanted` filters nothing.
            wanted.emplace();
            // Unknown ids are gathered first, so that one message names them all.
            std::string unknown;
            for (const auto &v : *ids) {
                if (!v.is_string())
                    continue;
                wanted->insert(v.as_string());
                if (!vehicle_by_id(t, v.as_string())) {
                    if (!unknown.empty())
                        unknown += ", ";
                    unknown += v.as_string();
                }
            }
            if (!unknown.empty())
                return fail("no vehicle " + unknown);
        }
        if (consist) {
            auto it = std::find_if(t.consists.begin(), t.consists.end(),
                                   [&](const Consist &c) { return c.id == *consist; });
            if (it == t.consists.end())
                return fail("no consist " + std::string(*consist));
            in_consist.emplace();
            for (const auto &cv : it->vehicles)
                in_consist->insert(cv.vehicle);
        }
    }

    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < t.vehicles.size(); ++i) {
        const auto &v = t.vehicles[i];
        if (wanted && !wanted->contains(v.id))
            continue;
        // Only "loco" and "car" drop vehicles; "all" passes both tests.
        if (kind && *kind == "loco" && !is_loco(v))
            continue;
        if (kind && *kind == "car" && is_loco(v))
            continue;
        if (in_consist && !in_consist->contains(v.id))
            continue;
        // A match in either the id or the name is enough; both are lowered like the needle, so
        // case does not matter.
        if (needle && lower_unicode(v.id).find(*needle) == std::string::npos &&
            lower_unicode(v.name).find(*needle) == std::string::npos)
            continue;
        out.push_back(i);
    }
    return out;
}

Result<VehiclesChanged> set_vehicles(TrainsFile &t, const json::Value &args) {
    if (auto kind = arg_string(args, "kind"); kind && *kind != "loco" && *kind != "car" && *kind != "all")
        return fail("kind " + std::string(*kind) + ": car, loco or all");
    std::optional<bool> detected;
    if (const auto *d = arg(args, "detected"); d && d->is_bool())
        detected = d->as_bool();
    std::optional<double> length;
    if (const auto *n = arg(args, "length_mm"); n && n->is_number()) {
        length = n->to_double();
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(*length >= 10 && *length <= 2000))
            return fail("length_mm: 10 to 2000");
    }
    if (!length && !detected)
        return fail("nothing to set: detected and/or length_mm");
    CV_ASSIGN_OR_RETURN(auto picked, pick_vehicles(t, args, false));

    VehiclesChanged out;
    out.picked = picked.size();
    for (std::size_t i : picked) {
        auto &v = t.vehicles[i];
        bool changed = false;
        // Values are compared before writing, so `changed_ids` holds only real changes: with three
        // vehicles picked and one already as asked, `picked` is 3 and two ids are listed.
        if (detected && v.detected != *detected) {
            v.detected = *detected;
            changed = true;
        }
        if (length && v.length_over_buffers_mm != *length) {
            v.length_over_buffers_mm = *length;
            changed = true;
        }
        if (changed)
            out.changed_ids.push_back(v.id);
    }
    return out;
}

json::Value vehicles_query(const TrainsFile &t, const json::Value &args) {
    auto picked = pick_vehicles(t, args, true);
    if (!picked)
        return error_reply(picked.error());
    json::Array list;
    // Counted over the picked vehicles only, not the whole file.
    std::uint64_t detected = 0;
    for (std::size_t i : *picked) {
        const auto &v = t.vehicles[i];
        if (v.detected)
            ++detected;
        json::Array consists;
        for (const auto &c : t.consists) {
            // A consist is listed once even if it holds the vehicle twice, and a vehicle in
            // several consists lists them all.
            bool has = std::any_of(c.vehicles.begin(), c.vehicles.end(),
                                   [&](const ConsistVehicle &e) { return e.vehicle == v.id; });
            if (has)
                consists.emplace_back(c.id);
        }
        list.emplace_back(json::make_object({
            {"id", json::Value(v.id)},
            {"name", json::Value(v.name)},
            {"kind", json::Value(is_loco(v) ? "loco" : "car")},
            {"detected", json::Value(v.detected)},
            {"length_mm", finite_or_null_value(v.length_over_buffers_mm)},
            {"consists", json::Value(std::move(consists))},
        }));
    }
    return json::Value(json::make_object({
        {"count", json::Value(static_cast<std::uint64_t>(picked->size()))},
        {"detected", json::Value(detected)},
        {"vehicles", json::Value(std::move(list))},
    }));
}

} // namespace cv::edit
