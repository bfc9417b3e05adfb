/*
 * Derives from a set of selected edge ids what an inspector shows (counts, ticks, looks, names,
 * shapes, values) and builds the edit commands that its controls send. Ids are resolved in one
 * pass by `edges_of`, whose list keeps a null for an id without an edge; the counts and flag
 * states work on that list. Changes to the plan go through the editor's apply calls, while some
 * functions also set the selection or the status line. Pointers and references returned from here
 * point into the layout and must not be kept across a change of it.
 */
#include "app/inspector/inspect.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "app/core/editor.hpp"
#include "app/canvas/tools/gesture.hpp"
#include "app/palette/part_names.hpp"
#include "cv/edit/drc.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/routines.hpp"
#include "cv/edit/template_param.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/json/codec.hpp"
#include "cv/layout/bridges.hpp"
#include "cv/layout/flex_shape.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/runs.hpp"
#include "cv/tracklib/scales.hpp"

namespace cv::gui::inspect {

namespace {

// The key that edges of one piece share: the plan piece's text where there is one, else the flex
// id. With neither, `keys_of` falls back to the edge's own id, so such an edge counts as a piece
// of its own.
std::optional<std::string> piece_key(const Edge &e) {
    if (auto p = plan_piece(e))
        return p->fmt();
    return flex_id(e);
}

// The enum values of a look in their order, with the plan's default.
template <class E> struct LookTable;
// Position i in `values` is choice i + 1, because choice 0 is the plan's default: basalt is choice
// 2. The prefix and the value's JSON name together form the message key, so a value added here
// needs a message under that key.
template <> struct LookTable<BallastColour> {
    static constexpr std::array values{BallastColour::granite, BallastColour::basalt,
                                       BallastColour::brown_grey, BallastColour::rust,
                                       BallastColour::mixed, BallastColour::none};
    static constexpr std::string_view prefix = "ballast-", plan = "ballast-plan", arg = "colour";
};
template <> struct LookTable<SleeperKind> {
    static constexpr std::array values{SleeperKind::wood, SleeperKind::weathered,
                                       SleeperKind::concrete};
    static constexpr std::string_view prefix = "sleepers-", plan = "sleepers-plan", arg = "kind";
};
template <> struct LookTable<RailLook> {
    static constexpr std::array values{RailLook::new_, RailLook::used, RailLook::rusty};
    static constexpr std::string_view prefix = "rails-", plan = "rails-plan", arg = "look";
};

template <class E> std::string value_text(E v) {
    return i18n::tr(std::string(LookTable<E>::prefix) + std::string(json::name(v)));
}

// The first text names the default in force: the plan's value, or `fallback` where the plan sets
// none. `current` leaves its initial value only when the edge has a value of its own that the
// table lists.
template <class E>
LookChoices choices_of(const std::optional<E> &own, const std::optional<E> &plan, E fallback) {
    using T = LookTable<E>;
    LookChoices out;
    out.texts.push_back(
        i18n::tr(T::plan, {{std::string(T::arg), value_text(plan.value_or(fallback))}}));
    for (std::size_t i = 0; i < T::values.size(); ++i) {
        out.texts.push_back(value_text(T::values[i]));
        if (own && *own == T::values[i])
            out.current = i + 1;
    }
    return out;
}

// Reverses the numbering of `choices_of`: for rails, 3 gives rusty, while 0 and anything above 3
// give none.
template <class E> std::optional<E> value_at(std::size_t index) {
    if (index == 0 || index > LookTable<E>::values.size())
        return std::nullopt;
    return LookTable<E>::values[index - 1];
}

} // namespace

std::vector<std::string> ids_of(const std::set<std::string> &ids) {
    return {ids.begin(), ids.end()};
}

// Returns one slot per id in the set's order, null where the layout has no such edge. It walks the
// edges once with a binary search for each, instead of searching all edges for each id, and stops
// as soon as every id is found.
std::vector<const Edge *> edges_of(const Layout &l, const std::set<std::string> &ids) {
    // The set's order is the order of the texts, which a binary search keeps.
    const std::vector<std::string_view> sorted(ids.begin(), ids.end());
    std::vector<const Edge *> out(ids.size(), nullptr);
    std::size_t left = ids.size();
    for (const Edge &e : l.edges) {
        if (left == 0)
            break;
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), std::string_view(e.id));
        if (at == sorted.end() || *at != e.id)
            continue;
        const Edge *&slot = out[static_cast<std::size_t>(at - sorted.begin())];
        // The first edge with an id keeps the slot. A second one must not lower `left` again, or
        // the walk would end before the other ids are found.
        if (!slot) {
            slot = &e;
            --left;
        }
    }
    return out;
}

