/*
 * Formats an importer's report and a merge summary as text, returned as one string with its line
 * feeds for the caller to print. Names go in as they come, so a caller that prints to a terminal
 * cleans them beforehand. Open ends are regrouped by object; the other lists keep the report's
 * order.
 */
#include "program/import_report.hpp"

#include <iterator>
#include <map>
#include <vector>

#include <fmt/format.h>

#include "cv/layout/vec.hpp"

namespace cv::program {

std::string import_report_text(const server::ImportReport &r) {
    std::string out;
    // The inserter appends to `out` itself, so the direct `+=` lines below fall in the right order
    // between the formatted ones.
    auto to = std::back_inserter(out);
    fmt::format_to(to, "{} file v{}, {} objects\n", r.format, r.format_version, r.objects);
    fmt::format_to(to, "track pieces: {}, drawings: {}\n", r.pieces, r.drawings);
    out += "parts:\n";
    // Counts are right-aligned to three places, so 7 and 120 line up; a longer one just widens its
    // line.
    for (const auto &[part, count] : r.parts)
        fmt::format_to(to, "  {:3} \u00d7 {}\n", count, part);
    fmt::format_to(to, "turnouts from library: {}\n", r.library_turnouts);
    for (const server::ApproximatePiece &a : r.approximate)
        fmt::format_to(to, "  APPROXIMATE (not in library, segments from origin): obj {} {}\n",
                       a.index, a.part);
    for (const server::UnknownObject &u : r.unknown)
        fmt::format_to(to, "  skipped: obj {} {} ({})\n", u.index, u.name, u.reason);
    fmt::format_to(to, "ends: {} of {} connected, {} open\n", r.ends_connected, r.ends_total,
                   r.open_ends.size());

    // By object number; an object's ends in the importer's order.
    std::map<std::uint64_t, std::vector<const server::ReportedEnd *>> by_object;
    // The map holds pointers into `r.open_ends`, which outlives it. Ends of objects 12, 3, 12 come
    // out as object 3, then object 12 with its two ends in their order.
    for (const server::ReportedEnd &e : r.open_ends)
        by_object[e.index].push_back(&e);
    for (const auto &[index, ends] : by_object) {
        // `front` is always there, since a group is created only by adding an end to it.
        fmt::format_to(to, "  obj {} {}:\n", index, ends.front()->name);
        // One line per end: a heading of 270 prints as -90.0, and the line feed waits until the
        // optional nearest end has been added.
        for (const server::ReportedEnd *e : ends) {
            // The heading brought into (-180, 180], as its difference from 0°.
            fmt::format_to(to, "    end {} at ({:.1f}, {:.1f}) heading {:.1f}", e->end, e->x, e->y,
                           heading_diff(e->heading, 0.0));
            if (e->nearest)
                fmt::format_to(to, "; nearest obj {} {} at {:.2f} mm, angle error {:.1f}\u00b0",
                               e->nearest->index, e->nearest->name, e->nearest->distance_mm,
                               e->nearest->angle_error_deg);
            out += '\n';
        }
    }
    for (const std::string &c : r.conflicts)
        fmt::format_to(to, "  CONFLICT: {}\n", c);
    for (const std::string &n : r.notes)
        fmt::format_to(to, "  NOTE: {}\n", n);
    return out;
}

std::string merge_report_text(const server::MergeSummary &m) {
    std::string out = fmt::format("merge: {} ends joined across plans, {} seams to close\n",
                                  m.joined.size(), m.seams.size());
    // Distances and heights are rounded to whole millimetres: 12.4 mm, 3.14° and 0 mm print as "12
    // mm apart, 3.1° off, 0 mm height".
    for (const Seam &s : m.seams)
        fmt::format_to(std::back_inserter(out),
                       "  seam {} <-> {}: {:.0f} mm apart, {:.1f}\u00b0 off, {:.0f} mm height{}\n",
                       s.a, s.b, s.mm, s.deg, s.dz,
                       s.facing ? "" : " (not facing: the plans overlap here?)");
    return out;
}

} // namespace cv::program
