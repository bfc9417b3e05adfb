/*
 * Answers named questions about a layout, its trains and the track catalogue with JSON values.
 * `query` picks the handler by name; the handlers collect entries from the layout or the library,
 * and some answers are built in other modules. Arguments are read leniently, so a missing or
 * wrongly typed member counts as not given. An unknown query or track system comes back as an
 * object with an `error` member, so a caller has to look for that before reading the reply. The
 * layout, trains and library are taken as const and are not changed.
 */
#include "cv/edit/queries.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "cv/base/text.hpp"
#include "cv/base/unicode_case.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/edit/parts.hpp"
#include "cv/edit/routines.hpp"
#include "session/report.hpp"
#include "systems.hpp"
#include "cv/edit/vehicles.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/consist.hpp"
#include "cv/layout/runs.hpp"
#include "cv/tracklib/geometry.hpp"
#include "cv/tracklib/system_names.hpp"
#include "query_args.hpp"
#include "render_query.hpp"
#include "rules_query.hpp"
#include "substructure_query.hpp"

namespace cv::edit {

namespace {

using json::Value;

// The cast fixes the JSON kind as an unsigned integer, whatever type `size_t` is on the platform.
Value uint_value(std::size_t n) { return Value(static_cast<std::uint64_t>(n)); }

// Keeps the front of the list in its order; a limit of 0 empties it. Callers move their array in,
// so they must read its full size beforehand.
json::Array first_n(json::Array all, std::uint64_t limit) {
    if (all.size() > limit)
        all.resize(static_cast<std::size_t>(limit));
    return all;
}

// Whatever is neither a straight nor an arc is reported as a polyline, so a new geometry type
// would need its own case here.
const char *geometry_name(const Geometry &g) {
    if (std::holds_alternative<Straight>(g))
        return "straight";
    if (std::holds_alternative<Arc>(g))
        return "arc";
    return "polyline";
}

// A board without bounds is skipped, so the list can be shorter than the layout's boards. The
// position is the smallest corner of the bounding box, and width and depth run along x and y.
json::Array board_entries(const Layout &l) {
    json::Array out;
    for (const auto &b : l.boards) {
        auto bb = b.bounds();
        if (!bb)
            continue;
        out.emplace_back(json::make_object({
            {"name", Value(b.name)},
            {"x", finite_or_null(bb->min.x)},
            {"y", finite_or_null(bb->min.y)},
            {"width_mm", finite_or_null(bb->max.x - bb->min.x)},
            {"depth_mm", finite_or_null(bb->max.y - bb->min.y)},
        }));
    }
    return out;
}

// Groups the edges by layer and finds the lowest and highest known height in each. The extremes
// start at opposite infinities so that the first known height replaces them; a level with no known
// height still has them at the end, and they go to `finite_or_null`.
json::Array level_entries(const Layout &l) {
    struct Level {
        std::size_t edges = 0;
        double lo = std::numeric_limits<double>::infinity();
        double hi = -std::numeric_limits<double>::infinity();
    };
    std::map<std::string, Level> levels; // std::string orders by bytes
    for (const auto &e : l.edges) {
        // Edges without a layer are gathered under one visible key, since an empty level name
        // would tell the reader nothing.
        auto &lv = levels[e.layer.empty() ? std::string("(none)") : e.layer];
        double a = e.height_a;
        double b = e.height_b;
        // NaN stands for an unknown height. When one end is unknown the other serves as both
        // minimum and maximum: heights NaN and 50 give 50 and 50. When both are unknown the
        // results stay NaN and are skipped below, though the edge is still counted.
        double m = std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b);
        double M = std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b);
        ++lv.edges;
        if (!std::isnan(m))
            lv.lo = std::min(lv.lo, m);
        if (!std::isnan(M))
            lv.hi = std::max(lv.hi, M);
    }
    json::Array out;
    for (const auto &[key, lv] : levels)
        out.emplace_back(json::make_object({
            {"level", Value(key)},
            {"edges", uint_value(lv.edges)},
            {"z_min", finite_or_null(lv.lo)},
            {"z_max", finite_or_null(lv.hi)},
        }));
    return out;
}

