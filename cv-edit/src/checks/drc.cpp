/*
 * Checks a track layout against sets of design rules and gathers the breaches as violations
 * grouped by rule, or as issues for the general check list. run() picks the rule set and wagon
 * group, then splits the edges into scopes: the layout itself, modules with their own set, and
 * guide edges for cars. Each scope is a mask parallel to Layout::edges, so the edges must keep
 * their order while a run is under way. run_scope() scales the rules and works out gauges, and
 * evaluate_with() settles the limit and dispatches on the rule kind to an eval function that
 * appends to a shared list.
 */
#include "cv/edit/drc.hpp"

#include <cmath>
#include <limits>
#include <set>

#include "cv/base/utf8.hpp"
#include "systems.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/flex_shape.hpp"
#include "checks/car_check.hpp"
#include "checks/drc_eval.hpp"
#include "cv/edit/modules.hpp"

namespace cv::edit::drc {

// A straight yields infinity, so a test of the form "radius < limit" is false for it and callers
// need no separate case. For a polyline the tightest spot counts, not an average.
double edge_radius(const Edge &e) {
    if (const auto *a = std::get_if<Arc>(&e.geometry))
        return a->radius;
    if (const auto *p = std::get_if<Polyline>(&e.geometry))
        return geom::min_radius(p->points);
    return std::numeric_limits<double>::infinity();
}

Vec3 edge_middle(const Edge &e) { return e.point_3d_at(0.5 * e.length_mm); }

std::optional<Vec3> node_position(const Layout &l, std::string_view id) {
    if (const Node *n = node_by_id(l, id))
        return n->pos;
    return std::nullopt;
}

// Leg edges belong to the turnout's own geometry. The radius and transition rules use this set to
// leave them out.
std::set<std::string> turnout_leg_edges(const Layout &l) {
    std::set<std::string> out;
    for (const Turnout &t : l.turnouts)
        for (const Leg &leg : t.legs)
            out.insert(leg.end.edge);
    return out;
}

// Maps a node id to the edge ends that meet there, as edge index and a flag that is true for end
// b. An edge whose two ends share a node is listed twice under it, so a list of two entries does
// not prove that two edges meet.
std::map<std::string, std::vector<std::pair<std::size_t, bool>>> edge_ends_by_node(const Layout &l) {
    std::map<std::string, std::vector<std::pair<std::size_t, bool>>> out;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        out[l.edges[i].a].emplace_back(i, false);
        out[l.edges[i].b].emplace_back(i, true);
    }
    return out;
}

// An edge without a class is named as main track.
std::string_view class_name(std::optional<TrackClass> c) {
    return json::name(c.value_or(TrackClass::main));
}

IssueArg num(double v, unsigned decimals) { return IssueNum{v, decimals}; }
IssueArg text(std::string s) { return IssueText{std::move(s)}; }

// Callable only on a temporary or a moved violation: it fills in the key and arguments, then moves
// itself out, so it can be chained directly onto the construction inside push_back.
Violation Violation::with_key(std::string_view k, IssueArgs a) && {
    key = std::string(k);
    args = std::move(a);
    return std::move(*this);
}

RuleResult RuleResult::make(Rule rule, const RuleScope &scope, char32_t group, double gauge,
                            std::vector<Violation> violations) {
    RuleResult r;
    // The limit text has to be taken before rule is moved into the result below.
    r.limit = rule.limit_text(group, gauge);
    r.limit_group = group;
    r.limit_gauge = gauge;
    r.rule = std::move(rule);
    r.scope = scope.name;
    r.violations = std::move(violations);
    return r;
}

std::size_t GroupResult::count(RuleSeverity s) const {
    std::size_t n = 0;
    for (const RuleResult &r : results)
        if (r.rule.severity == s)
            n += r.violations.size();
    return n;
}

// Notes never fail a group; a single violation of any other severity does.
bool GroupResult::passed() const {
    for (const RuleResult &r : results)
        if (r.rule.severity != RuleSeverity::note && !r.violations.empty())
            return false;
    return true;
}