namespace {

// Ids without an edge drop out here, so piece counts ignore them, whereas `flag_state` counts
// them.
std::vector<std::string> keys_of(const std::vector<const Edge *> &edges) {
    std::vector<std::string> keys;
    keys.reserve(edges.size());
    for (const Edge *e : edges)
        if (e)
            keys.push_back(piece_key(*e).value_or(e->id));
    return keys;
}

} // namespace

std::vector<std::string> edge_piece_keys(const Layout &l, const std::set<std::string> &ids) {
    return keys_of(edges_of(l, ids));
}

std::size_t piece_count(const std::vector<const Edge *> &edges) {
    auto keys = keys_of(edges);
    // `unique` drops only equal neighbours, so the keys are sorted first: a, b, a becomes a, a, b
    // and counts as 2.
    std::sort(keys.begin(), keys.end());
    return static_cast<std::size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
}

std::size_t piece_count(const Layout &l, const std::set<std::string> &ids) {
    return piece_count(edges_of(l, ids));
}

std::size_t plan_piece_count(const Layout &l) {
    return edit::piece_count(l);
}

std::string part_name(const Editor &ed, std::string_view part_no) {
    return part_name(ed, ed.layout_systems(), part_no);
}

// Systems are tried in the order given. A part that is found but has no description does not end
// the search, so a later system can still supply the name; the text is empty when none does.
std::string part_name(const Editor &ed, std::span<const std::string> systems,
                      std::string_view part_no) {
    for (const std::string &system : systems)
        if (auto found = ed.edit_session().library().find_part(system, part_no);
            found && found->entry && !found->entry->description.empty())
            return part_name_text(found->entry->description);
    return {};
}

PlanSummary plan_summary(const Editor &ed) {
    return plan_summary(ed, ed.layout_systems(), plan_piece_count(ed.layout()));
}

// The systems and the piece count are taken as given and not checked against the layout. The
// board's size is left unset when no board has bounds.
PlanSummary plan_summary(const Editor &ed, std::span<const std::string> systems, std::size_t pieces) {
    const Layout &l = ed.layout();
    PlanSummary out;
    std::string list;
    // By the names the palette's tabs show them ("Märklin H0 C").
    for (const std::string &s : systems)
        list += (list.empty() ? "" : ", ") + tracklib::display_system_name(s);
    out.systems = i18n::tr("insp-systems", {{"list", list}});
    // Over every board: a plan of several boards is as large as all of them.
    std::optional<Vec2> lo, hi;
    for (const Board &board : l.boards)
        if (auto b = board.bounds()) {
            // The box spans the gaps between boards as well: boards from x 0 to 1200 and from 1500
            // to 2700 give a width of 2700 mm, shown with two decimals as 2.70 m.
            lo = lo ? Vec2{std::min(lo->x, b->min.x), std::min(lo->y, b->min.y)} : b->min;
            hi = hi ? Vec2{std::max(hi->x, b->max.x), std::max(hi->y, b->max.y)} : b->max;
        }
    if (lo && hi)
        out.board = i18n::tr("insp-board", {{"w", i18n::fmt_decimal((hi->x - lo->x) / 1000.0, 2)},
                                            {"d", i18n::fmt_decimal((hi->y - lo->y) / 1000.0, 2)}});
    out.pieces = i18n::tr("insp-piece-count", {{"n", static_cast<double>(pieces)}});
    return out;
}

bool flag_of(const Edge &e, Flag flag) {
    switch (flag) {
    case Flag::Tunnel:
        return e.tunnel;
    case Flag::Catenary:
        return e.catenary;
    case Flag::Closure:
        return e.closure;
    }
    return false;
}

FlagState flag_state(const Layout &l, const std::set<std::string> &ids, Flag flag) {
    return flag_state(edges_of(l, ids), flag);
}

