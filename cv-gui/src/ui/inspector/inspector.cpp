/*
 * Draws the inspector panel anew each frame: `show` walks a table of pages in order and runs the
 * first one whose test accepts the current selection. A page reads the plan through `App`, draws
 * its rows, and turns a user's change into an edit command that it applies at once. Because an
 * edit can alter the layout under the running page, rows work on copies, or stop after they apply
 * something. What must outlast a frame, such as a half-made drag or template values not yet
 * applied, sits in the temporary storage of the UI context under ImGui IDs.
 */
#include "ui/inspector/inspector.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <cstdint>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/core/texts.hpp"
#include "app/app.hpp"
#include "app/canvas/track/flex_tool.hpp"
#include "app/inspector/inspect.hpp"
#include "app/inspector/track_facts.hpp"
#include "app/modules/module_groups.hpp"
#include "app/plan_objects/tables.hpp"
#include "app/run/run.hpp"
#include "app/windows/problems.hpp"
#include "cv/edit/routines.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/template_param.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/json/codec.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/join.hpp"
#include "ui/plan_objects/bridges_ui.hpp"
#include "ui/plan_objects/buildings_inspector.hpp"
#include "ui/cars/cable_ui.hpp"
#include "ui/cars/cars_ui.hpp"
#include "ui/inspector/flex_type_chooser.hpp"
#include "ui/plan_objects/hatches_ui.hpp"
#include "ui/plan_objects/layers_ui.hpp"
#include "ui/modules/module_groups_ui.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/core/context.hpp"
#include "ui/terrain/portals_ui.hpp"
#include "ui/terrain/scenes_ui.hpp"
#include "ui/plan_objects/shape_panel.hpp"
#include "ui/plan_objects/signals_ui.hpp"
#include "ui/widgets/style.hpp"
#include "ui/plan_objects/turntable_ui.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace inspector {

namespace {

using inspect::Flag;

// The label width in points of the grids here. It is fixed, so that labels and values line up
// across separate tables of the panel.
constexpr float kGridColumn = 110;

// An invisible item of this height. ImGui adds its usual item spacing as well, so the gap seen is
// larger than `points`.
void space(float points) {
    ImGui::Dummy(ImVec2(0, points));
}

// The font scope ends with the function, so the heading font covers this one text and the rows
// after it get the body font back.
void heading(std::string_view key, std::string_view text) {
    style::FontScope font(style::Family::Semibold, style::kHeading);
    ui::text(key, text);
}

// A two-column grid of label and value cells; `open` says whether to fill it.
class Grid {
  public:
    // Starts the table and sets up its columns only when ImGui says the table is visible.
    // Otherwise `open_` stays false and the caller must draw no rows.
    explicit Grid(const char *id) {
        open_ = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit);
        if (open_) {
            ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed, kGridColumn);
            ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        }
    }
    // ImGui wants `EndTable` only after a `BeginTable` that returned true; calling it for a hidden
    // table would trip its checks.
    ~Grid() {
        if (open_)
            ImGui::EndTable();
    }
    // A copy would end the same table a second time in its destructor.
    Grid(const Grid &) = delete;
    Grid &operator=(const Grid &) = delete;
    // Meant for `if (Grid g("id"); g.open())`: the rows are skipped for a hidden table, and the
    // destructor still runs at the end of the `if`.
    bool open() const { return open_; }
    // The label cell of a new row, then the value cell is current.
    static void row(std::string_view key, std::string_view label) {
        // Needs an open grid. The label is named `key` plus "-label", which leaves the plain key
        // free for the widget or text the caller puts in the value cell.
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ui::text(std::string(key) + "-label", label);
        ImGui::TableNextColumn();
    }

  private:
    bool open_ = false;
};

// A collapsing section of the inspector, open at first, its title semibold.
bool section(std::string_view name, std::string_view title) {
    space(2);
    bool open = false;
    {
        style::FontScope font(style::Family::Semibold, style::kBody);
        ImGui::PushID("insp");
        open = ImGui::CollapsingHeader(ui::label(title, name).c_str(),
                                       ImGuiTreeNodeFlags_DefaultOpen);
        ImGui::PopID();
    }
    std::string keep;
    ui::probe_item(std::string("insp-section-") + std::string(name),
                   ui::fitted(title, kShownChars, keep), open ? "open" : "");
    return open;
}

// Good leaves the switch and takes the success colour at the end. There is no default case, so a
// compiler that checks enum switches can point here when a level is added.
ImVec4 grade_colour(inspect::GradeLevel level, bool dark) {
    switch (level) {
    case inspect::GradeLevel::Error:
        return style::theme(dark).error;
    case inspect::GradeLevel::Warning:
        return style::theme(dark).warning;
    case inspect::GradeLevel::Good:
        break;
    }
    return style::theme(dark).success;
}

// What one number field did this frame. `changed` asks for an edit now, while `active` says the
// gesture is still going on; a drag held still is active without being changed.
struct DragResult {
    bool changed = false;
    bool active = false;
};

// A number dragged, or typed after a click in the user's language (its
// decimal sign). Without a range (min > max) the value is free.
DragResult drag_number(std::string_view key, double &value, float speed, double min, double max,
                       std::string_view suffix, std::size_t decimals = 1) {
    // Stands in for "no limit" on both sides. The rows here ask for a free value by passing 1 and
    // 0 as the range, since a minimum above the maximum can't be meant as a real one.
    constexpr double kFree = 1e12;
    const bool ranged = min <= max;
    // A negative width runs the field to the right edge of its cell or window. It counts for the
    // next item only.
    ImGui::SetNextItemWidth(-1);
    DragResult r;
    r.changed = ui::number_field(
        key, value, ranged ? min : -kFree, ranged ? max : kFree, speed,
        [decimals](double v) { return i18n::fmt_decimal(v, decimals); }, suffix);
    // Asks about the last item drawn, so nothing may be drawn between the number field and this
    // line.
    r.active = ImGui::IsItemActive();
    return r;
}