// Builds the edge indexes for this one call. When evaluating many rules, build them once and use
// evaluate_with, as run_scope does.
RuleResult evaluate_rule(const Layout &l, const tracklib::Library &lib, const Rule &rule, char32_t group,
                         double gauge, const RuleScope &scope, const TrainsFile *trains) {
    return evaluate_with(l, lib, rule, group, gauge, scope, trains, EdgeIndexes(l));
}

RuleResult evaluate_with(const Layout &l, const tracklib::Library &lib, const Rule &rule, char32_t group, double gauge,
                         const RuleScope &scope, const TrainsFile *trains, const EdgeIndexes &ix) {
    EvalContext c{l, lib, rule, group, gauge, scope, trains, std::nullopt, ix.by_id, ix.edges};
    // A per-group table takes precedence over the single value. A limit given in gauges becomes
    // millimetres here: 2 gauges at 16.5 mm give 33 mm. A rule with neither leaves the limit
    // empty.
    if (rule.per_group)
        c.limit = (*rule.per_group)[group_index(group)];
    else
        c.limit = rule.value;
    if (c.limit && rule.in_gauges)
        *c.limit *= gauge;

    Violations out;
    std::string not_checked;
    // Evaluators that dereference c.limit are called only when there is one; without it the rule
    // yields no violations. min_radius is called regardless because it asks the rule for a limit
    // per edge, by that edge's own gauge.
    switch (rule.kind) {
    case RuleKind::min_radius:
        eval_min_radius(c, out);
        break;
    case RuleKind::transition_curves:
        if (c.limit)
            eval_transition_curves(c, out);
        break;
    case RuleKind::straight_between_reverse_curves:
        if (c.limit)
            eval_reverse_curves(c, out);
        break;
    case RuleKind::vehicle_radius:
        eval_vehicle_radius(c, out);
        break;
    case RuleKind::useful_length:
        eval_useful_length(c, out);
        break;
    case RuleKind::track_spacing:
        if (c.limit)
            eval_track_spacing(c, out);
        break;
    case RuleKind::board_edge:
        if (c.limit)
            eval_board_edge(c, out);
        break;
    case RuleKind::clearance:
        if (c.limit)
            eval_clearance(c, out);
        break;
    case RuleKind::turnouts_level:
        eval_turnouts_level(c, out);
        break;
    case RuleKind::turnouts_across_joints:
        eval_turnouts_across_joints(c, out);
        break;
    case RuleKind::turnout_angle:
        if (c.limit)
            eval_turnout_angle(c, out);
        break;
    case RuleKind::open_ends:
        eval_open_ends(c, out);
        break;
    case RuleKind::lineside_clearance:
        eval_lineside_clearance(c, out);
        break;
    case RuleKind::max_grade:
        if (c.limit)
            eval_max_grade(c, out);
        break;
    case RuleKind::min_vertical_radius:
        if (c.limit)
            eval_min_vertical_radius(c, out);
        break;
    case RuleKind::end_plates:
        eval_end_plates(c, out);
        break;
    case RuleKind::car_radius:
    case RuleKind::car_grade:
    case RuleKind::car_passing:
        car_check::evaluate(c, out);
        break;
    // The violation list stays empty here, so not_checked is what tells this result from a rule
    // that was evaluated and found nothing.
    case RuleKind::unknown:
        not_checked = "not checked: a rule kind this build does not know";
        break;
    }
    RuleResult r = RuleResult::make(rule, scope, group, gauge, std::move(out));
    r.not_checked = std::move(not_checked);
    return r;
}

// The map gives the edge's index at the time of the check, and flags is read at that index. An
// unknown id or an index beyond either list counts as "does not apply". The class is read from the
// layout's edge, not from e.
bool rule_applies_to_edge(const std::unordered_map<std::string_view, std::size_t> &checked,
                          const std::vector<bool> &flags, const Layout &l, const Rule &rule, const Edge &e) {
    auto it = checked.find(e.id);
    if (it == checked.end())
        return false;
    const std::size_t i = it->second;
    if (i >= flags.size() || !flags[i] || i >= l.edges.size())
        return false;
    return rule.covers_class(l.edges[i].track_class);
}