// The two results exclude each other: 3 of 3 edges is ticked, 2 of 3 is mixed, and 0 of 3 is
// neither. An empty list is neither too, which the test for more than zero ensures.
FlagState flag_state(const std::vector<const Edge *> &edges, Flag flag) {
    const auto set = static_cast<std::size_t>(std::count_if(
        edges.begin(), edges.end(), [&](const Edge *e) { return e && flag_of(*e, flag); }));
    // Ids without an edge count against "all": such a box is never ticked.
    return {.ticked = set == edges.size() && set > 0, .mixed = set > 0 && set != edges.size()};
}

// Edges named by a table's positions are left out, so that a table selected along with wired track
// does not turn the box to mixed. When nothing else is selected they are judged after all, since
// an empty list would always read as unticked. Nulls stay in and still count against "all".
FlagState catenary_state(const Layout &l, const std::vector<const Edge *> &edges) {
    std::unordered_set<std::string_view> bridges;
    for (const Table &t : l.tables)
        for (const TablePosition &p : t.positions)
            bridges.insert(p.edge);
    if (bridges.empty())
        return flag_state(edges, Flag::Catenary);
    std::vector<const Edge *> wired;
    for (const Edge *e : edges)
        if (!e || !bridges.contains(e->id))
            wired.push_back(e);
    return flag_state(wired.empty() ? edges : wired, Flag::Catenary);
}

// A click on a mixed box sets the flag for the whole selection, whatever value the box itself
// reports.
bool clicked_value(const FlagState &state, bool box_value) {
    return state.mixed ? true : box_value;
}

edit::EditCommand flag_command(Flag flag, const std::set<std::string> &ids, bool value) {
    switch (flag) {
    case Flag::Tunnel:
        return edit::EditCommand(edit::SetTunnel{ids_of(ids), value});
    case Flag::Catenary:
        return edit::EditCommand(edit::SetCatenary{ids_of(ids), value});
    case Flag::Closure:
        // Leaves the switch for the return below, so that a command is returned on every path.
        break;
    }
    return edit::EditCommand(edit::SetClosure{ids_of(ids), value});
}

// The first edge, in the set's order, that is not a diverging leg; an edge without a leg entry
// qualifies. Otherwise `piece` itself comes back by reference, so the caller must keep it alive as
// long as the result.
const Edge &geometry_edge(const Layout &l, const std::set<std::string> &ids, const Edge &piece) {
    for (const std::string &id : ids)
        if (const Edge *e = edge_by_id(l, id); e && e->source.leg.value_or("") != "diverging")
            return *e;
    return piece;
}

// When the selection touches several turnouts, the first in layout order wins, not the first in
// the selection.
const Turnout *turnout_on(const Layout &l, const std::set<std::string> &ids) {
    for (const Turnout &t : l.turnouts)
        for (const Leg &leg : t.legs)
            if (ids.contains(leg.end.edge))
                return &t;
    return nullptr;
}

std::optional<EdgeGrade> edge_grade(const Edge &e, const Limits &limits) {
    const double g = 100.0 * std::abs(e.max_slope());
    // Written as a negation so that a NaN slope also yields no grade.
    if (!(g > 0.01))
        return std::nullopt;
    // The slope is a ratio, so 0.025 reads as 2.5 percent. Both comparisons are strict: a grade
    // exactly at a limit keeps the milder level.
    const GradeLevel level = g > limits.max_grade_pct    ? GradeLevel::Error
                             : g > limits.warn_grade_pct ? GradeLevel::Warning
                                                         : GradeLevel::Good;
    return EdgeGrade{g, level};
}

bool fork_row_shown(const Layout &l, const Turnout &t) {
    if (t.trailing != Trailing::merge || t.legs.empty())
        return false;
    // The first leg's edge decides for the whole turnout whether it lies on a guide.
    const Edge *first = edge_by_id(l, t.legs.front().end.edge);
    return first && first->guide;
}

std::string_view fork_label_key(std::string_view position) {
    if (position == "left")
        return "car-fork-left";
    if (position == "right")
        return "car-fork-right";
    if (position == "straight")
        return "car-fork-straight";
    return "car-fork-branch";
}