// The drag-step memory of one widget: the edit count its drag opened, in
// the toolkit's temporary memory (two 32-bit halves).
class StepMemory {
  public:
    // Loads what the last frame left behind. The IDs depend on ImGui's ID stack, so a widget must
    // build its memory at the same stack depth each frame to find it again.
    explicit StepMemory(std::string_view key) {
        const std::string k(key);
        lo_ = ImGui::GetID((k + "-step-lo").c_str());
        hi_ = ImGui::GetID((k + "-step-hi").c_str());
        has_ = ImGui::GetID((k + "-step").c_str());
        ImGuiStorage &s = ui::context().temp;
        // The separate flag is needed because the storage answers 0 for an unknown ID, which could
        // not be told from a stored count of 0. The halves go through an unsigned 32-bit type: a
        // low half of 0xffffffff is stored as -1, and widened directly it would fill the upper
        // half with ones as well.
        if (s.GetBool(has_))
            value = (std::uint64_t(std::uint32_t(s.GetInt(hi_))) << 32) |
                    std::uint32_t(s.GetInt(lo_));
    }
    // Writes `value` back whatever way the row is left, so a count set during the row is there in
    // the next frame. With no value only the flag is cleared; the old halves stay but are not
    // read.
    ~StepMemory() {
        ImGuiStorage &s = ui::context().temp;
        s.SetBool(has_, value.has_value());
        if (value) {
            s.SetInt(lo_, int(std::uint32_t(*value & 0xffffffffu)));
            s.SetInt(hi_, int(std::uint32_t(*value >> 32)));
        }
    }
    // Two copies would both write back on destruction, and the later one would overwrite the
    // other's value.
    StepMemory(const StepMemory &) = delete;
    StepMemory &operator=(const StepMemory &) = delete;
    // Open to the row, which hands it to `apply_drag_frame` during a gesture and resets it once
    // the widget is no longer active.
    std::optional<std::uint64_t> value;

  private:
    // Worked out once in the constructor, so the destructor writes to the same slots even if the
    // ID stack has changed meanwhile.
    ImGuiID lo_ = 0, hi_ = 0, has_ = 0;
};

// A height drag value: one undo step for the whole gesture.
void height_row(App &ed, std::string_view key, const std::string &node, double height) {
    // The height belongs to the node, so the command names the node and not the piece. The field
    // edits a copy of the plan's value; if an edit is not taken, the next frame shows the plan's
    // height again.
    Grid::row(key, i18n::tr(key));
    double v = height;
    const DragResult r = drag_number(key, v, 0.5f, 1, 0, " mm");
    StepMemory step(key);
    if (r.changed)
        inspect::apply_drag_frame(ed, edit::EditCommand(edit::SetHeights{{{node, v}}}), step.value,
                                  r.active);
    // Comes after the edit, so the last change of a gesture, which may arrive in the frame the
    // field is let go, still goes to the step the drag opened. The next drag then starts without a
    // step.
    if (!r.active)
        step.value.reset();
}

// A flag box over the selection that may show the mixed state `st`.
void flag_box(App &ed, std::string_view key, Flag flag, const std::set<std::string> &ids,
              const inspect::FlagState &st, std::string_view tip_key) {
    // `v` starts from the ticked state and ImGui flips it on a click. In a mixed selection the
    // flipped value alone doesn't say what the click means, so `clicked_value` gets the old state
    // too.
    bool v = st.ticked;
    const std::string text = i18n::tr(key), tip = tip_key.empty() ? "" : i18n::tr(tip_key);
    // Pushed around this one checkbox, or the boxes after it would be drawn as mixed too.
    ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, st.mixed);
    const bool changed = ImGui::Checkbox(ui::label(text, key).c_str(), &v);
    ImGui::PopItemFlag();
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tip.c_str());
    ui::probe_item(key, text, st.mixed ? "mixed" : st.ticked ? "checked" : "", tip);
    if (changed)
        (void)ed.apply(inspect::flag_command(flag, ids, inspect::clicked_value(st, v)));
}

// A flag box of one piece: shows `edge`'s flag, sets it on every id.
void piece_flag_box(App &ed, std::string_view key, bool shown, std::string_view tip_key, const std::function<edit::EditCommand(bool)> &command) {
    // `command` is called only on a click and before this function returns, so the callers'
    // lambdas may capture their locals by reference.
    bool v = shown;
    if (ui::checkbox(i18n::tr(key), key, v, tip_key.empty() ? "" : i18n::tr(tip_key)))
        (void)ed.apply(command(v));
}

// Through the plan's id index: with the whole plan selected a search per
// row went through thousands of edges.
const Edge *first_edge(const App &ed, const std::set<std::string> &ids) {
    // The set is sorted, so the same selection gives the same edge every frame. Ids that are no
    // longer edges of the plan are skipped, and null comes back when none is left.
    for (const std::string &id : ids)
        if (const Edge *e = ed.ids().edge(ed.layout(), id))
            return e;
    return nullptr;
}

// One combo box for a look of the track. It shows the look of the first piece found, but a choice
// is applied to the whole selection; with no piece found the row is left out.
void look_row(App &ed, const std::set<std::string> &ids, inspect::Look look,
              std::string_view label_key, std::string_view combo_key, std::string_view prefix) {
    const Edge *e = first_edge(ed, ids);
    if (!e)
        return;
    // The combo returns an index into these texts, and `look_command` gets that same index. The
    // entries must therefore keep the order of `look_choices`.
    const inspect::LookChoices c = inspect::look_choices(ed.layout(), *e, look);
    std::vector<ui::Choice> choices;
    for (std::size_t i = 0; i < c.texts.size(); ++i)
        choices.push_back({fmt::format("{}{}", prefix, i), c.texts[i]});
    ui::text(std::string(label_key) + "-label", i18n::tr(label_key));
    ImGui::SameLine();
    if (auto chosen = ui::combo("", combo_key, choices, c.current))
        (void)ed.apply(inspect::look_command(look, ids, *chosen));
}

// Packs the editor's state for the temporary value store. The keys must match those that
// `from_json` reads, or a field would fall back to its default each frame.
json::Value to_json(const inspect::ExactShapeState &s) {
    return json::Value(json::Object{{"angle", json::Value(s.angle_deg)},
                                    {"curve", json::Value(s.curve)},
                                    {"left", json::Value(s.left)},
                                    {"length", json::Value(s.length_mm)},
                                    {"radius", json::Value(s.radius_mm)}});
}

// `s` comes in holding the defaults, and only fields present with the right type replace them. A
// missing field, a text where a number belongs, or a value that is no object at all leaves the
// default in place.
inspect::ExactShapeState from_json(const json::Value &v, inspect::ExactShapeState s) {
    auto number = [&](const char *k, double &out) {
        if (const json::Value *x = v.find(k); x && x->is_number())
            out = x->to_double();
    };
    auto flag = [&](const char *k, bool &out) {
        if (const json::Value *x = v.find(k); x && x->is_bool())
            out = x->as_bool();
    };
    if (!v.is_object())
        return s;
    number("angle", s.angle_deg);
    number("length", s.length_mm);
    number("radius", s.radius_mm);
    flag("curve", s.curve);
    flag("left", s.left);
    return s;
}

