#pragma once
// What every rule kind's evaluation shares: the inputs, the rule limit, the
// edge index and the common measurements.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cv/edit/drc.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/tracklib/library.hpp"
#include "edge_lookup.hpp"

namespace cv::edit::drc {

// Lengths fail below the limit minus this (mm), grades above it plus
// kGradeTolerance (%), angles above it plus kAngleTolerance (degrees).
inline constexpr double kLengthTolerance = 0.5;
inline constexpr double kGradeTolerance = 0.05;
inline constexpr double kAngleTolerance = 0.25;

// The edge lookups of one layout, built once for all the rules of a run.
struct EdgeIndexes {
    explicit EdgeIndexes(const Layout &l) : edges(l) {
        by_id.reserve(l.edges.size());
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            by_id[l.edges[i].id] = i;
    }
    // Edge id to position in the layout's edges; the later of two equal ids.
    std::unordered_map<std::string_view, std::size_t> by_id;
    EdgeLookup edges; // the first edge of an id, as `edge_by_id` finds it
};

struct EvalContext {
    const Layout &l;
    const tracklib::Library &lib;
    const Rule &rule;
    char32_t group;
    double gauge;
    const RuleScope &scope;
    const TrainsFile *trains;
    std::optional<double> limit; // the rule limit, when the rule has one
    const std::unordered_map<std::string_view, std::size_t> &edge_index;
    const EdgeLookup &edges;

    bool in_scope(std::size_t i) const { return i < scope.mask.size() && scope.mask[i]; }
    std::optional<std::size_t> index_of(std::string_view id) const {
        auto it = edge_index.find(id);
        if (it == edge_index.end())
            return std::nullopt;
        return it->second;
    }
    // In the index, in scope, and of a class the rule covers.
    bool covers(const Edge &e) const { return rule_applies_to_edge(edge_index, scope.mask, l, rule, e); }
};

using Violations = std::vector<Violation>;

// Infinite for straight track.
double edge_radius(const Edge &e);
Vec3 edge_middle(const Edge &e);
std::optional<Vec3> node_position(const Layout &l, std::string_view id);
std::set<std::string> turnout_leg_edges(const Layout &l);
// Node id to its (edge index, at end b) pairs, in edge order.
std::map<std::string, std::vector<std::pair<std::size_t, bool>>> edge_ends_by_node(const Layout &l);
// The class's file name ("main" for an edge without class).
std::string_view class_name(std::optional<TrackClass> c);
IssueArg num(double v, unsigned decimals);
IssueArg text(std::string s);

void eval_min_radius(const EvalContext &c, Violations &out);
void eval_transition_curves(const EvalContext &c, Violations &out);
void eval_reverse_curves(const EvalContext &c, Violations &out);
void eval_vehicle_radius(const EvalContext &c, Violations &out);
void eval_useful_length(const EvalContext &c, Violations &out);
void eval_max_grade(const EvalContext &c, Violations &out);
void eval_min_vertical_radius(const EvalContext &c, Violations &out);
void eval_track_spacing(const EvalContext &c, Violations &out);
void eval_board_edge(const EvalContext &c, Violations &out);
void eval_clearance(const EvalContext &c, Violations &out);
void eval_turnouts_level(const EvalContext &c, Violations &out);
void eval_turnouts_across_joints(const EvalContext &c, Violations &out);
void eval_turnout_angle(const EvalContext &c, Violations &out);
void eval_open_ends(const EvalContext &c, Violations &out);
void eval_end_plates(const EvalContext &c, Violations &out);
RuleResult evaluate_with(const Layout &l, const tracklib::Library &lib, const Rule &rule, char32_t group, double gauge,
                         const RuleScope &scope, const TrainsFile *trains, const EdgeIndexes &ix);
void eval_lineside_clearance(const EvalContext &c, Violations &out);

} // namespace cv::edit::drc
