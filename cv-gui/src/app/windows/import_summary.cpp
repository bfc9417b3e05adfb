/*
 * Condenses the reports of an import and the layout into the summary shown to the user.
 * ImportSummary::build adds up the figures of the reports and lets add_plan_lines turn each report
 * into lines, then appends the seams of a merge and the number of refitted pieces. Systems,
 * levels, open ends and gaps are computed from the layout passed in and not from the reports, so
 * they cover everything that layout holds.
 */
#include "app/windows/import_summary.hpp"

#include <map>
#include <set>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/canvas/view/filters.hpp"
#include "cv/edit/inventory.hpp"
#include "cv/edit/parts.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/join.hpp"

namespace cv::gui {

namespace {

// Names listed per group of unknown objects before "…".
constexpr std::size_t kNamesShown = 12;
// The parts list's row of ballast, counted in grams.
constexpr std::string_view kBallastRow = "Ballast";

// Sorts by the English wording of the reason and is case-sensitive: "unknown part" matches,
// "Unknown part" does not. Rewording a reason can therefore move its line to another section.
bool not_understood(std::string_view reason) {
    return reason.find("unknown") != std::string_view::npos ||
           reason.find("not understood") != std::string_view::npos;
}

struct Group {
    std::size_t count = 0;
    std::set<std::string> names; // distinct, byte-wise
};

// Objects with the same reason share one line. The count takes in every object while the names are
// distinct: objects A, A and B give "3 × reason: A, B".
void add_plan_lines(ImportSummary &s, const server::ImportReport &r) {
    const std::string prefix = r.plan.empty() ? std::string() : fmt::format("{}: ", r.plan);
    std::map<std::string, Group> groups; // by reason, byte-wise
    for (const server::UnknownObject &o : r.unknown) {
        Group &g = groups[o.reason];
        ++g.count;
        g.names.insert(o.name);
    }
    for (const auto &[reason, g] : groups) {
        std::string text = g.count == 1 ? fmt::format("{}{}", prefix, reason)
                                        : fmt::format("{}{} × {}", prefix, g.count, reason);
        std::vector<std::string> names;
        for (const std::string &n : g.names) {
            // Tested before the name is added, so twelve names are listed in full and a thirteenth
            // is replaced by the ellipsis.
            if (names.size() == kNamesShown) {
                names.push_back("…");
                break;
            }
            names.push_back(n);
        }
        s.lines.push_back({{},
                           fmt::format("{}: {}", text, fmt::join(names, ", ")),
                           not_understood(reason) ? ReportSection::NotUnderstood
                                                  : ReportSection::NotBroughtOver});
    }
    if (!r.approximate.empty()) {
        const std::string approximate = i18n::tr("rep-approximate");
        for (const server::ApproximatePiece &p : r.approximate)
            s.lines.push_back(
                {p.part, fmt::format("{}{}", prefix, approximate), ReportSection::Approximate});
    }
    for (const std::string &c : r.conflicts)
        s.lines.push_back({{}, fmt::format("{}{}", prefix, c), ReportSection::NotUnderstood});
    for (const std::string &n : r.notes)
        s.lines.push_back({{}, fmt::format("{}{}", prefix, n), ReportSection::Note});
}

} // namespace

ImportSummary ImportSummary::build(const Layout &l, const tracklib::Library &lib,
                                   std::span<const server::ImportReport> reports,
                                   const std::optional<server::MergeSummary> &merge,
                                   std::uint64_t refitted) {
    ImportSummary s;
    for (const server::ImportReport &r : reports) {
        // The first report with a non-empty format names the format for the whole summary.
        if (s.format.empty())
            s.format = r.format;
        s.objects += r.objects;
        s.pieces += r.pieces;
        s.ends_total += r.ends_total;
        s.ends_connected += r.ends_connected;
        add_plan_lines(s, r);
    }
    if (merge)
        for (const Seam &seam : merge->seams)
            s.lines.push_back({{},
                               i18n::tr("rep-seam", {{"a", seam.a},
                                                     {"b", seam.b},
                                                     {"mm", i18n::fmt_decimal(seam.mm, 0)},
                                                     {"deg", i18n::fmt_decimal(seam.deg, 1)},
                                                     {"dz", i18n::fmt_decimal(seam.dz, 0)},
                                                     {"facing", seam.facing ? "true" : "false"}}),
                               ReportSection::Note});
    if (refitted != 0)
        s.lines.push_back({{}, i18n::tr("rep-fitted", {{"n", refitted}}), ReportSection::Note});

    // Rows whose system is "?" are counted under this translated name; rows of the same system add
    // up.
    const std::string other = i18n::tr("rep-other-system");
    for (const edit::PartsRow &row : edit::parts::bill_of_materials(l, lib, {}, edit::Inventory{}))
        if (row.system != kBallastRow) // grams, not parts
            s.systems[row.system == "?" ? other : row.system] += row.count;

    // A level without a plan name is shown by its layer alone, otherwise as "plan / layer".
    for (const view::LevelSummary &level : view::level_summary(l))
        s.levels.push_back(
            {level.level.plan.empty() ? level.level.layer
                                      : fmt::format("{} / {}", level.level.plan, level.level.layer),
             level.edges, level.lowest, level.highest});

    s.open_ends = open_end_nodes(l).size();
    s.gaps = find_gaps(l).size();
    return s;
}

} // namespace cv::gui