// Returns true for a click on the button that is already active, too. Callers must compare with
// the old state before they count it as a change.
bool radio(std::string_view key, bool active) {
    const std::string text = i18n::tr(key);
    const bool clicked = ImGui::RadioButton(ui::label(text, key).c_str(), active);
    ui::probe_item(key, text, active ? "checked" : "");
    return clicked;
}

// The exact-shape editor of a flex with a free end; true when a value
// changed and `working` was laid anew.
bool exact_shape_rows(App &ed, FlexEdit &working, const Pose &start) {
    // The state is kept between frames because the flex shows one shape at a time: after a switch
    // from straight to curve and back, the length typed before is still there.
    auto &kept = ui::context().temp_values;
    // The extra ID level is there for the storage key alone, so that the same flex id used as a
    // key elsewhere doesn't land on this entry. The widgets below are drawn outside it.
    ImGui::PushID("flex-exact");
    const ImGuiID id = ImGui::GetID(working.id.c_str());
    ImGui::PopID();
    const inspect::ExactShapeState defaults = inspect::default_exact_shape(ed.layout(), working);
    // Kept values win over the defaults, which are taken from the flex as it lies now and fill in
    // when nothing is kept yet.
    inspect::ExactShapeState st = kept.contains(id) ? from_json(kept[id], defaults) : defaults;
    bool changed = false;
    space(4);
    ui::note("insp-flex-exact", i18n::tr("insp-flex-exact"));
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", i18n::tr("insp-flex-exact-tip").c_str());
    // A click on the shape already chosen is no change: `changed` is set only if `curve` really
    // flips, so no needless edit reaches the undo history.
    if (radio("insp-flex-exact-straight", !st.curve)) {
        changed = changed || st.curve;
        st.curve = false;
    }
    ImGui::SameLine();
    if (radio("insp-flex-exact-curve", st.curve)) {
        changed = changed || !st.curve;
        st.curve = true;
    }
    // Only the fields of the chosen shape are drawn. The others keep their values in `st` and are
    // stored with it below.
    if (Grid g("flex-exact-grid"); g.open()) {
        if (!st.curve) {
            Grid::row("insp-flex-exact-length", i18n::tr("insp-flex-exact-length"));
            changed |= drag_number("insp-flex-exact-length", st.length_mm, 1, 5, 20000, " mm").changed;
        } else {
            Grid::row("insp-flex-exact-radius", i18n::tr("insp-flex-exact-radius"));
            changed |= drag_number("insp-flex-exact-radius", st.radius_mm, 1, 50, 20000, " mm").changed;
            Grid::row("insp-flex-exact-angle", i18n::tr("insp-flex-exact-angle"));
            changed |= drag_number("insp-flex-exact-angle", st.angle_deg, 0.5f, 0.5, 360, "°").changed;
            Grid::row("flex-exact-side", "");
            if (radio("wiz-module-left", st.left)) {
                changed = changed || !st.left;
                st.left = true;
            }
            ImGui::SameLine();
            if (radio("wiz-module-right", !st.left)) {
                changed = changed || st.left;
                st.left = false;
            }
            Grid::row("insp-flex-exact-arc", i18n::tr("insp-flex-exact-length"));
            // Shown, not edited: the arc length follows from angle and radius. With 30° and 600 mm
            // it is 30 × π / 180 × 600, so 314 mm.
            ui::text("insp-flex-exact-arc",
                     i18n::fmt_decimal(st.angle_deg * std::numbers::pi / 180 * st.radius_mm, 0) +
                         " mm");
        }
    }
    // Stored on every frame, changed or not, while `working` is laid anew only after a change.
    // Just looking at the panel therefore leaves the flex as it is.
    kept[id] = to_json(st);
    if (changed)
        working = inspect::lay_exact(std::move(working), start, st);
    space(4);
    return changed;
}

void turnout_view(App &ed, const Turnout &turnout) {
    heading("insp-heading", turnout.part_no);
    const std::vector<std::string> &systems = ui::context().canvas->plan_facts.systems(ed);
    if (std::string name = inspect::part_name(ed, systems, turnout.part_no); !name.empty())
        ui::text("insp-part-name", name);
    const Turnout copy = turnout; // the rows may change the layout
    fork_row(ed, copy);
    turnout_grade_row(ed, copy);
}

// Expects `piece` to be a copy, as `track_page` passes it: the table panel and the rows can edit
// the plan, and a reference into the layout might then dangle.
void single_piece(App &ed, const Edge &piece, const std::set<std::string> &ids) {
    if (auto table = tables::table_of_piece(ed.layout(), piece.id))
        tables::table_panel(ed, live_sim(ed), ed.ov_link.registry, *table);
    // Fetched after the table panel has run, so it is the current layout whatever that panel did.
    const Layout &l = ed.layout();
    const auto flex = flex_id(piece);
    if (flex) {
        heading("insp-heading", i18n::tr("insp-flex"));
    } else {
        heading("insp-heading", piece.source.part_no);
        const std::vector<std::string> &systems = ui::context().canvas->plan_facts.systems(ed);
        if (std::string name = inspect::part_name(ed, systems, piece.source.part_no); !name.empty())
            ui::text("insp-part-name", name);
    }
    if (const Turnout *t = inspect::turnout_on(l, ids)) {
        const Turnout copy = *t;
        fork_row(ed, copy);
    }
    if (auto values = inspect::piece_values_of(ed, piece.id)) {
        ImGui::PushID("piece-values");
        // The step key includes the piece, so the drag memory of one piece is not picked up by the
        // next one selected.
        if (Grid g(values->piece.c_str()); g.open())
            piece_value_rows(ed, values->params, values->values, piece.id,
                             "piece-values-step-" + values->piece);
        ImGui::PopID();
    }
    // Copies: the rows below may change the layout under them.
    const Edge shown = inspect::geometry_edge(ed.layout(), ids, piece);
    const Edge edge = piece;
    if (section("geometry", i18n::tr("insp-sec-geometry"))) {
        if (Grid g("piece"); g.open()) {
            // Length and arc come from `shown`, the geometry picked for the selection, while the
            // id row and the sections below work on `edge`, the piece itself. Only an arc gets
            // passed on; other geometry leaves the radius row out.
            const Arc *arc = std::get_if<Arc>(&shown.geometry);
            piece_grid_rows(shown.length_mm, edge.id,
                            arc ? std::optional<Arc>(*arc) : std::nullopt, ed.developer);
        }
        if (flex)
            flex_rows(ed, *flex);
        space(4);
    }
    if (section("height", i18n::tr("insp-sec-height")))
        height_section(ed, edge, ids);
    if (section("properties", i18n::tr("insp-sec-properties")))
        properties_section(ed, edge, ids);
}

