/*
 * Describes the parameters of the track templates, checks the values a caller gives against those
 * descriptions, and finds the parts and the place a template needs. A generator's parameter list
 * says what may be given; read_template_params turns the given values into clean ones with a
 * warning for each change, and the readers in template_values then take them out by type. The
 * library queries reduce a track system to its usable curves, straights, turnouts and buffers. The
 * oval and helix generators at the end tie a parameter list to the routine that lays the track.
 */
#include "ops/templates.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "cv/json/write.hpp"

#include "cv/edit/free_spot.hpp"
#include "cv/edit/helix_fit.hpp"
#include "cv/layout/polygon.hpp"
#include "ops/connect.hpp"
#include "ops/edit_routines.hpp"
#include "cv/tracklib/geometry.hpp"
#include "polygon.hpp"

namespace cv::edit {

json::Value TemplateParam::to_json() const {
    // Members in key order, as every answer's objects are.
    json::Object o;
    // Optional members are left out when unset, while "default" is always written, as null where
    // there is none. A new member has to be put in its alphabetical place by hand.
    if (!choices.empty())
        o.push_back({"choices", json::Value(json::Array(choices.begin(), choices.end()))});
    o.push_back({"default", default_value});
    o.push_back({"key", json::Value(key)});
    o.push_back({"kind", json::Value(kind)});
    o.push_back({"label", json::Value(label)});
    // An integer's bounds are whole numbers, written as such.
    const auto bound = [&](double b) {
        return kind == "integer" ? json::Value(static_cast<std::int64_t>(b)) : json::Value(b);
    };
    if (max)
        o.push_back({"max", bound(*max)});
    if (min)
        o.push_back({"min", bound(*min)});
    if (unit)
        o.push_back({"unit", json::Value(*unit)});
    return json::Value(std::move(o));
}

namespace {

// A parameter value as the warnings show it: a number at its shortest
// (2, 0.25), anything else as its JSON text ("\"3\"", false).
std::string value_text(const json::Value &v) {
    return v.is_number() ? fmt::format("{}", v.to_double()) : json::to_string(v, false);
}
IssueText shown(const json::Value &v) {
    return IssueText{value_text(v)};
}

// The JSON type a parameter takes; none where its description does not say.
enum class Takes : std::uint8_t { Number, Bool, Text, Any };

// The kind decides first. A "choice" is judged by its first choice, or by its default when it has
// none: a radius with numeric choices takes numbers, while one with no choices and a null default
// takes anything.
Takes takes(const TemplateParam &p) {
    if (p.kind == "number" || p.kind == "integer")
        return Takes::Number;
    if (p.kind == "bool")
        return Takes::Bool;
    const json::Value &like = !p.choices.empty() ? p.choices.front() : p.default_value;
    if (like.is_number())
        return Takes::Number;
    if (like.is_string())
        return Takes::Text;
    return Takes::Any;
}

bool of_type(const json::Value &v, Takes t) {
    switch (t) {
    case Takes::Number:
        return v.is_number();
    case Takes::Bool:
        return v.is_bool();
    case Takes::Text:
        return v.is_string();
    case Takes::Any:
        return true;
    }
    return true;
}

// Builds the warning for a value that read_template_params then drops. It names the default when
// there is one; otherwise the parameter counts as not given.
EditWarning wrong_type(const std::string &key, const json::Value &v, const TemplateParam &p,
                       Takes t) {
    const bool dflt = !p.default_value.is_null();
    const std::string was = value_text(v);
    const std::string then = dflt ? "the default " + value_text(p.default_value) + " was used"
                                  : std::string("taken as not given");
    IssueArgs args{{"key", IssueText{key}}, {"value", shown(v)}};
    if (dflt)
        args.emplace_back("default", shown(p.default_value));
    switch (t) {
    case Takes::Bool:
        return EditWarning::make("warn-template-param-not-bool", std::move(args),
                                 fmt::format("{} was {}, not true or false: {}", key, was, then));
    case Takes::Text:
        return EditWarning::make("warn-template-param-not-text", std::move(args),
                                 fmt::format("{} was {}, not a string: {}", key, was, then));
    // Stands for numbers: a parameter that takes any type never gets here, as of_type accepts
    // every value for it.
    default:
        return EditWarning::make(
            dflt ? "warn-template-param-not-number" : "warn-template-param-not-number-none",
            std::move(args), fmt::format("{} was {}, not a number: {}", key, was, then));
    }
}

// A number taken in place of the one given, with the warning that names it.
EditWarning taken_instead(std::string_view key_of, const std::string &key, const json::Value &given,
                          double used, std::string_view why) {
    // `why` is a format string that may hold one {} for the value used: "is more than {}" with 3
    // reads "is more than 3". A text without {} is shown as it stands.
    const std::string was = value_text(given), now = value_text(json::Value(used));
    // The argument's name follows the warning key, so a new key needs its own case here or its
    // value is passed as "min".
    const std::string arg = key_of == "warn-template-param-rounded" ? "used"
                            : key_of == "warn-template-param-above" ? "max"
                                                                    : "min";
    return EditWarning::make(
        std::string(key_of),
        {{"key", IssueText{key}}, {"value", IssueText{was}}, {arg, IssueText{now}}},
        fmt::format("{} {} {}: {} was used", key, was, fmt::format(fmt::runtime(why), now), now));
}

} // namespace

// Keeps the values that fit their description and warns about the rest. Defaults are not filled
// in: a dropped or missing key is simply absent from the result. Choices only settle the type, so
// a number that is not among them still passes.
ReadTemplateParams read_template_params(std::string_view generator,
                                        const std::vector<TemplateParam> &described,
                                        const json::Value &params) {
    ReadTemplateParams out{json::Value(json::Object{}), {}};
    // Parameters that are no object count as none given, without a warning.
    if (!params.is_object())
        return out;
    json::Object kept;
    for (const json::Member &m : params.as_object()) {
        const std::string key(m.key);
        const auto p = std::find_if(described.begin(), described.end(),
                                    [&](const TemplateParam &d) { return d.key == key; });
        if (p == described.end()) {
            out.warnings.push_back(EditWarning::make(
                "warn-template-param-unknown",
                {{"key", IssueText{key}}, {"template", IssueText{std::string(generator)}}},
                fmt::format("{} is not a parameter of {}: ignored", key, generator)));
            continue;
        }
        // Null means not given, so it is dropped without a warning.
        if (m.value.is_null())
            continue;
        const Takes t = takes(*p);
        if (!of_type(m.value, t)) {
            out.warnings.push_back(wrong_type(key, m.value, *p, t));
            continue;
        }
        json::Value v = m.value;
        // Rounding comes before the bounds, and each step replaces the value the next one reports.
        // For an integer from 1 to 3, 3.6 becomes 4 with one warning, then 3 with a second that
        // names 4.
        if (t == Takes::Number) {
            double x = v.to_double();
            // Infinity and not-a-number cannot be rounded to a whole number and are left to the
            // bounds.
            if (p->kind == "integer" && std::isfinite(x) && x != std::round(x)) {
                out.warnings.push_back(taken_instead("warn-template-param-rounded", key, v,
                                                     std::round(x), "is not a whole number"));
                x = std::round(x);
                v = json::Value(x);
            }
            if (p->max && x > *p->max) {
                out.warnings.push_back(
                    taken_instead("warn-template-param-above", key, v, *p->max, "is more than {}"));
                x = *p->max;
                v = json::Value(x);
            } else if (p->min && x < *p->min) {
                out.warnings.push_back(
                    taken_instead("warn-template-param-below", key, v, *p->min, "is less than {}"));
                x = *p->min;
                v = json::Value(x);
            }
            // A whole number as the unsigned integer it is, which the
            // generators' readers of whole numbers take.
            if (p->kind == "integer" && x >= 0 && x < 9e15)
                v = json::Value(static_cast<std::uint64_t>(x));
        }
        kept.push_back({m.key, std::move(v)});
    }
    out.values = json::Value(std::move(kept));
    return out;
}

// Adds the warnings to a failure's message, since a failed call has no outcome to carry them: "no
// room" with two warnings becomes "no room (first; second)".
std::string with_params_not_read(std::string message, const std::vector<EditWarning> &warnings) {
    std::string named;
    for (const EditWarning &w : warnings)
        named += (named.empty() ? "" : "; ") + w.text;
    return named.empty() ? message : message + " (" + named + ")";
}

namespace template_values {

namespace {
// Params that are no object act like an object without the key, so the readers below need no check
// of their own.
const json::Value *member(const json::Value &params, std::string_view key) {
    return params.is_object() ? params.find(key) : nullptr;
}
} // namespace

std::optional<double> number(const json::Value &params, std::string_view key) {
    const json::Value *v = member(params, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->to_double();
}

// Only a value stored as a double is rounded, halves away from zero: 2.5 gives 3. Integers come
// through as they are.
std::optional<double> rounded(const json::Value &params, std::string_view key) {
    const json::Value *v = member(params, key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->kind() == json::Kind::Double ? std::round(v->as_double()) : v->to_double();
}

// Takes nothing but a value stored as an unsigned integer: 2.0 stored as a double, or a negative
// number, counts as not given.
std::optional<std::uint64_t> uint(const json::Value &params, std::string_view key) {
    const json::Value *v = member(params, key);
    if (!v || v->kind() != json::Kind::UInt)
        return std::nullopt;
    return v->as_uint();
}

std::optional<bool> flag(const json::Value &params, std::string_view key) {
    const json::Value *v = member(params, key);
    if (!v || !v->is_bool())
        return std::nullopt;
    return v->as_bool();
}

std::optional<std::string> text(const json::Value &params, std::string_view key) {
    const json::Value *v = member(params, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return v->as_string();
}

} // namespace template_values

namespace templates {

namespace {

// Null both for an unknown part and for a known one without a definition, so callers need a single
// check.
const tracklib::PartDef *resolved_def(const tracklib::Library &lib, std::string_view system,
                                      std::string_view part_no) {
    auto found = lib.find_part(system, part_no);
    return found && found->def ? found->def : nullptr;
}

// Only the text is lowered; `word` must be given in lower case or it never matches.
bool lower_contains(std::string_view text, std::string_view word) {
    std::string low(text);
    std::transform(low.begin(), low.end(), low.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return low.find(word) != std::string::npos;
}

// The one segment of a plain track piece (a single road of a single
// segment) that templates may use; none for any other part.
const tracklib::Seg *plain_segment(const tracklib::Library &lib, std::string_view system,
                                   const tracklib::PartEntry &e) {
    // Any avoid flag rules a plain piece out here, while turnouts are still taken with a flag
    // value of 1.
    if (connect::part_avoid_flags(e) != 0)
        return nullptr;
    const tracklib::PartDef *def = resolved_def(lib, system, e.part_no);
    if (!def || def->kind != tracklib::PartKind::Track || def->roads.size() != 1 ||
        def->roads[0].segs.size() != 1)
        return nullptr;
    return &def->roads[0].segs[0];
}

} // namespace

// The system's plain curves in library order, the first of each size only. Radii within 0.5 mm and
// sweeps within 0.05° count as one size: 360 and 360.4 mm at 30° give one entry, 360 and 361 mm
// two. An unknown system gives an empty list.
std::vector<CurveInfo> curves(const tracklib::Library &lib, std::string_view system) {
    std::vector<CurveInfo> out;
    const tracklib::SystemFile *sys = lib.system(system);
    if (!sys)
        return out;
    for (const tracklib::PartEntry &e : sys->parts) {
        const tracklib::Seg *only = plain_segment(lib, system, e);
        const auto *arc = only ? std::get_if<tracklib::SegArc>(only) : nullptr;
        if (!arc)
            continue;
        // The sign of the sweep is dropped, as a curve can be laid to turn either way by its port.
        CurveInfo c{e.part_no, arc->radius, std::abs(arc->sweep_deg)};
        bool known = std::any_of(out.begin(), out.end(), [&](const CurveInfo &o) {
            return std::abs(o.radius_mm - c.radius_mm) <= 0.5 && std::abs(o.sweep_deg - c.sweep_deg) <= 0.05;
        });
        if (!known)
            out.push_back(std::move(c));
    }
    return out;
}

// Turnouts with exactly two roads named "straight" and "diverging", the first a single straight
// segment and the second holding an arc. Anything else, such as a part with three roads, is passed
// over.
std::vector<TurnoutInfo> turnouts(const tracklib::Library &lib, std::string_view system) {
    std::vector<TurnoutInfo> out;
    const tracklib::SystemFile *sys = lib.system(system);
    if (!sys)
        return out;
    for (const tracklib::PartEntry &e : sys->parts) {
        if (connect::part_avoid_flags(e) >= 2)
            continue;
        const tracklib::PartDef *def = resolved_def(lib, system, e.part_no);
        if (!def || def->kind != tracklib::PartKind::Turnout || def->roads.size() != 2)
            continue;
        auto road = [&](std::string_view name) -> const tracklib::Road * {
            for (const tracklib::Road &r : def->roads)
                if (r.name == name)
                    return &r;
            return nullptr;
        };
        const tracklib::Road *straight = road("straight");
        const tracklib::Road *diverging = road("diverging");
        if (!straight || !diverging || straight->segs.size() != 1)
            continue;
        const auto *seg = std::get_if<tracklib::SegStraight>(&straight->segs[0]);
        if (!seg)
            continue;
        const tracklib::SegArc *arc = nullptr;
        // The first arc gives the radius, even where the road begins or ends with a straight.
        for (const tracklib::Seg &s : diverging->segs)
            if ((arc = std::get_if<tracklib::SegArc>(&s)))
                break;
        if (!arc)
            continue;
        auto from = tracklib::road_start_pose(*def, *diverging);
        auto to = tracklib::road_end_pose(*def, *diverging);
        if (!from || !to || diverging->b >= def->points.size())
            continue;
        TurnoutInfo t;
        t.part_no = e.part_no;
        t.straight_mm = seg->len;
        t.radius_mm = arc->radius;
        // Taken from the poses at both ends of the road, so it is the turn of the whole diverging
        // road and not of the one arc above.
        t.angle_deg = std::abs(connect::normalise_deg(to->heading - from->heading));
        // Read from the part's own coordinates, where y grows to the right: a diverging road from
        // y 0 to y 30 makes a right-hand turnout.
        t.right = def->points[diverging->b].y > def->points[diverging->a].y;
        out.push_back(std::move(t));
    }
    return out;
}

// Plain straights, longest first, with lengths within 0.05 mm of one already listed left out. Of
// such equals the first in the library stays, as the sort comes after.
std::vector<StraightInfo> straights(const tracklib::Library &lib, std::string_view system, bool adapters) {
    std::vector<StraightInfo> out;
    const tracklib::SystemFile *sys = lib.system(system);
    if (!sys)
        return out;
    for (const tracklib::PartEntry &e : sys->parts) {
        // An adapter (`transition`) joins track of another profile: a plan
        // of one system is laid without it.
        if (const tracklib::PartDef *def = resolved_def(lib, system, e.part_no);
            !adapters && def && !def->transition.empty())
            continue;
        const tracklib::Seg *only = plain_segment(lib, system, e);
        const auto *seg = only ? std::get_if<tracklib::SegStraight>(only) : nullptr;
        if (!seg)
            continue;
        bool known = std::any_of(out.begin(), out.end(),
                                 [&](const StraightInfo &o) { return std::abs(o.length_mm - seg->len) <= 0.05; });
        if (!known)
            out.push_back({e.part_no, seg->len});
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const StraightInfo &a, const StraightInfo &b) { return a.length_mm > b.length_mm; });
    return out;
}

// Picks the buffer stop by preference: unlit before lit, then current before discontinued. An
// unlit discontinued one therefore still comes before a lit current one.
std::optional<std::string> buffer_part(const tracklib::Library &lib, std::string_view system) {
    const tracklib::SystemFile *sys = lib.system(system);
    if (!sys)
        return std::nullopt;
    struct Candidate {
        const tracklib::PartEntry *entry;
        bool lit;
        bool discontinued;
    };
    std::vector<Candidate> found;
    for (const tracklib::PartEntry &e : sys->parts) {
        const tracklib::PartDef *def = resolved_def(lib, system, e.part_no);
        // Lighting and availability are read from the wording of the entry's description and note,
        // as words within the text.
        if (def && def->kind == tracklib::PartKind::Buffer)
            found.push_back({&e, lower_contains(e.description, "light"), lower_contains(e.note, "discontinued")});
    }
    // Stable, so that among equals the first in the library wins.
    std::stable_sort(found.begin(), found.end(), [](const Candidate &a, const Candidate &b) {
        if (a.lit != b.lit)
            return !a.lit;
        return !a.discontinued && b.discontinued;
    });
    if (found.empty())
        return std::nullopt;
    return found.front().entry->part_no;
}

// Hands the lengths on in the order given; no value means that no combination came within the
// tolerance.
std::optional<std::vector<std::string>> fill_straights(const std::vector<StraightInfo> &straights,
                                                       double length, double tolerance) {
    std::vector<Straight> list;
    list.reserve(straights.size());
    for (const StraightInfo &s : straights)
        list.push_back({s.part_no, s.length_mm});
    return fill_straight(length, tolerance, list);
}

// The system given in the parameters wins over the fallback, and the fallback over the built-in
// name. Whether the library has it is not checked here.
std::string system_param(const json::Value &params, std::optional<std::string_view> fallback) {
    if (auto s = template_values::text(params, "system"))
        return *s;
    if (fallback)
        return std::string(*fallback);
    return "Maerklin H0 C";
}

// The nearest radius is not sought: any curve less than 1 mm off qualifies, and the one with the
// largest sweep is taken, which needs the fewest pieces. At equal sweep the later one in the list
// wins.
std::optional<CurveInfo> curve_of_radius(const std::vector<CurveInfo> &curves, double radius) {
    std::optional<CurveInfo> best;
    for (const CurveInfo &c : curves)
        if (std::abs(c.radius_mm - radius) < 1 && (!best || c.sweep_deg >= best->sweep_deg))
            best = c;
    return best;
}

// Where a template of this size goes, and whether that differs from the wanted place; the flag
// tells the caller to warn of the move.
TemplateSpot template_spot(const Layout &l, double width, double depth, Vec2 wanted) {
    constexpr double kClearMm = 50;
    if (l.edges.empty() || l.boards.empty())
        return {wanted, false};
    // Only where track already lies there: a template alone on its board
    // keeps the place it was always given.
    if (modules::free_spot_off_track(l, width, depth, kClearMm, wanted) == wanted)
        return {wanted, false};
    if (std::optional<Vec2> p = modules::free_spot_on_board(l, width, depth, kClearMm, wanted))
        return {*p, true};
    // No clear spot on a board: the template stays where it was wanted, and is not reported as
    // moved.
    return {wanted, false};
}

EditWarning moved_template_warning(Vec2 centre) {
    return EditWarning::make("warn-template-moved", {{"x", IssueNum{centre.x, 0}}, {"y", IssueNum{centre.y, 0}}},
                             fmt::format("laid clear of the track already there, centred at {:.0f}, {:.0f}",
                                         centre.x, centre.y));
}

// Finds the point of the given edges that lies farthest outside the boards and warns with its
// distance and place. Without boards there is nothing to be off, so there is no warning. The
// track's line is measured, not its width.
std::optional<EditWarning> off_board_warning(const Layout &l, const std::vector<std::string> &edges) {
    if (l.boards.empty())
        return std::nullopt;
    const auto on_board = [&](Vec2 p) {
        return std::any_of(l.boards.begin(), l.boards.end(),
                           [&](const Board &b) { return outline_contains(b.outline, p); });
    };
    const auto off_by = [&](Vec2 p) {
        double d = std::numeric_limits<double>::infinity();
        // The distance to the nearest side of any board, not of one chosen board, since track may
        // run on from one to the next.
        for (const Board &b : l.boards)
            for (std::size_t k = 0; k < b.outline.size(); ++k)
                d = std::min(d, geom2::segment_distance(p, b.outline[k], b.outline[(k + 1) % b.outline.size()]));
        return d;
    };
    double farthest = 0;
    Vec2 where{};
    for (const std::string &id : edges) {
        const Edge *e = edge_by_id(l, id);
        // An edge that is gone or has no positive length has nothing to sample.
        if (!e || !(e->length_mm > 0))
            continue;
        // Samples lie at most 20 mm apart, both ends included: 250 mm gives 13 steps and 14
        // points. The cap bounds the work on an enormous length, where the samples lie farther
        // apart.
        const double steps = std::clamp(std::ceil(e->length_mm / 20), 1.0, 10000.0);
        for (double k = 0; k <= steps; ++k) {
            const Vec2 p = e->pose_at(e->length_mm * k / steps).pos;
            if (on_board(p))
                continue;
            const double d = off_by(p);
            if (d > farthest) {
                farthest = d;
                where = p;
            }
        }
    }
    // Within a millimetre is on the edge, not off it.
    if (!(farthest >= 1))
        return std::nullopt;
    return EditWarning::make("warn-template-off-board",
                             {{"mm", IssueNum{farthest, 0}}, {"x", IssueNum{where.x, 0}}, {"y", IssueNum{where.y, 0}}},
                             fmt::format("the track reaches {:.0f} mm beyond the boards, at {:.0f}, {:.0f}", farthest,
                                         where.x, where.y));
}

namespace {

// Fills TemplateParam by position, so the order here must follow the order of its members. The
// bounds stay unset until `ranged` adds them.
TemplateParam param(std::string key, std::string label, std::string kind, json::Value def,
                    std::vector<json::Value> choices = {}, std::optional<std::string> unit = std::nullopt) {
    return {std::move(key), std::move(label), std::move(kind), std::move(def), std::move(choices), std::move(unit)};
}

// An empty bound leaves that side open: read_template_params then lets any value through there.
TemplateParam ranged(TemplateParam p, std::optional<double> min, std::optional<double> max) {
    p.min = min;
    p.max = max;
    return p;
}

// The system asked for is the default, whether or not the library lists it.
TemplateParam system_choice(const tracklib::Library &lib, std::string_view system) {
    std::vector<json::Value> names;
    for (const tracklib::SystemFile &s : lib.systems())
        names.emplace_back(s.system);
    return param("system", "Track system", "choice", json::Value(system), std::move(names));
}

// Keeps the order of the library, which helix_params counts on when it takes the second entry.
std::vector<json::Value> radius_choices(const tracklib::Library &lib, std::string_view system) {
    std::vector<json::Value> radii;
    for (const CurveInfo &c : curves(lib, system))
        radii.emplace_back(c.radius_mm);
    return radii;
}

} // namespace

// The parameters without regard to a layout: the default radius is the system's second curve, or
// null with fewer than two.
std::vector<TemplateParam> helix_params(const tracklib::Library &lib, std::string_view system) {
    std::vector<json::Value> radii = radius_choices(lib, system);
    // Copied out before the list is moved into the parameter below.
    json::Value radius_default = radii.size() >= 2 ? radii[1] : json::Value();
    return {
        system_choice(lib, system),
        param("radius", "Radius", "choice", std::move(radius_default), std::move(radii), "mm"),
        ranged(param("turns", "Turns", "number", json::Value(2.0)), 0.25, kMaxHelixTurns),
        param("rise_per_turn", "Rise per turn", "number", json::Value(100.0), {}, "mm"),
        param("total_rise", "Total rise", "number", json::Value(), {}, "mm"),
        ranged(param("tracks", "Tracks", "integer", json::Value(1)), 1, 3),
        param("right", "Clockwise", "bool", json::Value(true)),
    };
}

// The same parameters, with the defaults for rise and radius worked out from the layout. The rise
// is found first, as the radius that fits depends on it.
std::vector<TemplateParam> helix_params(const Layout &l, const tracklib::Library &lib, std::string_view system) {
    std::vector<TemplateParam> out = helix_params(lib, system);
    const double rise = helix_rise_per_turn(l, lib, system);
    // Where no curve the board holds is wide enough for the grade, the
    // widest is offered: it is laid with a warning of its grade.
    const std::optional<double> radius = helix_fit(l, lib, system, 2.0, rise, 1).offered_mm();
    for (TemplateParam &p : out) {
        if (p.key == "rise_per_turn")
            p.default_value = json::Value(rise);
        else if (p.key == "radius")
            p.default_value = radius ? json::Value(*radius) : json::Value();
    }
    return out;
}

// Radius, width and depth default to null, meaning that the oval is sized from the board. The
// sides have only an upper bound, so a small value reaches the generator as given.
std::vector<TemplateParam> oval_params(const tracklib::Library &lib, std::string_view system) {
    return {
        system_choice(lib, system),
        param("radius", "Radius (largest that fits when empty)", "choice", json::Value(),
              radius_choices(lib, system), "mm"),
        ranged(param("width", "Width (board when empty)", "number", json::Value(), {}, "mm"),
               std::nullopt, kMaxOvalSideMm),
        ranged(param("height", "Depth (board when empty)", "number", json::Value(), {}, "mm"),
               std::nullopt, kMaxOvalSideMm),
        param("passing_loop", "Passing loop", "bool", json::Value(false)),
        ranged(param("sidings", "Sidings", "integer", json::Value(0),
                     {json::Value(0), json::Value(1), json::Value(2)}),
               0, 2),
    };
}

} // namespace templates
} // namespace cv::edit

namespace cv::edit::templates {

namespace {

// Ties the oval's parameter list to the routine that lays it. It has no defaults of its own for a
// layout, as a board's size enters only when the oval is laid.
class OvalGenerator final : public TemplateGenerator {
public:
    std::string_view id() const override { return "oval"; }
    std::string_view title() const override { return "Oval that fits"; }
    std::vector<TemplateParam> params(const tracklib::Library &lib, std::string_view system) const override {
        return oval_params(lib, system);
    }
    Result<EditOutcome> generate(Layout &l, const tracklib::Library &lib, const std::optional<EdgeEnd> &at,
                                 const std::optional<Pose> &pose, const json::Value &params) const override {
        return oval(l, lib, at, pose, params);
    }
    bool editable() const override { return false; }
};

// Unlike the oval it overrides layout_params, so that the radius and rise offered already suit the
// layout at hand.
class HelixGenerator final : public TemplateGenerator {
public:
    std::string_view id() const override { return "helix"; }
    std::string_view title() const override { return "Helix"; }
    std::vector<TemplateParam> params(const tracklib::Library &lib, std::string_view system) const override {
        return helix_params(lib, system);
    }
    std::vector<TemplateParam> layout_params(const Layout &l, const tracklib::Library &lib,
                                             std::string_view system) const override {
        return helix_params(l, lib, system);
    }
    Result<EditOutcome> generate(Layout &l, const tracklib::Library &lib, const std::optional<EdgeEnd> &at,
                                 const std::optional<Pose> &pose, const json::Value &params) const override {
        return helix(l, lib, at, pose, params);
    }
    bool editable() const override { return true; }
};

} // namespace

// Makes new generators on each call, owned by the caller, with the oval first. A new template has
// to be added here to be in the list.
std::vector<std::unique_ptr<TemplateGenerator>> generators() {
    std::vector<std::unique_ptr<TemplateGenerator>> out;
    out.push_back(std::make_unique<OvalGenerator>());
    out.push_back(std::make_unique<HelixGenerator>());
    return out;
}

} // namespace cv::edit::templates