// Stops at the limit in the layout's own edge order, so the rest is never built. Here `level` is
// the raw layer name and stays empty for an edge without one, unlike in `level_entries`.
json::Array piece_entries(const Layout &l, std::uint64_t limit) {
    json::Array out;
    for (const auto &e : l.edges) {
        if (out.size() >= limit)
            break;
        out.emplace_back(json::make_object({
            {"edge", Value(e.id)},
            {"part_no", Value(e.source.part_no)},
            {"geometry", Value(geometry_name(e.geometry))},
            {"length_mm", finite_or_null(e.length_mm)},
            {"z_a", finite_or_null(e.height_a)},
            {"z_b", finite_or_null(e.height_b)},
            {"level", Value(e.layer)},
        }));
    }
    return out;
}

// One entry for each run that `track_runs` finds. Node ids that the layout does not hold are
// passed over when looking for the end heights, so a height may come from the nearest node that
// exists; with none at all it stays null.
json::Array run_entries(const Layout &l) {
    json::Array out;
    for (const auto &run : grade::track_runs(l)) {
        Value z_start(nullptr);
        Value z_end(nullptr);
        for (const auto &id : run.nodes) {
            if (const Node *n = node_by_id(l, id)) {
                z_start = finite_or_null(n->pos.z);
                break;
            }
        }
        // The same search from the other end. In a run with a single known node both heights come
        // from it.
        for (auto it = run.nodes.rbegin(); it != run.nodes.rend(); ++it) {
            if (const Node *n = node_by_id(l, *it)) {
                z_end = finite_or_null(n->pos.z);
                break;
            }
        }
        // A loop ends at the node it began with. At least three nodes are required, so a run of
        // one node, whose front and back are the same element, does not count.
        bool loop = run.nodes.size() >= 3 && run.nodes.front() == run.nodes.back();
        out.emplace_back(json::make_object({
            {"first_edge", Value(run.steps.empty() ? std::string() : run.steps.front().edge)},
            {"name", Value(run.label(l))},
            {"pieces", uint_value(run.steps.size())},
            {"length_mm", finite_or_null(run.total_mm())},
            {"z_start", std::move(z_start)},
            {"z_end", std::move(z_end)},
            {"steepest_pct", finite_or_null(grade::steepest_pct(l, run))},
            {"loop", Value(loop)},
        }));
    }
    return out;
}