// `track` holds the selection's facts from before any row applies.
void several_pieces(App &ed, std::size_t pieces, const inspect::TrackFacts &track) {
    const std::set<std::string> &ids = track.ids;
    heading("insp-heading", i18n::tr("insp-pieces", {{"n", double(pieces)}}));
    ui::text("insp-total-length",
             i18n::tr("insp-total-length", {{"mm", i18n::fmt_decimal(track.total_mm, 0)}}));
    // The span labels were already gathered with the other facts, so this overload spares a search
    // over the whole selection in each frame.
    support_row(ed, ids, track.span_labels);
    ballast_row(ed, ids);
    sleepers_row(ed, ids);
    rails_row(ed, ids);
    flag_box(ed, "insp-tunnel", Flag::Tunnel, ids, track.tunnel, "");
    flag_box(ed, "insp-catenary", Flag::Catenary, ids, track.catenary, "insp-catenary-tip");
    flag_box(ed, "insp-closure", Flag::Closure, ids, track.closure, "insp-closure-tip");
}

} // namespace

namespace {

// The selected track: one piece, or several counted together.
void track_page(App &ed) {
    // What the page shows of the selection, kept while the selection and
    // the plan stay; held for the frame: a row may change either.
    const std::shared_ptr<const inspect::TrackFacts> track =
        inspect::track_facts(ed.inspector_state().track_facts_memo, ed);
    const std::set<std::string> &ids = track->ids;
    const SelectionFacts &facts = ed.selection_facts();
    // Serial and count are copied out before any row is drawn. `facts` is a reference, and read
    // again after an edit it could describe the new selection, which would defeat the comparison
    // below.
    const std::uint64_t serial = facts.serial;
    const std::size_t pieces = facts.pieces;
    if (pieces == 1) {
        // The piece is copied for the call because its rows may edit the plan. A null entry draws
        // no piece rows, but the level and template rows below still get their turn.
        if (const Edge *piece = facts.edges.front())
            single_piece(ed, Edge(*piece), ids);
    } else {
        several_pieces(ed, pieces, *track);
    }
    // The kept levels and template while no row changed the selection or
    // the plan; after a change, found from the plan as it is now.
    const bool same = ed.selection_facts().serial == serial;
    // Assigning levels is editing, so the row is left out in run mode.
    if (!ed.run_mode) {
        if (same)
            ui::inspector_level_row(ed, track->levels);
        else
            ui::inspector_layer_row(ed, inspect::ids_of(ids));
    }
    // A kept index only fits the plan it was taken from. Once a row has changed something, the
    // template is looked up again through the ids; without a template the section is left out.
    const std::optional<inspect::TemplateOf> t =
        !same                  ? inspect::template_of(ed, ids)
        : track->template_index ? inspect::template_at(ed, *track->template_index)
                               : std::nullopt;
    if (t) {
        // A copy, since applying new parameters from inside the section may replace the placed
        // template it was read from.
        const PlacedTemplate placed = *t->placed;
        if (section("template", i18n::tr("insp-template",
                                         {{"name", inspect::template_name(*t->generator)}})))
            template_section(ed, placed, *t->generator);
    }
}

// One page of the panel: the first row whose test holds shows its body.
struct Page {
    std::string_view name;
    // A plain function pointer, as is `body`: the table can hold functions and lambdas without
    // captures, and everything a page needs must come in through `ed`.
    bool (*shows)(const App &ed);
    void (*body)(App &ed);
};

// The single selected object is of `kind`, with no track selected.
template <Selection::Kind kind> bool selected(const App &ed) {
    // The kind is a template argument and not a parameter, so that each kind gives a function of
    // its own that fits the `shows` pointer. Selected track rules these pages out, whatever
    // `ed.selection` holds.
    return ed.selected_edges.empty() && ed.selection.kind == kind;
}

// Returns a copy, so a panel that changes the selection while it draws does not pull the id from
// under itself.
std::string selected_id(const App &ed) {
    return std::string(ed.selection.id);
}

// The order matters. The module group must stand before the shape page, which accepts every
// selected board, and the plan page must stay last because its test always holds; it is also what
// makes sure `show` finds a page.
const Page kPages[] = {
    {"track", [](const App &ed) { return !ed.selected_edges.empty(); }, track_page},
    // Placing an object selects it without dropping a car-system
    // selection: the car page is for when nothing else is selected.
    {"car", [](const App &ed) { return selected<Selection::Kind::None>(ed) && ed.car_selection; },
     [](App &ed) { cars_ui::inspector_page(ed); }},
    {"turnout", selected<Selection::Kind::Turnout>,
     [](App &ed) {
         // Looked up by id each frame. If the turnout is gone, the page stays empty for that frame
         // and does not pass on to the plan page, since its test has already held.
         const auto &ts = ed.layout().turnouts;
         if (auto t = std::find_if(ts.begin(), ts.end(),
                                   [&](const Turnout &x) { return x.id == ed.selection.id; });
             t != ts.end())
             turnout_view(ed, *t);
     }},
    {"bridge", selected<Selection::Kind::Bridge>,
     [](App &ed) { bridges::inspector(ed, selected_id(ed)); }},
    {"portal", selected<Selection::Kind::Portal>,
     [](App &ed) { portal_panel(ed, selected_id(ed)); }},
    {"scene", selected<Selection::Kind::Scene>, [](App &ed) { scene_panel(ed, selected_id(ed)); }},
    {"hatch", selected<Selection::Kind::Hatch>,
     [](App &ed) { panels::hatch_inspector(ed, ed.selection.id); }},
    {"cable-car", selected<Selection::Kind::CableCar>,
     [](App &ed) { cable_ui::panel(ed, selected_id(ed)); }},
    {"building", selected<Selection::Kind::Building>,
     [](App &ed) { buildings::inspector(ed, selected_id(ed)); }},
    {"signal", selected<Selection::Kind::Signal>,
     [](App &ed) { signals::signal_panel(ed, ed.selection.id); }},
    // A board of modules that move together shows the group.
    {"module-group",
     [](const App &ed) {
         // A board that is alone in its group, or in none, fails this test and falls to the shape
         // page below.
         return selected<Selection::Kind::Board>(ed) && selected_module_group(ed).size() >= 2;
     },
     [](App &ed) { module_group_panel(ed, selected_module_group(ed)); }},
    {"shape",
     [](const App &ed) {
         return selected<Selection::Kind::Board>(ed) || selected<Selection::Kind::Drawing>(ed);
     },
     [](App &ed) {
         // Boards and drawings are addressed by kind and index here, where the other pages use the
         // id.
         shapes::shape_panel(ed, shapes::ShapeRef{ed.selection.kind, ed.selection.index});
     }},
    {"plan", [](const App &) { return true; }, nothing_selected},
};

} // namespace