// Gathers the frames of one drag into one step. The first active frame is applied as a normal
// change and its edit count is kept in `step`; later active frames are merged into that step and
// renew the count. A frame with `active` false is applied as a change of its own. The caller must
// keep the same `step` from frame to frame.
void apply_drag_frame(Editor &ed, edit::EditCommand command, std::optional<std::uint64_t> &step,
                      bool active) {
    auto outcome = active && step ? ed.apply_into_last_step(std::move(command), *step)
                                  : ed.apply(std::move(command));
    // A failed first change opens nothing: the next frame tries anew.
    if (outcome && active)
        step = ed.core_state().edit_count;
    // Forgets the step, so that the next drag opens its own instead of merging into this one.
    if (!active)
        step.reset();
}

LookChoices look_choices(const Layout &l, const Edge &e, Look look) {
    const LayoutSettings &s = l.settings;
    switch (look) {
    case Look::Ballast:
        return choices_of(e.ballast, s.ballast, BallastColour::granite);
    case Look::Sleepers:
        return choices_of(e.sleepers, s.sleepers, SleeperKind::wood);
    case Look::Rails:
        // Rails are handled after the switch, which gives every path a return value.
        break;
    }
    return choices_of(e.rails, s.rails, RailLook::used);
}

// The index counts as in the texts of `look_choices` for the same look. Index 0, the plan's
// default, puts no value into the command.
edit::EditCommand look_command(Look look, const std::set<std::string> &ids, std::size_t index) {
    switch (look) {
    case Look::Ballast:
        return edit::EditCommand(edit::SetBallast{ids_of(ids), value_at<BallastColour>(index)});
    case Look::Sleepers:
        return edit::EditCommand(edit::SetSleepers{ids_of(ids), value_at<SleeperKind>(index)});
    case Look::Rails:
        break;
    }
    return edit::EditCommand(edit::SetRails{ids_of(ids), value_at<RailLook>(index)});
}

std::string kit_label(const KitRef &kit) {
    return kit.maker + " " + kit.part_no;
}

// Lists each kit once, in the order of the spans, however many spans are built from it.
std::vector<std::string> span_kit_labels(const Layout &l, const std::set<std::string> &ids) {
    const std::vector<BridgeSpan> spans = bridge_spans(l);
    std::vector<std::string> labels;
    if (spans.empty())
        return labels;
    // Copied into a set with a transparent comparator, which can look up a `string_view` without
    // building a string. The return above spares plans without spans this copy.
    const std::set<std::string, std::less<>> listed(ids.begin(), ids.end());
    for (const BridgeSpan &span : spans) {
        if (!edit::bridges::centred_on(span, listed))
            continue;
        std::string label = kit_label(span.bridge.kit);
        if (std::find(labels.begin(), labels.end(), label) == labels.end())
            labels.push_back(std::move(label));
    }
    return labels;
}

// The first source that has something to say wins: the spans' kits, then the edge's own support,
// then a general word that depends only on whether the edge is a bridge.
std::string support_text(const Edge &e, const std::vector<std::string> &span_labels) {
    if (!span_labels.empty()) {
        std::string out;
        for (const std::string &s : span_labels)
            out += (out.empty() ? "" : ", ") + s;
        return out;
    }
    if (e.support)
        return kit_label(*e.support);
    return i18n::tr(e.bridge ? "insp-bridge" : "insp-support-none");
}

TrackClass shown_class(const Edge &e) {
    return e.track_class.value_or(TrackClass::main);
}

edit::EditCommand class_command(std::vector<std::string> edges, TrackClass c) {
    return edit::EditCommand(edit::SetTrackClass{std::move(edges), c});
}

// A run's steps can name an edge more than once; it is listed where it first occurs. An edge that
// belongs to no run gives an empty list, not a list of itself.
std::vector<std::string> stretch_of(const Layout &l, std::string_view edge) {
    std::vector<std::string> out;
    if (auto run = grade::run_of_edge(l, edge))
        for (const RunStep &s : run->steps)
            if (std::find(out.begin(), out.end(), s.edge) == out.end())
                out.push_back(s.edge);
    return out;
}

// For edge e5 with part number 100 and the name Straight the text is "100 Straight"; in developer
// mode it becomes "100 Straight (e5)". The name is left out when no system of the layout describes
// the part.
std::string piece_label(const Editor &ed, std::string_view edge_id) {
    const Edge *e = edge_by_id(ed.layout(), edge_id);
    std::string text = e ? e->source.part_no : std::string();
    if (e)
        if (std::string name = part_name(ed, text); !name.empty())
            text += " " + name;
    if (ed.core_state().developer)
        text += " (" + std::string(edge_id) + ")";
    return text;
}

