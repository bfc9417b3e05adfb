/*
 * Turns a part with a JSON template into a concrete part definition for chosen values.
 * `instantiate` first has `resolve_values` check the values and fill in defaults, then
 * `expand_template` evaluates the template's expressions, reads the result as a part and places
 * points that only a road's end defines. The template itself is never changed, as substitution
 * works on a copy.
 */
#include "cv/tracklib/params.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cv/tracklib/geometry.hpp"

namespace cv::tracklib::params {

namespace {

// Forgives rounding at the limits: with a maximum of 30, 30.0000000005 passes and 30.00000001 does
// not. An accepted value is passed on as it is, not clamped.
constexpr double kRangeTolerance = 0.000000001;

// "°" right after the number for degrees, else a blank and the unit.
std::string unit_text(const std::string &unit) {
    if (unit == "deg")
        return "\u00B0";
    if (unit.empty())
        return {};
    return " " + unit;
}

// Strictly ascending, so a repeated key counts as unordered too and makes the caller rebuild the
// object.
bool key_ordered(const json::Object &o) {
    for (std::size_t i = 1; i < o.size(); ++i)
        if (!(o[i - 1].key < o[i].key))
            return false;
    return true;
}

// Works in place and may leave `v` half replaced on an error, which is why `substitute` hands it a
// copy. Only strings containing "$" are evaluated, each as one whole expression that becomes a
// number; other strings stay text.
Status substitute_in(json::Value &v, const ParamValues &values, int depth) {
    if (depth > kMaxTemplateDepth)
        return fail("template nested deeper than " + std::to_string(kMaxTemplateDepth) + " levels");
    if (v.is_string()) {
        std::string_view s = v.as_string();
        if (s.find('$') == std::string::npos)
            return {};
        CV_ASSIGN_OR_RETURN(double d, evaluate(s, values));
        // JSON has no NaN or infinity, so such a result becomes null.
        v = std::isfinite(d) ? json::Value(d) : json::Value(nullptr);
        return {};
    }
    if (v.is_array()) {
        for (json::Value &e : v.as_array())
            CV_TRY(substitute_in(e, values, depth + 1));
        return {};
    }
    if (v.is_object()) {
        // Members are met in key order, later keys winning, as the stored
        // template holds them.
        if (!key_ordered(v.as_object()))
            v = json::Value(json::make_object(std::move(v.as_object())));
        for (json::Member &m : v.as_object())
            CV_TRY(substitute_in(m.value, values, depth + 1));
    }
    return {};
}

} // namespace

// Rejects names the part does not define before looking at ranges. The result holds a value for
// each parameter, and defaults go through the same range check as given values.
Result<ParamValues> resolve_values(std::span<const ParamDef> params, const ParamValues &given) {
    for (const auto &entry : given) {
        const std::string &name = entry.first;
        bool known = std::any_of(params.begin(), params.end(), [&](const ParamDef &p) { return p.name == name; });
        if (!known)
            return fail("the part has no value " + name);
    }
    ParamValues out;
    for (const ParamDef &p : params) {
        auto it = given.find(p.name);
        double v = it != given.end() ? it->second : p.default_value;
        if (!std::isfinite(v) || !(p.min - kRangeTolerance <= v && v <= p.max + kRangeTolerance)) {
            std::string unit = unit_text(p.unit);
            return fail(p.name + " must lie between " + number_text(p.min) + unit + " and " + number_text(p.max) +
                        unit);
        }
        out[p.name] = v;
    }
    return out;
}

Result<json::Value> substitute(const json::Value &tmpl, const ParamValues &values) {
    json::Value copy = tmpl;
    CV_TRY(substitute_in(copy, values, 0));
    return copy;
}

Result<PartDef> expand_template(const json::Value &tmpl, const ParamValues &values) {
    CV_ASSIGN_OR_RETURN(json::Value copy, substitute(tmpl, values));

    // Points without "x" get a place of (0, 0, 0) for reading; a road that
    // ends at one gives it its real place below.
    std::vector<bool> unplaced;
    if (copy.is_object()) {
        json::Value *points = copy.find("points");
        if (points && points->is_array()) {
            json::Array &list = points->as_array();
            unplaced.assign(list.size(), false);
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (!list[i].is_object())
                    return fail("point " + std::to_string(i) + " is not an object");
                auto &&pt = list[i].as_object();
                // "x" alone decides: a point that has it is left alone, and one without it also
                // has any "y" or "heading" replaced by 0.
                if (list[i].find("x"))
                    continue;
                for (const char *key : {"x", "y", "heading"})
                    json::set_member(pt, key, json::Value(0));
                unplaced[i] = true;
            }
        }
    }

    auto read = part_def_from_value(std::move(copy));
    if (!read.ok())
        return fail("template: " + read.error());
    PartDef def = std::move(read).value();

    // Zero if the template has no point list, so the loop below then skips every road.
    const std::size_t n = std::min(unplaced.size(), def.points.size());
    // Roads are taken in their listed order, each starting from the places known so far. For a
    // chain 0 to 1 to 2, the road to 1 must come before the road to 2. The first road to give a
    // point its place wins, and points with their own "x" never move.
    for (const Road &r : def.roads) {
        if (r.a >= n || r.b >= n || !unplaced[r.b])
            continue;
        auto end = road_end_pose(def, r);
        if (!end)
            continue;
        PointDef &b = def.points[r.b];
        b.x = end->pos.x;
        b.y = end->pos.y;
        b.heading = end->heading;
        unplaced[r.b] = false;
    }
    for (std::size_t i = 0; i < unplaced.size(); ++i)
        if (unplaced[i])
            return fail("point " + std::to_string(i) + " has no place and no road ends there");
    return def;
}

// Without a template, `found` is returned as it is and `given` is not even checked, so unknown
// names cause no error there.
Result<PartDef> instantiate(const PartEntry &entry, const PartDef &found, const ParamValues &given) {
    if (!entry.template_value || entry.template_value->is_null())
        return found;
    CV_ASSIGN_OR_RETURN(ParamValues values, resolve_values(entry.params, given));
    return expand_template(*entry.template_value, values);
}

} // namespace cv::tracklib::params