void show(App &ed) {
    space(4);
    for (const Page &page : kPages)
        if (page.shows(ed)) {
            page.body(ed);
            // A body may have changed the selection. Going on with the loop could then match a
            // later row and draw a second page in the same frame.
            return;
        }
}

// Edits a template's parameters on a pending copy and changes the plan only when Apply is pressed.
// The copy is kept per placed template, so values not yet applied survive a change of selection.
void template_section(App &ed, const PlacedTemplate &placed,
                      const edit::TemplateGenerator &generator) {
    auto &kept = ui::context().temp_values;
    ImGui::PushID("template_params");
    const ImGuiID id = ImGui::GetID(placed.id.c_str());
    ImGui::PopID();
    json::Value pending = kept.contains(id) ? kept[id] : placed.params;
    if (Grid g("tpl"); g.open())
        template_param_rows(std::string(generator.id()), inspect::template_rows(ed, generator),
                            pending);
    // Compares the pending values with the plan after the rows have run, so Apply reacts in the
    // same frame. Setting a value back to what the plan has disables the button again.
    const bool changed = !(pending == placed.params);
    bool applied = false;
    ImGui::BeginDisabled(!changed);
    const bool apply = ui::button(i18n::tr("insp-template-apply"), "insp-template-apply");
    ImGui::EndDisabled();
    // The kept copy is dropped only if the template was really applied; the next frame then starts
    // from the plan's parameters. When applying fails, the user's values stay for another try.
    if (apply && changed && inspect::apply_template(ed, placed.id, pending)) {
        kept.erase(id);
        applied = true;
    }
    if (changed && !applied) {
        ImGui::SameLine();
        if (ui::button(i18n::tr("wiz-cancel"), "wiz-cancel"))
            pending = placed.params;
    }
    // Skipped after a successful apply, which would otherwise store the old pending copy again
    // right after it was erased. After Cancel it stores the plan's values over the edited ones.
    if (!applied)
        kept[id] = std::move(pending);
    space(4);
}

// Writes only to `pending` and leaves the plan alone. It needs an open grid, as each parameter
// adds a row to the caller's.
void template_param_rows(const std::string &generator,
                         const std::vector<edit::TemplateParam> &params, json::Value &pending) {
    for (const edit::TemplateParam &p : params) {
        const std::string key = "tpl-param-" + p.key;
        Grid::row(key, inspect::param_label(generator, p));
        const json::Value v = inspect::param_value(pending, p);
        if (p.kind == "bool") {
            // Anything that is not a boolean shows as an unticked box, and it is replaced only
            // when the user clicks.
            bool on = v.is_bool() && v.as_bool();
            if (ui::checkbox("", key, on))
                (void)inspect::set_param(pending, p.key, json::Value(on));
            continue;
        }
        double n = v.is_number() ? v.to_double() : 0.0;
        // A helix given by its rise per turn climbs turns × that in all.
        if (generator == "helix" && p.key == "total_rise" && !v.is_number()) {
            // Finds another parameter of the same template by its key. The result is empty when
            // there is none or its value is no number, and the product below then becomes 0.
            const auto number = [&](std::string_view k) -> std::optional<double> {
                for (const edit::TemplateParam &q : params)
                    if (q.key == k)
                        if (const json::Value w = inspect::param_value(pending, q); w.is_number())
                            return w.to_double();
                return std::nullopt;
            };
            // With 3 turns and a rise of 80 per turn the row shows 240, though no total is stored.
            n = number("turns").value_or(0.0) * number("rise_per_turn").value_or(0.0);
            const double shown = n;
            const std::string suffix = p.unit ? " " + *p.unit : std::string();
            // The total is stored only if it differs from the calculated one, so confirming the
            // number shown leaves the helix defined by its rise per turn. Once a total is stored,
            // this branch no longer runs for it.
            if (drag_number(key, n, 0.25f, 1, 0, suffix, 1).changed && n != shown)
                (void)inspect::set_param(pending, p.key, json::Value(n));
            continue;
        }
        const std::string suffix = p.unit ? " " + *p.unit : std::string();
        // A count (tracks, sidings) is shown and kept whole.
        const bool whole = p.kind == "integer";
        // A count moves in steps of 1, shows no decimals and is stored as a JSON integer: 2.6
        // becomes 3. Other values move by 0.25 and are stored as they are.
        if (drag_number(key, n, whole ? 1.0f : 0.25f, 1, 0, suffix, whole ? 0 : 1).changed)
            (void)inspect::set_param(pending, p.key,
                                     whole ? json::Value(static_cast<std::int64_t>(std::llround(n))) : json::Value(n));
    }
}

void piece_value_rows(App &ed, const std::vector<tracklib::ParamDef> &params,
                      const std::map<std::string, double> &values, const std::string &edge_id,
                      std::string_view step_key) {
    // One step memory for the grid: a drag moves one value at a time.
    StepMemory step(step_key);
    // Gathered over all rows before the step is dropped. If each row reset the step itself, an
    // idle row would cut short the drag going on in another one.
    bool dragging = false;
    for (const tracklib::ParamDef &p : params) {
        const std::string key = "piece-value-" + p.name;
        Grid::row(key, inspect::piece_value_label(p));
        // Checked before the number field is drawn, so the last item is still the label and the
        // note appears over the label, not over the field.
        if (!p.note.empty() && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", p.note.c_str());
        double v = inspect::piece_value_shown(values, p);
        const DragResult r =
            drag_number(key, v, 0.2f, p.min, p.max, inspect::piece_value_suffix(p));
        dragging = dragging || r.active;
        if (!r.changed)
            continue;
        // Without a command the change is ignored, and the field shows the stored value again in
        // the next frame.
        if (auto command = inspect::piece_value_command(edge_id, values, p, v))
            inspect::apply_drag_frame(ed, std::move(*command), step.value, r.active);
    }
    if (!dragging)
        step.value.reset();
}

// Selects straight on the canvas state, without an edit command, so picking a block is not a
// change to the plan.
void block_picker(CanvasState &canvas, const std::vector<std::string> &blocks) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::string &b = blocks[i];
        if (i > 0)
            ImGui::SameLine();
        const bool selected = canvas.selection.kind == Selection::Kind::Block && canvas.selection.id == b;
        // Sized to its text, because an ImGui selectable otherwise takes the full width and leaves
        // no room for the next block on the line.
        if (ui::selectable(b, "block-pick-" + b, selected, {}, ImGui::CalcTextSize(b.c_str()))) {
            // Selected track wins over other selections in the page table, so it has to be dropped
            // for the block to count as selected.
            canvas.selected_edges.clear();
            // Starts from a fresh selection, so that nothing of the previous one, such as its
            // index, stays behind beside the new id.
            Selection s;
            s.kind = Selection::Kind::Block;
            s.id = b;
            canvas.selection = s;
        }
    }
}

