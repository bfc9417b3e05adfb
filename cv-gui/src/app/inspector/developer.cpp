/*
 * Makes the texts of a panel's rows in the current language and decides what a click on an issue
 * selects. An issue's line joins the severity's name, the object's id and the message from
 * `gui::issue_text`, which gets the English text to fall back on. Measures go through
 * `fmt_decimal` instead of plain formatting, so they carry the language's decimal sign.
 */
#include "app/inspector/developer.hpp"

#include <cctype>

#include <fmt/format.h>

#include "app/core/texts.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"

namespace cv::gui::developer {

std::string gap_end_text(const Layout &l, const EdgeEnd &end) {
    const Edge *e = edge_by_id(l, end.edge);
    return fmt::format("{} {}", end.edge, e ? e->source.part_no : std::string());
}

std::string gap_text(const Layout &l, const NearGap &gap) {
    return i18n::tr("dev-gap", {{"a", gap_end_text(l, gap.first)},
                                {"b", gap_end_text(l, gap.second)},
                                {"mm", i18n::fmt_decimal(gap.distance_mm, 1)},
                                {"deg", i18n::fmt_decimal(gap.angle_deg, 1)},
                                {"height", i18n::fmt_decimal(gap.height_mm, 0)}});
}

std::size_t confirmed_closures(const Layout &l) {
    return l.plan_edits.bridges.size();
}

plan_edit::Bridge pair_of(const NearGap &gap) {
    return {gap.first, gap.second};
}

std::string trailing_text(std::optional<Trailing> trailing) {
    if (!trailing)
        return i18n::tr("dev-trailing-by-part");
    switch (*trailing) {
    case Trailing::switch_over:
        return i18n::tr("dev-trailing-switch-over");
    case Trailing::short_:
        return i18n::tr("dev-trailing-short");
    case Trailing::merge:
        return i18n::tr("dev-trailing-merge");
    }
    // Reached only by a value outside the enum; the switch has no default case.
    return {};
}

std::string severity_name(Severity s) {
    switch (s) {
    case Severity::hint:
        return i18n::tr("dev-severity-info");
    case Severity::warning:
        return i18n::tr("dev-severity-warning");
    case Severity::contradiction:
        return i18n::tr("dev-severity-error");
    }
    return {};
}

std::string issue_text(const Issue &issue) {
    return fmt::format("{}: {}: {}", severity_name(issue.severity), issue.object,
                       gui::issue_text(issue.key, issue.args, english_text(issue)));
}

Selection issue_selection(const Layout &l, std::string_view object) {
    using K = Selection::Kind;
    const std::string id(object);
    if (turnout_by_id(l, object))
        return {.kind = K::Turnout, .id = id};
    if (section_by_id(l, object))
        return {.kind = K::Section, .id = id};
    if (point_sensor_by_id(l, object))
        return {.kind = K::PointSensor, .id = id};
    // A track end: a node with one edge end.
    std::size_t ends = 0;
    // Both ends of an edge count, so an edge that starts and ends on the same node adds 2 and does
    // not make it a track end. Neither does a node where two edges meet.
    for (const Edge &e : l.edges)
        ends += (e.a == object) + (e.b == object);
    if (ends == 1)
        return {.kind = K::TrackEnd, .id = id};
    return {};
}

std::vector<std::string> picker_terms(std::string_view text) {
    std::vector<std::string> terms;
    std::string term;
    // The blank added at the end closes the last term: "R2  Left" gives "r2" and "left", and a
    // text of blanks gives no terms.
    for (char c : std::string(text) + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!term.empty())
                terms.push_back(std::move(term));
            // A moved-from string has no specified content, so it is emptied before the next term.
            term.clear();
        } else {
            term += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return terms;
}

} // namespace cv::gui::developer
