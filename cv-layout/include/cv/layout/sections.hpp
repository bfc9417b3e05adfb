#pragma once
// Creating and reshaping detection sections, insulating rail gaps and point
// sensors: fresh ids, the stretch electrically joined to a point, sections
// built from clicked pieces, and sections kept consistent when gaps change.
// Nothing here fails: ids that name no record give empty or default results.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv {

// One stretch of an edge between neighbouring cuts (nominal mm from end A).
struct EdgeSegment {
    double from_mm = 0;
    double to_mm = 0;
    bool reaches_a = false; // starts at end A and no gap closes it
    bool reaches_b = false;
    bool operator==(const EdgeSegment &) const = default;
};

// Edge id → ascending distinct gap offsets (1e-6 mm apart at least).
using GapTable = std::map<std::string, std::vector<double>, std::less<>>;

struct EdgeInfo {
    std::string a;
    std::string b;
    double length_mm = 0;
};
// Edge id → its nodes and length; a repeated id keeps the later edge.
using EdgeTable = std::map<std::string, EdgeInfo, std::less<>>;

// Ids "g<n>", "p<n>", "s<n>" with the smallest free n from 1.
std::string add_gap(Layout &l, std::string_view edge, double offset_mm, Rail rail);
void remove_gap(Layout &l, std::string_view id);
std::string add_point_sensor(Layout &l, std::string_view edge, double offset_mm);
void remove_point_sensor(Layout &l, std::string_view id);

GapTable gaps_by_edge(const Layout &l);
EdgeTable edge_table(const Layout &l);
std::vector<EdgeSegment> edge_segments(double length_mm, const std::vector<double> &gaps);

// The stretch reachable from the point without crossing a gap; `within`
// limits the search to those edges (an empty list admits only the start stretch).
std::vector<Interval>
gap_bounded_intervals(const Layout &l, std::string_view edge, double offset_mm,
                      const std::optional<std::vector<std::string>> &within = {});
std::vector<Interval> piece_intervals(const Layout &l, std::string_view edge, double offset_mm);

using Range = std::pair<double, double>;
// Every range with the cut taken out; parts of 1e-6 mm or less are dropped.
std::vector<Range> cut_ranges(const std::vector<Range> &ranges, Range cut);

bool intervals_joined(const EdgeTable &edges, const GapTable &gaps, const Interval &i,
                      const Interval &j);
bool section_touches(const Layout &l, std::string_view section,
                     const std::vector<Interval> &intervals);
bool piece_touches_section(const Layout &l, std::string_view section, std::string_view edge,
                           double offset_mm);

std::string section_at_or_new(Layout &l, std::string_view edge, double offset_mm);
// The Section tool's click: the piece joins `section` when it touches it,
// leaves it when already in it, else starts a new section. Empty text when
// the resulting section ended up empty and was removed.
std::string assign_piece_to_section(Layout &l, const std::optional<std::string> &section,
                                    std::string_view edge, double offset_mm);
void remove_section(Layout &l, std::string_view id);
void refresh_piece_sections(Layout &l);
// Sections made by pieces whose parts no longer join become one section
// per part; returns the number of sections added.
std::size_t split_sections_at_gaps(Layout &l);

} // namespace cv