void flex_rows(App &ed, std::string_view flex_id) {
    const FlexEdit *found = inspect::flex_record(ed.layout(), flex_id);
    if (!found)
        return;
    // Two copies: `stored` stays as the plan had it at the start of the frame, while `working`
    // gathers what the rows change and goes to the plan as one edit at the end.
    const FlexEdit stored = *found;
    FlexEdit working = stored;
    bool changed = false;
    const bool dark = ui::context().dark;
    if (auto m = inspect::measured_text(ed.layout(), stored, &ed.core_state().trains)) {
        const ImVec4 colour = m->too_tight ? style::theme(dark).error : style::theme(dark).text;
        ui::text("insp-flex-measured", m->text, colour);
        if (!stored.part_no.empty())
            ui::text("insp-flex-pieces",
                     i18n::tr("insp-flex-pieces",
                              {{"n", double(m->pieces)}, {"part", stored.part_no}}));
    }
    // An empty `type` stands for any length. A part without a stored maximum length is passed to
    // the chooser with length 0.
    std::optional<FlexCard> type;
    if (!stored.part_no.empty())
        type = FlexCard{stored.part_no, stored.max_len_mm.value_or(0)};
    // The chooser also returns true when the user picks the type already set. The second test
    // compares part numbers, so such a pick makes no edit.
    if (panels::flex_type_chooser(ed.session.library(), type, ed.layout_systems(),
                                  "insp-flex-type") &&
        (type ? type->part : std::string()) != stored.part_no) {
        working.part_no = type ? type->part : std::string();
        working.max_len_mm = type ? std::optional<double>(type->length_mm) : std::nullopt;
        changed = true;
    }
    bool exact_changed = false;
    // Only a free end may land wherever the exact shape puts it; a flex joined at both ends gets
    // the radius rows below instead. Without a start pose there is nothing to lay the shape from,
    // so the editor is left out.
    if (!stored.to && stored.free_end)
        if (auto s = stored.start_pose(ed.layout()))
            exact_changed = exact_shape_rows(ed, working, Pose{{s->x, s->y}, s->heading});
    changed |= exact_changed;
    if (stored.to) {
        bool fixed = working.radius_mm.has_value();
        if (ui::checkbox(i18n::tr("insp-flex-radius"), "insp-flex-radius", fixed)) {
            // Ticking starts from a radius derived from the plan's limits, and unticking clears
            // the value, which means the radius is no longer fixed.
            working.radius_mm = fixed ? std::optional<double>(inspect::fixed_radius_start(
                                            ed.layout().settings.limits()))
                                      : std::nullopt;
            changed = true;
        }
        // Asks `working`, so the field appears in the very frame the box is ticked. The easement
        // box below asks `stored` and so waits until the fixed radius is in the plan.
        if (working.radius_mm) {
            ImGui::SameLine();
            ImGui::PushItemWidth(100);
            changed |= drag_number("insp-flex-radius-mm", *working.radius_mm, 1, 100, 5000, " mm")
                           .changed;
            ImGui::PopItemWidth();
        }
        if (stored.radius_mm) {
            // An easement that was never set counts as on, so the box starts ticked.
            bool eased = stored.easement.value_or(true);
            if (ui::checkbox(i18n::tr("insp-flex-easement"), "insp-flex-easement", eased)) {
                working.easement = eased;
                changed = true;
            }
        }
    }
    if (ui::button(i18n::tr("insp-flex-auto"), "insp-flex-auto", i18n::tr("insp-flex-auto-tip"))) {
        // Works on `working`, so it builds on changes made by the rows above in this frame. The
        // same holds for straightening.
        working = inspect::best_curve(std::move(working));
        changed = true;
    }
    ImGui::SameLine();
    if (ui::button(i18n::tr("insp-flex-straighten"), "insp-flex-straighten")) {
        working = inspect::straightened(std::move(working));
        changed = true;
    }
    if (ui::button(i18n::tr("insp-flex-split"), "insp-flex-split",
                   i18n::tr("insp-flex-split-tip"))) {
        (void)ed.apply(edit::EditCommand(
            edit::SplitFlex{stored.id, inspect::split_point(ed.layout(), stored.id)}));
        // The record has just been split, so `working` no longer fits the plan. Going on could
        // write the old flex back over the result.
        return;
    }
    if (!stored.pins.empty()) {
        ui::text("insp-flex-pins", i18n::tr("insp-flex-pins", {{"n", double(stored.pins.size())}}));
        const std::string tip = i18n::tr("insp-flex-pin-remove");
        for (std::size_t i = 0; i < stored.pins.size(); ++i) {
            if (i > 0)
                ImGui::SameLine();
            if (ui::button(fmt::format("{} ×", i + 1), fmt::format("insp-flex-pin-{}", i + 1),
                           tip)) {
                // The stored record, whatever the other rows did this frame.
                FlexEdit fewer = stored;
                // The labels count from 1 and the pins from 0: the button "2 ×" removes `pins[1]`.
                fewer.pins.erase(fewer.pins.begin() + std::ptrdiff_t(i));
                (void)ed.apply(edit::EditCommand(edit::UpdateFlex{std::move(fewer)}));
                return;
            }
        }
    }
    ImGui::PushTextWrapPos(0.0f);
    ui::note("insp-flex-hint", i18n::tr("insp-flex-hint"));
    ImGui::PopTextWrapPos();
    // Dragging an exact value changes the flex in many frames, so these edits go through
    // `apply_merging` under a key that names this flex. Changes from the other rows are single
    // clicks or picks for the most part and take the plain path.
    if (exact_changed && changed)
        (void)ed.apply_merging("flex-exact:" + stored.id,
                                edit::EditCommand(edit::UpdateFlex{std::move(working)}),
                                ed.platform.seconds());
    else if (changed)
        (void)ed.apply(edit::EditCommand(edit::UpdateFlex{std::move(working)}));
}