bool template_has_piece(const PlacedTemplate &t, const std::set<std::string> &ids) {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string &id) {
        // A template records pieces while the selection holds edges, so each edge id is cut to its
        // piece id before the comparison.
        return std::find(t.pieces.begin(), t.pieces.end(), piece_id_of(id)) != t.pieces.end();
    });
}

// An index past the end throws, by `at`. None is returned when no extension offers the template's
// generator; otherwise the result points to the layout's record, which has to stay in place while
// it is used.
std::optional<TemplateOf> template_at(const Editor &ed, std::size_t index) {
    const PlacedTemplate &t = ed.layout().templates.at(index);
    const edit::TemplateGenerator *g = ed.edit_session().extensions().generator_by_id(t.generator);
    if (!g)
        return std::nullopt;
    return TemplateOf{&t, g};
}

// The first template that holds one of the pieces decides alone: if its generator is missing the
// answer is none, and later templates are not tried.
std::optional<TemplateOf> template_of(const Editor &ed, const std::set<std::string> &ids) {
    const auto &ts = ed.layout().templates;
    for (std::size_t i = 0; i < ts.size(); ++i)
        if (template_has_piece(ts[i], ids))
            return template_at(ed, i);
    return std::nullopt;
}

std::string template_name(const edit::TemplateGenerator &generator) {
    const std::string key = "tpl-" + std::string(generator.id());
    return i18n::has_message(key) ? i18n::tr(key) : std::string(generator.title());
}

std::vector<edit::TemplateParam> template_rows(const Editor &ed,
                                               const edit::TemplateGenerator &generator) {
    // Needs a layout with at least one system, because the first is handed to the generator. The
    // "system" parameter is then taken out, so it gets no row.
    auto params = generator.layout_params(ed.layout(), ed.edit_session().library(), ed.layout_systems().front());
    std::erase_if(params, [](const edit::TemplateParam &p) { return p.key == "system"; });
    return params;
}

std::string param_label(std::string_view generator, const edit::TemplateParam &param) {
    const std::string key = fmt::format("tpl-{}-{}", generator, param.key);
    return i18n::has_message(key) ? i18n::tr(key) : param.label;
}

// Only the key's presence counts: a pending value hides the default even when it is null or equal
// to it.
json::Value param_value(const json::Value &pending, const edit::TemplateParam &param) {
    if (pending.is_object())
        if (const json::Value *v = pending.find(param.key))
            return *v;
    return param.default_value;
}

// Refuses NaN and infinity, which JSON numbers cannot express, before `pending` is touched.
// Anything that is not an object is replaced by an empty one first, so the first edit may start
// from a null value. An existing key is overwritten in place, so no key is added twice.
bool set_param(json::Value &pending, std::string_view key, json::Value value) {
    if (value.is_number() && !std::isfinite(value.to_double()))
        return false;
    if (!pending.is_object())
        pending = json::Value(json::Object{});
    if (json::Value *v = pending.find(key))
        *v = std::move(value);
    else
        pending.as_object().push_back(json::Member{json::Key(key), std::move(value)});
    return true;
}

bool apply_template(Editor &ed, const std::string &id, const json::Value &params) {
    CanvasState &canvas = ed.canvas_state();
    if (!ed.apply(edit::EditCommand(edit::UpdateTemplate{id, params})))
        return false;
    // Read after the change, since the update can replace the template's pieces and with them the
    // edge ids. The selection is then rebuilt from the new piece list; if the change fails, it
    // stays as it was.
    const auto &ts = ed.layout().templates;
    auto t = std::find_if(ts.begin(), ts.end(), [&](const PlacedTemplate &x) { return x.id == id; });
    if (t != ts.end()) {
        canvas.selected_edges.clear();
        for (const Edge &e : ed.layout().edges)
            if (std::find(t->pieces.begin(), t->pieces.end(), piece_id_of(e.id)) != t->pieces.end())
                canvas.selected_edges.insert(e.id);
    }
    return true;
}