// Gathers the summary of the whole layout in one reply. The limit, 60 unless given, applies to the
// open ends and to the problems separately; the other lists are not cut.
Value plan_query(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
                 const Extensions &ext, const Value &args) {
    std::uint64_t limit = arg_limit(args, "limit", 60);
    auto systems = systems_used(l, lib);
    // The list must not be empty, because the templates below take their parameters for
    // `systems.front()`. A layout that uses no known system therefore gets a default one, which
    // also shows in the reply.
    if (systems.empty())
        systems.emplace_back("Maerklin H0 C");
    json::Array system_list;
    for (const auto &s : systems)
        system_list.emplace_back(s);
    json::Array open = open_end_entries(l);
    json::Array problems = problem_entries(l, trains, lib, ext);
    // The totals are read before the arrays are moved into `first_n`. With 75 open ends and a
    // limit of 60 the reply says 75 and lists 60, which tells the caller that some are missing.
    std::size_t open_count = open.size();
    std::size_t problem_count = problems.size();
    json::Array train_list;
    for (const auto &c : trains.consists)
        train_list.emplace_back(json::make_object({
            {"id", Value(c.id)},
            {"length_mm", finite_or_null(consist_length(trains, c.id))},
        }));
    Limits lim = l.settings.limits();
    json::Array templates;
    // A template's parameters depend on the layout and on a track system; where several systems
    // are in use, the first one decides.
    for (const auto &g : ext.generators) {
        json::Array params;
        for (const TemplateParam &p : g->layout_params(l, lib, systems.front()))
            params.push_back(p.to_json());
        templates.emplace_back(json::make_object({
            {"id", Value(std::string(g->id()))},
            {"name", Value(std::string(g->title()))},
            {"params", Value(std::move(params))},
        }));
    }
    return Value(json::make_object({
        {"name", Value(shown_text(l.name))},
        {"systems", Value(std::move(system_list))},
        {"boards", Value(board_entries(l))},
        {"levels", Value(level_entries(l))},
        {"pieces", uint_value(piece_count(l))},
        {"turnouts", uint_value(l.turnouts.size())},
        {"flex", uint_value(l.plan_edits.flex.size())},
        {"open_end_count", uint_value(open_count)},
        {"open_ends", Value(first_n(std::move(open), limit))},
        {"problem_count", uint_value(problem_count)},
        {"problems", Value(first_n(std::move(problems), limit))},
        {"trains", Value(std::move(train_list))},
        {"limits", Value(json::make_object({
                       {"tolerance_mm", finite_or_null(lim.tolerance_mm)},
                       {"tolerance_deg", finite_or_null(lim.tolerance_deg)},
                       {"warn_grade_pct", finite_or_null(lim.warn_grade_pct)},
                       {"max_grade_pct", finite_or_null(lim.max_grade_pct)},
                       {"clearance_mm", finite_or_null(lim.clearance_mm)},
                       {"min_radius_mm", finite_or_null(lim.min_radius_mm)},
                       {"min_vertical_radius_mm", finite_or_null(lim.min_vertical_radius_mm)},
                   }))},
        {"templates", Value(std::move(templates))},
    }));
}

// These words are part of the query interface: `library_query` compares its `kind` argument with
// them. The switch has no default, so a compiler can warn when a new kind is not handled; the last
// return covers values outside the enumerators.
const char *kind_name(tracklib::PartKind k) {
    using K = tracklib::PartKind;
    switch (k) {
    case K::Track:
        return "track";
    case K::Buffer:
        return "buffer";
    case K::Flex:
        return "flex";
    case K::Turnout:
        return "turnout";
    case K::Crossing:
        return "crossing";
    case K::SingleSlip:
        return "single_slip";
    case K::DoubleSlip:
        return "double_slip";
    case K::Crossover:
        return "crossover";
    case K::Turntable:
        return "turntable";
    case K::TransferTable:
        return "transfer_table";
    case K::Other:
        return "other";
    }
    return "other";
}

