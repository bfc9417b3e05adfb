/*
 * Turns the plan arguments into one layout, replays an earlier layout's hand edits on it if asked,
 * and saves it before the reports, the gap list and the drawing. Text bound for the terminal is
 * cleaned on the way: single lines in `say`, reports as cleaned copies. The drawing's marks are
 * built from the reports as the importers gave them.
 */
#include "program/import.hpp"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "cv/base/terminal_text.hpp"
#include "cv/edit/add_piece.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_import.hpp"
#include "cv/tracklib/library.hpp"
#include "program/files.hpp"
#include "program/import_report.hpp"
#include "program/keep_edits.hpp"
#include "program/svg_dump.hpp"

namespace cv::program {

namespace {

// Names and texts come from the plan files: none of them may end a line,
// forge one or command the terminal.
void say(std::string_view line) {
    std::printf("%s\n", terminal_text(line).c_str());
}

// Cleans field by field on its own copy, before the text is laid out: the finished report has line
// feeds of its own, which must stay.
server::ImportReport for_terminal(server::ImportReport r) {
    auto clean = [](std::string &s) { s = terminal_text(s); };
    clean(r.format);
    std::map<std::string, std::uint64_t> parts;
    // Different names can become equal once cleaned, so counts are added, not assigned: 3 and 2
    // pieces under one cleaned name give 5.
    for (const auto &[part, count] : r.parts)
        parts[terminal_text(part)] += count;
    r.parts = std::move(parts);
    for (server::ApproximatePiece &a : r.approximate)
        clean(a.part);
    for (server::UnknownObject &u : r.unknown) {
        clean(u.name);
        clean(u.reason);
    }
    for (server::ReportedEnd &e : r.open_ends) {
        clean(e.name);
        if (e.nearest)
            clean(e.nearest->name);
    }
    for (std::string &c : r.conflicts)
        clean(c);
    for (std::string &n : r.notes)
        clean(n);
    return r;
}

server::MergeSummary for_terminal(server::MergeSummary m) {
    // Only the seams carry names into the printed text; `joined` appears there as a count.
    for (Seam &s : m.seams) {
        s.a = terminal_text(s.a);
        s.b = terminal_text(s.b);
    }
    return m;
}

char letter(End e) {
    return e == End::A ? 'A' : 'B';
}

// Callback for `apply_plan_edits`, which needs only success or the error, so the result of a
// successful placement is dropped.
Status place_from_library(Layout &l, const AddedPiece &piece) {
    auto made = edit::add_piece::add_piece(l, tracklib::Library::global(), piece);
    if (!made.ok())
        return fail(std::move(made).error());
    return {};
}

// The earlier layout's hand edits and settings on the fresh import.
Status keep_edits(Layout &fresh, const Path &earlier_path) {
    CV_ASSIGN_OR_RETURN(Layout earlier,
                        load_layout(earlier_path).context("reading " + earlier_path.string()));
    // An edit that cannot be applied comes back as a text and does not fail the import; only an
    // unreadable earlier layout does.
    const std::vector<std::string> failed =
        apply_plan_edits(fresh, earlier.plan_edits, place_from_library);
    fresh.settings = earlier.settings;
    const PlanEdits &e = earlier.plan_edits;
    // The counts are the sizes of the earlier layout's lists, not of what was applied: 4 flex
    // pieces of which 1 failed still print as 4, with the 1 in the last number.
    say(fmt::format(
        "kept {} flex pieces, {} added and {} deleted pieces, {} closed and {} open gaps, the "
        "settings; {} could not be applied",
        e.flex.size(), e.added.size(), e.deleted.size(), e.bridges.size(), e.open_gaps.size(),
        failed.size()));
    if (!earlier.sections.empty() || !earlier.blocks.empty() || !earlier.point_sensors.empty())
        say("  not kept: sections, blocks and sensors (map them again in the editor)");
    for (const std::string &f : failed)
        say("  " + f);
    return {};
}

} // namespace

Status run_import(const cmd::Import &args, const server::Importers &importers) {
    CV_ASSIGN_OR_RETURN(std::vector<ImportSpec> specs, parse_import_specs(args.inputs));
    server::ImportOptions options;
    options.distance_mm = args.tolerance;
    CV_ASSIGN_OR_RETURN(server::PlanImport imported,
                        server::import_plans(specs, options, importers));
    Layout &l = imported.layout;
    // Must run before the save: the earlier layout may be the very file that --force then
    // overwrites.
    if (args.keep_edits)
        CV_TRY(keep_edits(l, *args.keep_edits));

    const Path out = args.output ? *args.output : Path(imported.output_path);
    // A look-up that fails counts as an existing file: better refused than
    // a layout with hand work replaced.
    std::error_code ec;
    // `exists` returns false both for a missing file and for a failed look-up, but only the
    // failure sets `ec`.
    const bool exists = std::filesystem::exists(out, ec) || ec;
    if (exists && !args.force)
        return fail(fmt::format(
            "{} exists (its sections, blocks and mapping would be lost); pass --force to "
            "overwrite it, or -o for another file",
            out.string()));
    // What is printed from here on describes a file already on disk; a drawing that fails later
    // does not undo it.
    CV_TRY(save_layout(out, l).context("writing " + out.string()));

    if (args.report)
        for (const auto &[name, report] : imported.reports) {
            // A report without a name gets no heading here and no prefix in the drawing's marks.
            if (!name.empty())
                say("== " + name);
            std::fputs(import_report_text(for_terminal(report)).c_str(), stdout);
        }
    if (imported.merge)
        std::fputs(merge_report_text(for_terminal(*imported.merge)).c_str(), stdout);

    // Searched with the kept edits already in the layout. The gaps are only listed.
    const std::vector<NearGap> gaps = find_gaps(l);
    if (!gaps.empty()) {
        say(fmt::format("{} small gaps to confirm in the editor (closed in reality, or left open):",
                        gaps.size()));
        for (const NearGap &g : gaps)
            say(fmt::format("  {} {} <-> {} {}: {:.1f} mm, {:.1f}\u00b0, {:.0f} mm height",
                            g.first.edge, letter(g.first.end), g.second.edge, letter(g.second.end),
                            g.distance_mm, g.angle_deg, g.height_mm));
    }

    if (args.svg) {
        std::vector<SvgMark> marks;
        for (const auto &[name, report] : imported.reports) {
            // Object numbers can repeat from plan to plan, so the name goes in front: object 12 of
            // a plan named `yard` is marked "yard:obj 12 ...".
            const std::string prefix = name.empty() ? std::string() : name + ":";
            for (const server::ReportedEnd &e : report.open_ends)
                marks.push_back(
                    {e.x, e.y, fmt::format("{}obj {} {} end {}", prefix, e.index, e.name, e.end)});
        }
        CV_TRY(write_atomically(*args.svg, svg_dump(l, marks, args.labels))
                   .context("writing " + args.svg->string()));
    }

    say(fmt::format("{}: {} nodes, {} edges, {} turnouts, {} track ends -> {}", l.name,
                    l.nodes.size(), l.edges.size(), l.turnouts.size(), l.track_ends.size(),
                    out.string()));
    return {};
}

} // namespace cv::program