// Starting values for the exact shape, in whole millimetres. The length is the flex's present one,
// or the state's own default when it cannot be measured. The radius is at least 600: a limit of
// 360 gives 600, one of 900 gives 900.
ExactShapeState default_exact_shape(const Layout &l, const FlexEdit &flex) {
    ExactShapeState s;
    if (auto m = flex_shape::measure(l, flex))
        s.length_mm = std::round(m->length_mm);
    s.radius_mm = std::round(std::max(l.settings.limits().min_radius_mm, 600.0));
    return s;
}

const FlexEdit *flex_record(const Layout &l, std::string_view flex_id) {
    for (const FlexEdit &f : l.plan_edits.flex)
        if (f.id == flex_id)
            return &f;
    return nullptr;
}

std::optional<double> flex_radius_limit(const Layout &l, const FlexEdit &flex,
                                        const TrainsFile *trains) {
    // Either the record or a single one of the flex's edges marks it as a guide. The limit then
    // comes from the guide rule, which also gets the trains, and not from the layout's settings.
    const bool guide =
        flex.guide || std::any_of(l.edges.begin(), l.edges.end(),
                                  [&](const Edge &e) { return e.guide && flex_id(e) == flex.id; });
    if (guide)
        return edit::drc::guide_min_radius(l, trains);
    return l.settings.limits().min_radius_mm;
}

std::optional<MeasuredText> measured_text(const Layout &l, const FlexEdit &flex,
                                          const TrainsFile *trains) {
    auto m = flex_shape::measure(l, flex);
    if (!m)
        return std::nullopt;
    const double r = m->min_radius_mm;
    // A radius that is not finite, or is 1 km and more, is shown as straight, since such a bend
    // cannot be told from a line on the plan.
    const bool curved = std::isfinite(r) && r < 1e6;
    MeasuredText out;
    out.text = fmt::format("{} mm · {}", i18n::fmt_decimal(m->length_mm, 0),
                           curved ? "R min " + i18n::fmt_decimal(r, 0) + " mm"
                                  : i18n::tr("insp-straight"));
    const std::optional<double> limit = flex_radius_limit(l, flex, trains);
    // Without a limit nothing is too tight, and a radius exactly at the limit still passes.
    out.too_tight = limit && r < *limit;
    out.pieces = m->pieces;
    return out;
}

// Works on its own copy of the record and returns it, so nothing changes in the plan until the
// caller applies it. A turn to the left is a negative angle: 30 degrees left goes in as -30.
FlexEdit lay_exact(FlexEdit flex, const Pose &start, const ExactShapeState &state) {
    const ExactShape shape =
        state.curve ? ExactShape(ExactCurve{state.radius_mm,
                                            state.left ? -state.angle_deg : state.angle_deg})
                    : ExactShape(ExactStraight{state.length_mm});
    ExactFlex laid = flex_shape::exact_curve(start, shape);
    flex.free_end = FreeEnd{laid.end.pos.x, laid.end.pos.y, laid.end.heading};
    flex.handle_from_mm = laid.handle_from_mm;
    flex.handle_to_mm = laid.handle_to_mm;
    flex.pins = std::move(laid.pins);
    // The end, handles and pins now come from the exact shape, so automatic handles and a fixed
    // radius are switched off rather than left to compete with them.
    flex.auto_handles = false;
    flex.radius_mm.reset();
    return flex;
}

// Keeps the course, that is the pins and the free end, and clears the handle lengths at both ends
// and at each pin, so that the automatic handles have no stored lengths beside them.
FlexEdit best_curve(FlexEdit flex) {
    flex.auto_handles = true;
    flex.handle_from_mm.reset();
    flex.handle_to_mm.reset();
    for (FlexPin &p : flex.pins) {
        p.h_in.reset();
        p.h_out.reset();
    }
    return flex;
}

// Removes everything that could bend the track between its ends; the ends themselves stay where
// they are.
FlexEdit straightened(FlexEdit flex) {
    flex.pins.clear();
    flex.auto_handles = false;
    flex.radius_mm.reset();
    flex.handle_from_mm.reset();
    flex.handle_to_mm.reset();
    return flex;
}

double fixed_radius_start(const Limits &limits) {
    // A minimum radius of 360 gives 437.5, one of 500 gives 500, so the start value does not fall
    // below the plan's limit.
    return std::max(limits.min_radius_mm, 437.5);
}