// Splits at ASCII white space and returns no empty words, so blank text gives an empty list.
// Comparing with fixed characters leaves the bytes of multi-byte UTF-8 letters alone, and avoids
// `isspace`, which must not be given a negative char.
std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (i < text.size()) {
        while (i < text.size() && space(text[i]))
            ++i;
        std::size_t j = i;
        while (j < text.size() && !space(text[j]))
            ++j;
        if (j > i)
            out.emplace_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// Bounds the parts listed in a reply, not the matches counted.
constexpr std::size_t kLibraryMatches = 200;

// Has two forms. Without a system, kind or search word it lists the systems; otherwise it lists
// the parts that pass all the given filters. A query of blanks only has no words and counts as not
// given.
Value library_query(const tracklib::Library &lib, const Value &args) {
    auto system = arg_string(args, "system");
    auto kind = arg_string(args, "kind");
    std::vector<std::string> words;
    if (auto q = arg_string(args, "query"))
        words = words_of(lower_unicode(*q));
    // The words are tested, not the presence of `query`, so that a blank search does not pour out
    // the whole catalogue.
    if (!system && !kind && words.empty()) {
        json::Array systems;
        for (const auto &s : lib.systems()) {
            json::Object o = json::make_object({
                {"system", Value(s.system)},
                {"manufacturer", Value(s.manufacturer)},
                {"gauge_mm", finite_or_null(s.gauge_mm)},
                {"parts", uint_value(s.parts.size())},
            });
            if (s.discontinued)
                json::set_member(o, "discontinued", Value(*s.discontinued));
            systems.emplace_back(std::move(o));
        }
        return Value(json::make_object({{"systems", Value(std::move(systems))}}));
    }
    // An empty list would read as "the system has no such part".
    if (system && !std::any_of(lib.systems().begin(), lib.systems().end(),
                               [&](const tracklib::SystemFile &s) { return s.system == *system; }))
        return error_reply(tracklib::unknown_system_text(lib, *system));
    std::size_t count = 0;
    json::Array parts;
    for (const auto &s : lib.systems()) {
        if (system && s.system != *system)
            continue;
        for (const auto &p : s.parts) {
            // The part's text is lowered in the same way as the query, so case does not matter.
            // The words may appear in any order and inside longer ones: "24" finds a part number
            // 24130. With no words `all_of` is true and the part passes.
            std::string text = lower_unicode(p.part_no + " " + p.description);
            bool all = std::all_of(words.begin(), words.end(), [&](const std::string &w) {
                return text.find(w) != std::string::npos;
            });
            if (!all)
                continue;
            // Comes after the text test, so that only parts whose words match are described. A
            // part that cannot be described is neither listed nor counted.
            auto d = describe_part(lib, s.system, p.part_no);
            if (!d)
                continue;
            // The pointer needs no check because `describe_part` puts `kind` into every object it
            // returns. The comparison is exact, case included.
            if (kind && d->find("kind")->as_string() != *kind)
                continue;
            // Counting goes on after the list is full: 350 matches give a count of 350 and 200
            // parts.
            ++count;
            if (parts.size() < kLibraryMatches)
                parts.push_back(std::move(*d));
        }
    }
    json::Object reply = json::make_object({
        {"count", uint_value(count)},
        {"parts", Value(std::move(parts))},
    });
    // An empty list of a system the catalogue names would read as "no such
    // part": the system has none yet.
    if (system)
        if (const tracklib::SystemFile *s = lib.system(*system); s && s->parts.empty())
            json::set_member(reply, "note", Value("This catalogue holds no parts of " + s->system + " yet"));
    return Value(std::move(reply));
}

// A record's own JSON text as a value.
Value value_of(const std::string &text) {
    // Reuses the record's own JSON writer instead of repeating its fields here. That text comes
    // from this program, so a parse failure is treated as a broken invariant and not as an error
    // reply.
    auto v = json::parse(text);
    CV_CHECK(v.ok(), "a record's JSON text does not parse: " + text);
    return std::move(*v);
}

// The inventory is named by a plain file name in the configuration folder;
// any other name, like a missing or broken file, gives an empty inventory.
Value parts_query(const Layout &l, const tracklib::Library &lib) {
    Inventory inv = Inventory::load_or_default(l.settings.inventory.value_or(""));
    auto rows = parts::bill_of_materials(l, lib, PartsFilter{}, inv);
    json::Array row_list;
    for (const auto &r : rows)
        row_list.push_back(value_of(r.to_json()));
    json::Object reply = json::make_object({{"rows", Value(std::move(row_list))}});
    // The member is present only when the layout has reference parts. Its absence means there was
    // nothing to compare, while an empty list means no differences were found.
    if (!l.settings.reference_parts.empty()) {
        json::Array diffs;
        for (const auto &d : parts::reference_differences(l, lib, rows))
            diffs.push_back(value_of(d.to_json()));
        json::set_member(reply, "reference_differences", Value(std::move(diffs)));
    }
    return Value(std::move(reply));
}

} // namespace