// The page for when no other one applies: it shows facts about the plan as a whole.
void nothing_selected(App &ed) {
    heading("insp-nothing", i18n::tr("insp-nothing"));
    ui::text_wrapped("insp-nothing-text", i18n::tr("insp-nothing-text"));
    ImGui::Separator();
    if (section("plan", ed.layout().name))
        plan_summary(ed);
    // The results are tested first, so with none of them not even the section's header is drawn.
    if (!ed.grade_results.empty() && section("longest-train", i18n::tr("insp-longest-train"))) {
        style::FontScope small(style::Family::Proportional, style::kSmall);
        // At most the first five results are listed, in the order they are stored; with three
        // there are three rows.
        const std::size_t shown = std::min<std::size_t>(ed.grade_results.size(), 5);
        // The problems list's words for the same result, wrapped to the panel.
        const double scale = ed.layout().settings.limits().scale;
        for (std::size_t i = 0; i < shown; ++i)
            ui::text_wrapped(fmt::format("insp-longest-train-{}", i),
                             problems::grade_result_text(ed.grade_results[i], scale));
        space(4);
    }
}

void plan_summary(App &ed) {
    // Track systems and piece count come from the canvas's plan facts, which the piece and turnout
    // headings use too.
    PlanFacts &facts = ui::context().canvas->plan_facts;
    const inspect::PlanSummary s = inspect::plan_summary(ed, facts.systems(ed), facts.piece_count(ed));
    ui::text_wrapped("insp-systems", s.systems);
    // Optional: the row is left out when the summary has no text for the board.
    if (s.board)
        ui::text("insp-board", *s.board);
    ui::text("insp-piece-count", s.pieces);
    shapes::make_boards_button(ed);
    space(4);
}

void piece_grid_rows(double length_mm, std::string_view edge_id, const std::optional<Arc> &arc,
                     bool developer) {
    Grid::row("insp-length", i18n::tr("insp-length"));
    ui::text("insp-length", fmt::format("{} mm", i18n::fmt_decimal(length_mm, 1)));
    if (arc) {
        // A flex laid straight is an arc of a radius no track has.
        Grid::row("insp-radius", i18n::tr("insp-radius"));
        // A radius that is infinite, not a number, or at or above the limit is shown as straight.
        // The sign is ignored for this test, so curves to either side are treated alike.
        if (std::isfinite(arc->radius) && std::abs(arc->radius) < flex_tool::kStraightRadiusMm)
            ui::text("insp-radius",
                     fmt::format("R {} mm, {}°", i18n::fmt_decimal(arc->radius, 1),
                                 i18n::fmt_decimal(std::abs(arc->sweep_deg), 1)));
        else
            ui::text("insp-radius", i18n::tr("insp-straight"));
    }
    if (developer) {
        Grid::row("insp-id", "id");
        ui::text("insp-id", edge_id);
    }
}

// `edge` must be a copy made before the rows: after the first height is applied, the second row
// still reads its node and height from it.
void height_section(App &ed, const Edge &edge, const std::set<std::string> &ids) {
    if (Grid g("piece-height"); g.open()) {
        height_row(ed, "insp-height-a", edge.a, edge.height_a);
        height_row(ed, "insp-height-b", edge.b, edge.height_b);
        // Without a grade for the piece the row is missing. Its colour follows the level, which is
        // judged against the plan's own limits.
        if (auto g = inspect::edge_grade(edge, ed.layout().settings.limits())) {
            Grid::row("insp-grade", i18n::tr("insp-grade"));
            ui::text("insp-grade", i18n::fmt_decimal(g->pct, 1) + " %",
                     grade_colour(g->level, ui::context().dark));
        }
    }
    // Searched only after the height rows, so that the pointer belongs to the layout as they left
    // it; it is then copied before the grade row may edit.
    if (const Turnout *t = inspect::turnout_on(ed.layout(), ids)) {
        const Turnout copy = *t;
        turnout_grade_row(ed, copy);
    }
    space(4);
}

void turnout_grade_row(App &ed, const Turnout &turnout) {
    // A turnout has an allowance or it has none, and the box shows which. Ticking starts it at 1.5
    // %, and unticking removes it altogether, which is not the same as an allowance of 0.
    bool allowed = turnout.grade_allowance_pct.has_value();
    if (ui::checkbox(i18n::tr("insp-turnout-grade"), "insp-turnout-grade", allowed,
                     i18n::tr("insp-turnout-grade-tip"))) {
        (void)ed.apply(edit::EditCommand(edit::TurnoutGrade{
            turnout.id, allowed ? std::optional<double>(1.5) : std::nullopt}));
        return;
    }
    // Reads the caller's copy, so after ticking the box the percent field appears one frame later.
    if (!turnout.grade_allowance_pct)
        return;
    ImGui::SameLine();
    ImGui::PushItemWidth(90);
    double v = *turnout.grade_allowance_pct;
    const DragResult r = drag_number("insp-turnout-grade-pct", v, 0.1f, 0, 5, " %");
    ImGui::PopItemWidth();
    if (r.changed)
        (void)ed.apply(edit::EditCommand(edit::TurnoutGrade{turnout.id, v}));
}

void fork_row(App &ed, const Turnout &turnout) {
    if (!inspect::fork_row_shown(ed.layout(), turnout))
        return;
    ui::text("car-fork-on", i18n::tr("car-fork-on"));
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", i18n::tr("car-fork-on-tip").c_str());
    // Noted during the loop and applied after it, so all positions are drawn from the same state
    // before the layout changes.
    std::optional<std::string> chosen;
    for (std::size_t i = 0; i < turnout.positions.size(); ++i) {
        const std::string &name = turnout.positions[i].name;
        if (i > 0)
            ImGui::SameLine();
        const std::string text = i18n::tr(inspect::fork_label_key(name));
        if (ui::selectable(text, "car-fork-" + name, name == turnout.default_position, {},
                           ImGui::CalcTextSize(text.c_str())))
            chosen = name;
    }
    // Through the direct-edit path: a step only when the layout changed.
    if (chosen && *chosen != turnout.default_position)
        ed.set_turnout_start(turnout.id, *chosen);
}