// Finds the point halfway along the flex by length, not by number of samples. The samples of its
// edges are strung together in the order of `flex_edges`, so that order has to follow the track.
// With fewer than two points the answer is the origin.
Vec2 split_point(const Layout &l, std::string_view flex_id) {
    std::vector<Vec2> points;
    for (const std::string &id : flex_edges(l, flex_id))
        if (const Edge *e = edge_by_id(l, id)) {
            auto p = sample_points(e->geometry, 5.0);
            points.insert(points.end(), p.begin(), p.end());
        }
    if (points.size() < 2)
        return {0, 0};
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += Vec2::distance(points[i - 1], points[i]);
    // Segments of 4 and 6 mm give 5 mm to go: the first takes 4, and the point lies 1/6 into the
    // second.
    double left = total / 2;
    for (std::size_t i = 1; i < points.size(); ++i) {
        // The last sample of one edge and the first of the next can coincide; the floor keeps the
        // division below from being by zero.
        const double d = std::max(Vec2::distance(points[i - 1], points[i]), 1e-9);
        if (left <= d) {
            const double t = left / d;
            return {points[i - 1].x + (points[i].x - points[i - 1].x) * t,
                    points[i - 1].y + (points[i].y - points[i - 1].y) * t};
        }
        left -= d;
    }
    return points.back();
}

} // namespace cv::gui::inspect