namespace {

// The H0 length of the longest vehicle decides: up to 230 mm A, 278 mm B, else C.
char32_t trains_group(const Layout &l, const TrainsFile &t) {
    // Starting from minus infinity means that a list with no usable length ends in group A. NaN
    // lengths are skipped.
    double longest = -std::numeric_limits<double>::infinity();
    for (const Vehicle &v : t.vehicles)
        if (!std::isnan(v.length_over_buffers_mm))
            longest = std::max(longest, v.length_over_buffers_mm);
    // Converts the model length to its H0 equivalent: 150 mm at scale 160 becomes about 276 mm,
    // which gives group B.
    double h0 = longest * l.settings.limits().scale / 87.0;
    if (h0 <= 230)
        return U'A';
    if (h0 <= 278)
        return U'B';
    return U'C';
}

} // namespace

std::vector<RuleResult> run_scope(const Layout &l, const tracklib::Library &lib, const std::vector<Rule> &rules,
                                  char32_t group, const RuleScope &scope, const TrainsFile *trains) {
    const PieceSystems systems(lib, l);
    // Fallback gauge, used when no preferred system is set or the library does not know the first
    // one.
    double layout_gauge = 16.5;
    if (!systems.preferred().empty())
        if (const tracklib::SystemFile *s = lib.system(systems.preferred().front()))
            layout_gauge = s->gauge_mm;

    // Whole tenths make nearly equal gauges compare as one: 16.5 is stored as 165 and read back as
    // 16.5.
    std::set<long long> gauges; // tenths of a millimetre
    std::map<std::string, std::optional<double>> seen;
    for (std::size_t i = 0; i < l.edges.size(); ++i) {
        if (i >= scope.mask.size() || !scope.mask[i])
            continue;
        std::string sys = systems.of(l.edges[i]);
        // Each system is looked up once. One that the library does not know keeps an empty entry
        // and adds no gauge.
        auto [it, fresh] = seen.try_emplace(sys);
        if (fresh)
            if (const tracklib::SystemFile *s = lib.system(sys))
                it->second = s->gauge_mm;
        if (it->second)
            gauges.insert(std::llround(*it->second * 10));
    }
    // One gauge in scope is used as it is, none falls back to the layout's, and several give NaN
    // because no single figure would be true for the whole scope.
    double scope_gauge = layout_gauge;
    if (gauges.size() == 1)
        scope_gauge = static_cast<double>(*gauges.begin()) / 10.0;
    else if (gauges.size() > 1)
        scope_gauge = std::numeric_limits<double>::quiet_NaN();

    double scale = l.settings.limits().scale;
    const EdgeIndexes ix(l);
    std::vector<RuleResult> out;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        Rule applied = rules[i].for_scale(scale);
        // Evaluation gets the layout gauge, which stays a single number even where the scope mixes
        // gauges. Only the limit shown afterwards is rewritten with the scope gauge, which may be
        // NaN.
        RuleResult res = evaluate_with(l, lib, applied, group, layout_gauge, scope, trains, ix);
        res.limit = applied.limit_text(group, scope_gauge);
        res.limit_group = group;
        res.limit_gauge = scope_gauge;
        // Position in the list passed in, so for a module's results it counts within that module's
        // set.
        res.rule_index = i;
        out.push_back(std::move(res));
    }
    return out;
}

// The mask is the reverse of the one run() builds: only guide edges are in scope. The group is
// fixed at A.
std::vector<RuleResult> run_car_rules(const Layout &l, const tracklib::Library &lib, const TrainsFile *trains) {
    if (!has_guide_edges(l))
        return {};
    RuleSet set = car_rule_set();
    RuleScope scope{"car system", {}};
    for (const Edge &e : l.edges)
        scope.mask.push_back(e.guide);
    return run_scope(l, lib, set.rules, U'A', scope, trains);
}

