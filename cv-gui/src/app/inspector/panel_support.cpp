/*
 * Answers small questions for several panels: each function reads what it is given, changes none
 * of it and keeps nothing between calls. Ids are resolved by plain scans of the layout's lists,
 * and one that matches nothing is skipped or yields an empty result instead of an error. The two
 * grouping functions hand back pointers into the caller's own vector, so that vector has to
 * outlive the result and stay unchanged while it is used.
 */
#include "app/inspector/panel_support.hpp"

#include <algorithm>
#include <cmath>

#include "cv/base/utf8.hpp"

namespace cv::gui {

std::vector<std::string> modules_moving_together(const Layout &l, const Selection &selection,
                                                 const std::set<std::string> &selected_modules) {
    // The kind alone does not prove that the index fits the board list, so both are tested before
    // the subscript below.
    if (selection.kind != Selection::Kind::Board || selection.index >= l.boards.size())
        return {};
    auto known = [&](const std::string &id) {
        return std::any_of(l.modules.begin(), l.modules.end(),
                           [&](const Module &m) { return m.id == id; });
    };
    const std::string &own = l.boards[selection.index].module;
    if (own.empty() || !known(own))
        return {};
    // The board's own module leads and is skipped in the loop, so it is not listed twice: own "m2"
    // with m1, m2 and m3 selected gives m2, m1, m3.
    std::vector<std::string> out{own};
    for (const std::string &id : selected_modules)
        if (id != own && known(id))
            out.push_back(id);
    return out;
}

std::pair<std::vector<const tracklib::SystemFile *>, std::vector<const tracklib::SystemFile *>>
systems_by_availability(const std::vector<tracklib::SystemFile> &systems) {
    std::pair<std::vector<const tracklib::SystemFile *>, std::vector<const tracklib::SystemFile *>>
        out;
    for (const auto &s : systems)
        (s.discontinued ? out.second : out.first).push_back(&s);
    return out;
}

std::pair<std::vector<const edit::drc::RuleSet *>, std::vector<const edit::drc::RuleSet *>>
rule_sets_by_origin(const std::vector<edit::drc::RuleSet> &sets) {
    // This local list serves only for comparing ids. The pointers returned point into `sets`, so
    // they stay valid after it is gone.
    const std::vector<edit::drc::RuleSet> builtin = edit::drc::builtin_rule_sets();
    auto is_builtin = [&](const std::string &id) {
        return id == "home" || std::any_of(builtin.begin(), builtin.end(),
                                           [&](const edit::drc::RuleSet &b) { return b.id == id; });
    };
    std::pair<std::vector<const edit::drc::RuleSet *>, std::vector<const edit::drc::RuleSet *>> out;
    for (const auto &s : sets)
        (is_builtin(s.id) ? out.first : out.second).push_back(&s);
    return out;
}

double sections_length(const Layout &l, double start, const std::vector<std::string> &first,
                       const std::vector<std::string> &second) {
    double total = start;
    for (const auto *ids : {&first, &second})
        for (const std::string &id : *ids) {
            auto it = std::find_if(l.sections.begin(), l.sections.end(),
                                   [&](const Section &s) { return s.id == id; });
            if (it == l.sections.end())
                continue;
            // The absolute value lets an interval stored backwards count in full: from 900 to 400
            // adds 500. An id present in both lists is counted twice.
            for (const Interval &i : it->intervals)
                total += std::abs(i.to_mm - i.from_mm);
        }
    return total;
}

std::optional<NearCar> nearest_car(const Layout &l, const std::vector<CarPlacement> &cars, Vec2 at,
                                   double radius_mm) {
    std::optional<NearCar> best;
    for (const CarPlacement &c : cars) {
        auto edge = std::find_if(l.edges.begin(), l.edges.end(),
                                 [&](const Edge &e) { return e.id == c.at.edge; });
        if (edge == l.edges.end())
            continue;
        const Vec3 p = edge->point_3d_at(c.at.offset_mm);
        // Distance is measured in plan only, leaving height out, so cars on tracks one above the
        // other can be equally near. The strict comparison below then keeps the earlier one, while
        // a car exactly at the radius still counts.
        const double d = std::hypot(p.x - at.x, p.y - at.y);
        if (d <= radius_mm && (!best || d < best->distance_mm))
            best = NearCar{c.id, d};
    }
    return best;
}


std::string proposed_file_name(std::string_view name, std::string_view extension) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const utf8::Decoded d = utf8::decode(name, i);
        // Stepping one byte past an undecodable one keeps the loop moving and lets decoding resume
        // at the next byte.
        if (d.length == 0) { // not UTF-8: left out as well
            ++i;
            continue;
        }
        const char32_t c = d.code_point;
        // Kept characters are copied as their original bytes, so "a/b" with "txt" becomes
        // "ab.txt". A name with nothing left yields just the dot and the extension.
        if (!(c == U'/' || c == U'\\' || c < 0x20 || (c >= 0x7f && c < 0xa0)))
            out.append(name.substr(i, d.length));
        i += d.length;
    }
    out += '.';
    out += extension;
    return out;
}

} // namespace cv::gui