namespace cv::gui::inspect {

// Several selected edges of one piece count once: each is reduced to the smallest edge id of its
// piece, and an id without piece edges stands for itself. The pair holds the edge that was
// selected, not that smallest id, and there is none unless exactly two pieces remain.
std::optional<std::pair<std::string, std::string>> two_selected_pieces(const Editor &ed) {
    std::vector<std::string> kept, seen;
    for (const std::string &id : ed.canvas_state().selected_edges) {
        const auto edges = piece_edges(ed.layout(), id);
        std::string piece = edges.empty() ? id : *std::min_element(edges.begin(), edges.end());
        if (std::find(seen.begin(), seen.end(), piece) != seen.end())
            continue;
        seen.push_back(std::move(piece));
        kept.push_back(id);
    }
    if (kept.size() != 2)
        return std::nullopt;
    return std::pair{kept[0], kept[1]};
}

// The way is found before the selection is replaced, so `a` and `b` may be views into it. Without
// a way the selection stays and only the status line changes.
void select_between(Editor &ed, std::string_view a, std::string_view b) {
    auto way = tools::path_edges(ed.layout(), a, b);
    if (!way) {
        ed.core_state().status = i18n::tr("sel-between-none");
        return;
    }
    ed.canvas_state().selected_edges = std::move(*way);
}

// Turns a turntable's ring to the next occupied stop and keeps the one attached track joined.
// False means that the selection is not a single turntable with a centre and positions; true means
// the request was dealt with, even when nothing moved.
bool turn_on_ring(Editor &ed, bool forward) {
    const Layout &l = ed.layout();
    const std::set<std::string> &selected_edges = ed.canvas_state().selected_edges;
    const Table *table = nullptr;
    for (const std::string &id : selected_edges) {
        const std::string_view piece = piece_id_of(id);
        for (const Table &t : l.tables)
            for (const TablePosition &p : t.positions)
                if (!table && piece_id_of(p.edge) == piece)
                    table = &t;
        if (table)
            break;
    }
    if (!table || inspect::piece_count(l, selected_edges) != 1)
        return false;
    if (!table->centre || table->kind != TableKind::turn || table->positions.empty())
        return false;
    const std::string ring(piece_id_of(table->positions.front().edge));
    const std::size_t stops = table->positions.size();
    std::vector<std::size_t> occupied;
    for (std::size_t i = 0; i < stops; ++i)
        if (edge_by_id(l, edit::turntable::ring_track_id(ring, i)))
            occupied.push_back(i);
    // With fewer than two ring tracks there is no other stop to turn to.
    if (occupied.size() < 2)
        return true;
    // Per occupied stop, the other piece's end on its outer node.
    std::optional<std::pair<std::size_t, EdgeEnd>> attached;
    std::size_t attachments = 0;
    for (std::size_t stop : occupied) {
        // End B of a ring track is its outer one, where other track connects; the join further
        // down relies on the same convention.
        const std::string &outer = edge_by_id(l, edit::turntable::ring_track_id(ring, stop))->b;
        for (const Edge &e : l.edges) {
            if (piece_id_of(e.id) == ring || (e.a != outer && e.b != outer))
                continue;
            ++attachments;
            attached = {stop, EdgeEnd{e.id, e.a == outer ? End::A : End::B}};
            // One foreign edge per stop is enough, so `attachments` counts stops in use and not
            // edges.
            break;
        }
    }
    // A turn can join only one track again, so with two or more attached the ring stays and the
    // status line says why.
    if (attachments > 1) {
        ed.core_state().status = i18n::tr("status-tt-turn-attached");
        return true;
    }
    // The turn is counted from the attached stop, or from the first occupied one when the ring
    // stands free.
    const std::size_t from = attached ? attached->first : occupied.front();
    const auto at = std::find(occupied.begin(), occupied.end(), from);
    const std::size_t k = at == occupied.end() ? 0 : std::size_t(at - occupied.begin());
    const std::size_t n = occupied.size();
    // Wraps around at both ends: with stops 0, 3 and 7 occupied, forward from 7 leads to 0 and
    // backward from 0 to 7. Adding n before subtracting 1 keeps the unsigned value from passing
    // below zero.
    const std::size_t to = occupied[forward ? (k + 1) % n : (k + n - 1) % n];
    std::vector<std::string> ring_edges;
    for (const Edge &e : l.edges)
        if (piece_id_of(e.id) == ring)
            ring_edges.push_back(e.id);
    edit::Batch batch;
    batch.name = i18n::tr("insp-turn");
    // The ring turns so that stop `to` comes to lie where `from` was: from 3 to 5 with 24 stops is
    // (3 - 5) * 360 / 24 = -30 degrees. The join follows the rotation, because only then do the
    // two ends meet, and the batch hands both over as one change.
    batch.commands.push_back(edit::EditCommand(edit::Rotate{
        std::move(ring_edges), *table->centre,
        (double(from) - double(to)) * 360.0 / double(stops), false}));
    if (attached)
        batch.commands.push_back(edit::EditCommand(
            edit::Join{attached->second, EdgeEnd{edit::turntable::ring_track_id(ring, to), End::B}}));
    (void)ed.apply(edit::EditCommand(std::move(batch)));
    return true;
}

// Only pieces in the plan's added list whose library part defines parameters have values to edit.
// The result takes the part's definitions together with the values stored for this piece, which
// may lack some of them.
std::optional<PieceValuesOf> piece_values_of(const Editor &ed, std::string_view edge_id) {
    const std::string_view piece = piece_id_of(edge_id);
    const auto &added = ed.layout().plan_edits.added;
    const auto p = std::find_if(added.begin(), added.end(),
                                [&](const AddedPiece &a) { return a.id == piece; });
    if (p == added.end())
        return std::nullopt;
    const auto part = ed.edit_session().library().find_part(p->system, p->part_no);
    if (!part || !part->entry || part->entry->params.empty())
        return std::nullopt;
    return PieceValuesOf{p->id, part->entry->params, p->values};
}

std::string piece_value_label(const tracklib::ParamDef &param) {
    const std::string key = "param-" + param.name;
    std::string text = i18n::tr(key);
    // A text equal to its key counts as not translated, and the parameter's own name is shown
    // instead.
    return text == key ? param.name : text;
}

std::string piece_value_suffix(const tracklib::ParamDef &param) {
    // The degree sign follows the number directly, as in 15°, while other units get a space, as in
    // 120 mm.
    return param.unit == "deg" ? std::string("°") : " " + param.unit;
}

double piece_value_shown(const std::map<std::string, double> &values,
                         const tracklib::ParamDef &param) {
    const auto v = values.find(param.name);
    return v == values.end() ? param.default_value : v->second;
}

std::optional<edit::EditCommand> piece_value_command(std::string edge,
                                                     std::map<std::string, double> values,
                                                     const tracklib::ParamDef &param,
                                                     double value) {
    // Compared with the value shown, so confirming an untouched default makes no command. The
    // negated test also turns NaN away.
    if (!(std::abs(value - piece_value_shown(values, param)) > 1e-9))
        return std::nullopt;
    // The command carries the whole map, so the piece's other stored values go along unchanged.
    values[param.name] = value;
    return edit::EditCommand(edit::SetPieceValues{std::move(edge), std::move(values)});
}

} // namespace cv::gui::inspect