GroupResult run(const Layout &l, const tracklib::Library &lib, const std::optional<RuleSet> &given,
                const TrainsFile *trains, bool check_mode) {
    RuleSet set = given ? *given : rule_set_by_id(l, l.settings.rule_set);
    GroupResult g;
    g.layout = l.name;
    g.set_id = set.id;
    g.set_name = set.name;
    // Order of precedence: the set's own group, the layout's setting, the longest vehicle, then A.
    // group_from records which one decided.
    if (set.wagon_group) {
        g.wagon_group = upper_group(*set.wagon_group);
        g.group_from = "set";
    } else if (l.settings.wagon_group) {
        g.wagon_group = upper_group(*l.settings.wagon_group);
        g.group_from = "layout";
    } else if (trains && !trains->vehicles.empty()) {
        g.wagon_group = trains_group(l, *trains);
        g.group_from = "trains";
    } else {
        g.wagon_group = U'A';
        g.group_from = "default";
    }

    RuleScope whole{"layout", {}};
    for (const Edge &e : l.edges)
        whole.mask.push_back(!e.guide);

    // Modules are evaluated first because each one takes its edges out of the whole-layout mask.
    // Their results are held back so that the layout's own come first in the output.
    std::vector<RuleResult> module_results;
    for (const Module &m : l.modules) {
        if (!m.rule_set)
            continue;
        RuleSet mset = rule_set_by_id(l, m.rule_set);
        const std::set<std::string> pieces = modules::module_pieces(l, m.id);
        RuleScope scope{m.name, std::vector<bool>(l.edges.size(), false), m.id};
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            scope.mask[i] = !l.edges[i].guide && pieces.contains(l.edges[i].id);
        // This must stay ahead of the check-mode skip below: a module on "home" is then not
        // evaluated, yet its edges still must not be judged by the layout's set.
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            if (scope.mask[i])
                whole.mask[i] = false;
        if (check_mode && mset.id == "home")
            continue;
        // Falls back as above, but not to g.wagon_group: a group fixed by the layout's set does
        // not carry over to a module with a different set.
        char32_t group = U'A';
        if (mset.wagon_group)
            group = upper_group(*mset.wagon_group);
        else if (l.settings.wagon_group)
            group = upper_group(*l.settings.wagon_group);
        else if (trains && !trains->vehicles.empty())
            group = trains_group(l, *trains);
        for (RuleResult &r : run_scope(l, lib, mset.rules, group, scope, trains))
            module_results.push_back(std::move(r));
    }
    if (!(check_mode && set.id == "home"))
        g.results = run_scope(l, lib, set.rules, g.wagon_group, whole, trains);
    for (RuleResult &r : module_results)
        g.results.push_back(std::move(r));
    if (!check_mode)
        for (RuleResult &r : run_car_rules(l, lib, trains))
            g.results.push_back(std::move(r));
    return g;
}

GroupResult check(const Layout &l, const tracklib::Library &lib, const std::optional<RuleSet> &set,
                  const TrainsFile *trains) {
    return run(l, lib, set, trains, false);
}

std::vector<Issue> rules_check_issues(const Layout &l, const tracklib::Library &lib) {
    // An unset rule set counts as "home". With no module set either, check mode would have nothing
    // to evaluate, so the run is skipped.
    bool own = !l.settings.rule_set || *l.settings.rule_set == "home";
    bool modules = false;
    for (const Module &m : l.modules)
        modules = modules || m.rule_set.has_value();
    if (own && !modules)
        return {};
    // No trains are passed, so vehicle radius yields nothing here and the wagon group cannot come
    // from vehicles.
    GroupResult g = run(l, lib, std::nullopt, nullptr, true);
    std::vector<Issue> out;
    for (const RuleResult &r : g.results) {
        // The end plates' findings are the check "modules"'s own, listed
        // there once.
        if (r.rule.severity != RuleSeverity::error || r.rule.kind == RuleKind::end_plates)
            continue;
        for (const Violation &v : r.violations) {
            Issue i = Issue::make(Severity::contradiction, v.object, v.message + " — " + r.rule.source)
                          .with_check("rules");
            i.at = v.at;
            // Violations without a key keep only the plain message. Keyed ones also get the rule's
            // source as an argument, since the message has it appended as text.
            if (!v.key.empty()) {
                IssueArgs args = v.args;
                args.emplace_back("source", IssueText{r.rule.source});
                i = std::move(i).with_key(v.key, std::move(args));
            }
            out.push_back(std::move(i));
        }
    }
    return out;
}

} // namespace cv::edit::drc
