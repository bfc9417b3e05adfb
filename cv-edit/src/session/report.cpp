/*
 * Turns a layout, its check findings and the outcome of an edit into JSON. The state and the edit
 * report both fetch open ends and piece count through one helper, which uses the list kept in the
 * extensions if there is one and otherwise computes them from the layout. The result then moves on
 * into the state object, where the problems are added on request. Numbers are rounded first and
 * tested for being finite last, so a bad coordinate ends as null instead of spoiling the reply.
 */
#include "session/report.hpp"

#include <cmath>
#include <string_view>

#include "cv/edit/findings.hpp"
#include "cv/edit/routines.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/tracklib/library.hpp"
#include "checks/track_shape.hpp"
#include "session/open_end_list.hpp"

namespace cv::edit {

// JSON has no notation for NaN or infinity.
json::Value finite_or_null(double v) {
    if (!std::isfinite(v))
        return json::Value(nullptr);
    return json::Value(v);
}

double round_to(double v, int decimals) {
    // With one decimal, 12.25 becomes 122.5, then 123, then 12.3. NaN and infinity pass through,
    // and a finite v too large to be scaled turns infinite, so callers wrap the result in
    // finite_or_null.
    double f = std::pow(10.0, decimals);
    // A heading of -0.001 is 0, not "-0.0".
    return std::round(v * f) / f + 0.0;
}

double heading_in_range(double h) {
    // fmod keeps the sign of h and leaves less than a full turn, so a single correction is enough:
    // 630 gives 270, then -90, and -180 gives 180. An infinite h gives NaN, which fails both
    // comparisons and is returned as it is.
    double r = std::fmod(h, 360.0);
    if (r <= -180)
        return r + 360;
    if (r > 180)
        return r - 360;
    return r;
}

namespace {

const char *severity_name(Severity s) {
    switch (s) {
    case Severity::hint:
        return "Info";
    case Severity::warning:
        return "Warning";
    case Severity::contradiction:
        return "Error";
    }
    // Reached only by a value that is none of the enumerators above.
    return "Info";
}

json::Value string_array(const std::vector<std::string> &v) {
    json::Array a;
    a.reserve(v.size());
    for (const auto &s : v)
        a.emplace_back(s);
    return json::Value(std::move(a));
}

} // namespace

namespace {

// The entries with the nodes' positions as they stand now: the places are
// of the track's shape, which leaves the rail heights out.
json::Array open_end_entries(const Layout &l, const std::vector<detail::OpenEndPlace> &places) {
    // Each place holds an index into l.nodes, so the places must come from a layout with the same
    // nodes in the same order.
    json::Array out;
    out.reserve(places.size());
    for (const detail::OpenEndPlace &p : places)
        out.push_back(open_end_entry(p.end, l.nodes[p.node].pos, p.heading));
    return out;
}

// What a report lists of the open ends and pieces: kept between reports
// with the extensions' kept state, else worked out afresh.
detail::OpenEndList::Report ends_and_pieces(const Layout &l, const Extensions &ext,
                                            const std::vector<EdgeEnd> &new_ends) {
    // The kept list brings itself to l under its own lock before it answers, so nothing has to be
    // reset here after an edit.
    if (ext.kept)
        return ext.kept->open_end_list.report(l, new_ends);
    detail::OpenEndList::Report r;
    const std::vector<detail::OpenEndPlace> places = detail::open_end_places(l);
    // Entry i belongs to place i, which entries_of relies on when it picks the asked ends. It has
    // to read the entries before they are moved into open_ends.
    json::Array entries = open_end_entries(l, places);
    r.new_ends = detail::entries_of(places, entries, new_ends);
    r.open_ends = json::Value(std::move(entries));
    r.pieces = piece_count(l);
    return r;
}

} // namespace

json::Value open_end_entry(const EdgeEnd &end, const Vec3 &pos, double heading) {
    // The heading is brought into range before it is rounded: 270.004 becomes -89.996, then -90.
    return json::Value(json::make_object({
        {"edge", json::Value(end.edge)},
        {"end", json::Value(json::name(end.end))},
        {"x", finite_or_null(round_to(pos.x, 1))},
        {"y", finite_or_null(round_to(pos.y, 1))},
        {"z", finite_or_null(round_to(pos.z, 1))},
        {"heading", finite_or_null(round_to(heading_in_range(heading), 2))},
    }));
}

json::Array open_end_entries(const Layout &l) { return open_end_entries(l, detail::open_end_places(l)); }

namespace {

json::Array problem_list(std::span<const Issue> issues) {
    json::Array out;
    // These are pointers, not copies, so the issues behind the span must outlive the loop.
    for (const Issue *p : problems_of(issues)) {
        const Issue &i = *p;
        out.emplace_back(json::make_object({
            {"severity", json::Value(severity_name(i.severity))},
            {"object", json::Value(i.object)},
            {"message", json::Value(i.message)},
            {"check", json::Value(i.check)},
        }));
    }
    return out;
}

} // namespace

json::Array problem_entries(const Layout &l, const tracklib::Library &lib, const Extensions &ext) {
    return problem_list(plan_problems(l, lib, ext));
}

json::Array problem_entries(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
                            const Extensions &ext) {
    return problem_list(plan_problems(l, trains, lib, ext));
}

// Left out of a run of every check, the issues of one check leave the
// others in their order: the list is the one above.
json::Array problem_entries(std::span<const Issue> findings) {
    return problem_list(findings);
}

namespace {

json::Value state_with(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
                       const Extensions &ext, detail::OpenEndList::Report ends, bool problems) {
    // Only the piece count and the open ends are used from the report passed in. With problems
    // false the checks are not run at all, which spares the caller their cost.
    return json::make_object({
        {"pieces", json::Value(static_cast<std::uint64_t>(ends.pieces))},
        {"open_ends", std::move(ends.open_ends)},
        {"problems", json::Value(problems ? problem_entries(l, trains, lib, ext) : json::Array{})},
    });
}

} // namespace

json::Value layout_state(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
                         const Extensions &ext, bool problems) {
    // No ends are asked for, so the list of new ends comes back empty and is dropped.
    return state_with(l, trains, lib, ext, ends_and_pieces(l, ext, {}), problems);
}

json::Value edit_report(const Layout &l, const TrainsFile &trains, const tracklib::Library &lib,
                        const Extensions &ext, const EditOutcome &out, bool problems) {
    // One call yields the full list and the new ends, so both describe the same layout. An end the
    // edit created but that is no longer open has no place in the list and falls out here.
    detail::OpenEndList::Report ends = ends_and_pieces(l, ext, out.new_ends);
    // Taken out first, because the rest of the report is moved into the state below.
    json::Array fresh = std::move(ends.new_ends);
    // Stays null when the operation reported no deviation, which a client can tell from a
    // deviation of zero.
    json::Value deviation(nullptr);
    if (out.deviation)
        deviation = json::make_object({
            {"mm", finite_or_null(out.deviation->mm)},
            {"deg", finite_or_null(out.deviation->deg)},
        });
    return json::make_object({
        {"name", json::Value(out.label)},
        {"changed", string_array(out.changed)},
        {"new_ends", json::Value(std::move(fresh))},
        {"deviation", std::move(deviation)},
        {"warnings", string_array(warning_texts(out.warnings))},
        {"state", state_with(l, trains, lib, ext, std::move(ends), problems)},
    });
}

} // namespace cv::edit
