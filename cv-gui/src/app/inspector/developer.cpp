#include "app/inspector/developer.hpp"

#include <cctype>

#include <fmt/format.h>

namespace cv::gui::developer {

std::string gap_end_text(const Layout &l, const EdgeEnd &end) {
    const Edge *e = edge_by_id(l, end.edge);
    return fmt::format("{} {}", end.edge, e ? e->source.part_no : std::string());
}

std::string gap_text(const Layout &l, const NearGap &gap) {
    return fmt::format("{} ↔ {}: {:.1f} mm, {:.1f}°, {:.0f} mm height", gap_end_text(l, gap.first),
                       gap_end_text(l, gap.second), gap.distance_mm, gap.angle_deg, gap.height_mm);
}

std::size_t confirmed_closures(const Layout &l) {
    return l.plan_edits.bridges.size();
}

plan_edit::Bridge pair_of(const NearGap &gap) {
    return {gap.first, gap.second};
}

std::string_view trailing_text(std::optional<Trailing> trailing) {
    if (!trailing)
        return "by part (Peco Electrofrog shorts, others switch over)";
    switch (*trailing) {
    case Trailing::switch_over:
        return "allowed: the points switch over";
    case Trailing::short_:
        return "not allowed: short circuit, power off";
    case Trailing::merge:
        return "merges: nothing moves (a car system's fork)";
    }
    return {};
}

std::string_view severity_name(Severity s) {
    switch (s) {
    case Severity::hint:
        return "info";
    case Severity::warning:
        return "warning";
    case Severity::contradiction:
        return "error";
    }
    return {};
}

std::string issue_text(const Issue &issue) {
    return fmt::format("{}: {}: {}", severity_name(issue.severity), issue.object,
                       english_text(issue));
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
    for (const Edge &e : l.edges)
        ends += (e.a == object) + (e.b == object);
    if (ends == 1)
        return {.kind = K::TrackEnd, .id = id};
    return {};
}

std::vector<std::string> picker_terms(std::string_view text) {
    std::vector<std::string> terms;
    std::string term;
    for (char c : std::string(text) + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!term.empty())
                terms.push_back(std::move(term));
            term.clear();
        } else {
            term += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return terms;
}

} // namespace cv::gui::developer