// The rows for a single piece. The boxes show this piece's flags, but each command goes to the
// whole id list, which the lambdas share by reference.
void properties_section(App &ed, const Edge &edge, const std::set<std::string> &ids) {
    const std::vector<std::string> list = inspect::ids_of(ids);
    piece_flag_box(ed, "insp-tunnel", edge.tunnel, "",
                   [&](bool v) { return edit::EditCommand(edit::SetTunnel{list, v}); });
    // Unlike the other boxes, this one does not read a flag of `edge`: the state is worked out
    // over the edges of `ids` in the current layout.
    piece_flag_box(ed, "insp-catenary",
                   inspect::catenary_state(ed.layout(), inspect::edges_of(ed.layout(), ids)).ticked,
                   "insp-catenary-tip", [&](bool v) {
                       return edit::EditCommand(edit::SetCatenary{list, v});
                   });
    piece_flag_box(ed, "insp-closure", edge.closure, "insp-closure-tip",
                   [&](bool v) { return edit::EditCommand(edit::SetClosure{list, v}); });
    track_class_row(ed, edge, ids);
    support_row(ed, ids);
    ballast_row(ed, ids);
    sleepers_row(ed, ids);
    rails_row(ed, ids);
    piece_flag_box(ed, "insp-pinned", edge.pinned, "insp-pinned-tip",
                   [&](bool v) { return edit::EditCommand(edit::Pin{list, v}); });
    space(4);
}

void track_class_row(App &ed, const Edge &edge, const std::set<std::string> &ids) {
    // The order is that of the menu, and the chosen index is used to look the class up here again,
    // so both must come from this one array.
    static constexpr std::array classes{TrackClass::main,    TrackClass::branch,
                                        TrackClass::station, TrackClass::siding,
                                        TrackClass::hidden,  TrackClass::tram};
    const TrackClass shown = inspect::shown_class(edge);
    std::vector<ui::Choice> choices;
    // If the shown class were not in the list, the combo would show the first entry, main.
    std::size_t current = 0;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        const std::string key = "class-" + std::string(json::name(classes[i]));
        choices.push_back({key, i18n::tr(key)});
        if (classes[i] == shown)
            current = i;
    }
    ui::text("insp-class-label", i18n::tr("insp-class"));
    ImGui::SameLine();
    ImGui::PushItemWidth(130);
    const auto chosen = ui::combo("", "track-class", choices, current);
    ImGui::PopItemWidth();
    // Beside the choice, or under it when the panel is too narrow.
    const std::string run_text = i18n::tr("insp-class-run");
    const float run_width =
        ImGui::CalcTextSize(run_text.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
    // Moves beside the combo first, because only there does the remaining width tell whether the
    // button fits. If not, `NewLine` takes the cursor back to the start of the next line.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < run_width)
        ImGui::NewLine();
    // Drawn before the combo's choice is handled, so the button does not vanish for a frame when a
    // class is picked.
    const bool run = ui::button(run_text, "insp-class-run", i18n::tr("insp-class-run-tip"));
    if (chosen) {
        (void)ed.apply(inspect::class_command(inspect::ids_of(ids), classes[*chosen]));
        return;
    }
    // Gives the class already shown to the whole stretch around this piece; picking a class alone
    // changes only the selection. An empty stretch makes no edit.
    if (run)
        if (auto stretch = inspect::stretch_of(ed.layout(), edge.id); !stretch.empty())
            (void)ed.apply(inspect::class_command(std::move(stretch), shown));
}

// For callers without gathered track facts: it finds the span labels itself and hands them on.
void support_row(App &ed, const std::set<std::string> &ids) {
    support_row(ed, ids, inspect::span_kit_labels(ed.layout(), ids));
}

void support_row(App &ed, const std::set<std::string> &ids, const std::vector<std::string> &spans) {
    const Edge *found = first_edge(ed, ids);
    if (!found)
        return;
    // The row describes the first piece found, but the commands below go to the whole selection.
    // It is copied so that it doesn't depend on the layout staying put.
    const Edge e = *found;
    const std::string text = inspect::support_text(e, spans);
    ui::text("insp-support-label", i18n::tr("insp-support"));
    ImGui::SameLine();
    const bool open = ImGui::BeginCombo(ui::label("", "support").c_str(), text.c_str());
    ui::probe_item("support", text, open ? "open" : "");
    // ImGui wants `EndCombo` only after a `BeginCombo` that returned true, so a closed menu must
    // leave here.
    if (!open)
        return;
    const std::vector<std::string> list = inspect::ids_of(ids);
    // A click only notes the command. It is applied after the menu is closed off, so the plan does
    // not change while entries are still being drawn.
    std::optional<edit::EditCommand> command;
    if (ui::selectable(i18n::tr("insp-support-none"), "support-none", spans.empty() && !e.bridge))
        command = edit::EditCommand(edit::ClearBridges{list});
    const std::string bridge = i18n::tr("insp-bridge");
    // Marked only for a bridge without any kit or support. The batch clears first and then sets
    // the bridge, for the other way round the clearing would remove it again.
    if (ui::selectable(bridge, "support-bridge", spans.empty() && e.bridge && !e.support,
                       i18n::tr("insp-bridge-tip")))
        command = edit::EditCommand(edit::Batch{bridge,
                                                {edit::EditCommand(edit::ClearBridges{list}),
                                                 edit::EditCommand(edit::SetBridge{list, true})}});
    // An action and not a state, so it is never marked as selected. Passing no kit leaves the
    // choice of kit to the command.
    if (ui::selectable(i18n::tr("insp-ramp-auto"), "support-ramp", false,
                       i18n::tr("insp-ramp-auto-tip")))
        command = edit::EditCommand(edit::FillBridges{list, std::nullopt});
    ImGui::Separator();
    std::size_t i = 0;
    for (const auto &[maker, kit] : edit::bridges::bridge_kits()) {
        const KitRef ref{maker, kit->part_no};
        const std::string label = inspect::kit_label(ref);
        const std::string entry = fmt::format("{} {} · {} mm", label, kit_name_text(*kit),
                                              i18n::fmt_decimal(kit->size_mm[0], 0));
        // Kits are matched by their label text. Several entries can be marked at once when the
        // selection stands on different kits.
        const bool selected = std::find(spans.begin(), spans.end(), label) != spans.end();
        if (ui::selectable(entry, fmt::format("support-kit-{}", i++), selected, kit_note_text(kit->note)))
            command = edit::EditCommand(edit::FillBridges{list, ref});
    }
    ImGui::EndCombo();
    if (command)
        (void)ed.apply(std::move(*command));
}

// This row and the two below differ only in the look they edit and in their names; the prefix plus
// the entry's index names each choice in the menu.
void ballast_row(App &ed, const std::set<std::string> &ids) {
    look_row(ed, ids, inspect::Look::Ballast, "insp-ballast", "ballast", "ballast-entry-");
}

void sleepers_row(App &ed, const std::set<std::string> &ids) {
    look_row(ed, ids, inspect::Look::Sleepers, "insp-sleepers", "sleepers", "sleepers-entry-");
}

void rails_row(App &ed, const std::set<std::string> &ids) {
    look_row(ed, ids, inspect::Look::Rails, "insp-rails", "rails", "rails-entry-");
}

} // namespace inspector
} // namespace cv::gui