// Describes one catalogue part, or returns nothing when the part is not found or lacks its entry
// or its definition. The optional members depend on the shape: length, radius and angle for a
// simple part, roads for a turnout, and a greatest length where the definition has one.
std::optional<Value> describe_part(const tracklib::Library &lib, std::string_view system,
                                   std::string_view part_no) {
    auto r = lib.find_part(system, part_no);
    if (!r || !r->entry || !r->def)
        return std::nullopt;
    const auto &def = *r->def;
    // Only points marked as connecting count as ports; a definition may hold other points too.
    std::size_t ports = static_cast<std::size_t>(
        std::count_if(def.points.begin(), def.points.end(), [](const auto &p) { return p.connect; }));
    json::Object o = json::make_object({
        {"system", Value(std::string(system))},
        {"part_no", Value(r->entry->part_no)},
        {"description", Value(r->entry->description)},
        {"kind", Value(kind_name(def.kind))},
        {"ports", uint_value(ports)},
    });
    // A single length or radius describes a part only when it has one road of one segment. Other
    // parts leave these members out instead of giving a partial figure.
    if (def.roads.size() == 1 && def.roads.front().segs.size() == 1) {
        const auto &seg = def.roads.front().segs.front();
        if (const auto *st = std::get_if<tracklib::SegStraight>(&seg)) {
            json::set_member(o, "length_mm", finite_or_null(st->len));
        } else if (const auto *arc = std::get_if<tracklib::SegArc>(&seg)) {
            // The sign of the sweep is dropped, so left and right curves report alike. A radius of
            // 360 mm with a sweep of -30 degrees gives an angle of 30 and a length of 30 * pi /
            // 180 * 360, about 188.5 mm.
            double sweep = std::abs(arc->sweep_deg);
            json::set_member(o, "length_mm", finite_or_null(sweep * tracklib::kDegToRad * arc->radius));
            json::set_member(o, "radius_mm", finite_or_null(arc->radius));
            json::set_member(o, "angle_deg", finite_or_null(sweep));
        }
    }
    if (def.kind == tracklib::PartKind::Turnout) {
        json::Array roads;
        for (const auto &road : def.roads) {
            auto end = tracklib::road_end_pose(def, road);
            // A road whose end pose cannot be worked out is still listed, with zeros for its
            // position and heading.
            double x = end ? end->pos.x : 0;
            double y = end ? end->pos.y : 0;
            double h = end ? end->heading : 0;
            roads.emplace_back(json::make_object({
                {"road", Value(road.name)},
                {"end_x", finite_or_null(round_to(x, 1))},
                {"end_y", finite_or_null(round_to(y, 1))},
                {"end_heading", finite_or_null(round_to(heading_in_range(h), 1))},
            }));
        }
        json::set_member(o, "roads", Value(std::move(roads)));
    }
    if (def.max_len_mm)
        json::set_member(o, "max_length_mm", finite_or_null(*def.max_len_mm));
    return Value(std::move(o));
}

// Names are matched exactly, case included, and a new query needs a branch here. `folder` matters
// only to the rules and substructure queries, which receive it as given.
Value query(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
            const Extensions &ext, std::string_view name, const Value &args,
            const std::optional<std::filesystem::path> &folder) {
    if (name == "plan")
        return plan_query(l, trains, lib, ext, args);
    // The pieces have their own default limit of 300, and the reply does not say whether the list
    // was cut.
    if (name == "pieces")
        return Value(json::make_object({{"pieces", Value(piece_entries(l, arg_limit(args, "limit", 300)))}}));
    // Open ends and problems are given in full here, while the plan query cuts both to its limit.
    if (name == "open_ends")
        return Value(json::make_object({{"open_ends", Value(open_end_entries(l))}}));
    if (name == "problems")
        return Value(
            json::make_object({{"problems", Value(problem_entries(l, trains, lib, ext))}}));
    if (name == "runs")
        return Value(json::make_object({{"runs", Value(run_entries(l))}}));
    if (name == "vehicles")
        return vehicles_query(trains, args);
    if (name == "library")
        return library_query(lib, args);
    if (name == "rules")
        return rules_query(l, trains, lib, args, folder);
    if (name == "parts")
        return parts_query(l, lib);
    if (name == "render")
        return render_query(l, args);
    if (name == "substructure")
        return substructure_query(l, lib, args, folder);
    return error_reply("unknown query " + std::string(name) +
                       ": plan, library, parts, problems, open_ends, runs, pieces");
}

} // namespace cv::edit
