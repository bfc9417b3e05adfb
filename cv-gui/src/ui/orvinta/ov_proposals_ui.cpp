/*
 * Draws the button that asks for a proposal and, while one is open, a framed box with its items,
 * problems and notes. The ticks are written straight into the proposal's state, but the box
 * changes nothing else: a click on a row or on the apply button is only noted in a result returned
 * by value. proposal_section acts on that result once the box is complete, first the selection,
 * then the apply step. So no loop over the proposal's items is running when the proposal or the
 * plan changes.
 */
#include "ui/orvinta/ov_proposals_ui.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/core/context.hpp"
#include "ui/orvinta/orvinta_ui.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::panels {

namespace {

// Asked for at each use and not kept, so the colour follows a switch between the light and dark
// theme.
ImVec4 red() { return style::theme(ui::context().dark).error; }

// A section keyed by `key`, its title showing the count.
bool list_header(std::string_view title, std::string_view key, bool open_at_first) {
    // The key gives the header its identity. The title holds a count that changes, and an identity
    // made from it would lose the open or closed state with each new count.
    const bool open = ImGui::CollapsingHeader(ui::label(title, key).c_str(),
                                              open_at_first ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    ui::probe_item(key, title, open ? "open" : "");
    return open;
}

// A uuid the registry does not find is shown as it is, so the row still names something that can
// be looked up.
std::string switch_name(const ov::OvRegistry &r, const std::string &uuid) {
    const ov::OvSwitch *s = r.switch_(uuid);
    return s ? s->name : uuid;
}

std::string sensor_name(const ov::OvRegistry &r, const std::string &uuid) {
    const ov::OvSensor *s = r.sensor(uuid);
    return s ? s->name : uuid;
}

// `at` matters for pieces, where it is the offset along the edge in millimetres; the turnout and
// section rows leave it at 0.
Selection select(Selection::Kind kind, std::string id, double at = 0) {
    Selection s;
    s.kind = kind;
    s.id = std::move(id);
    s.at = at;
    return s;
}

// The row's tick (a vector<bool> element is no bool of its own).
bool tick(std::vector<bool> &ticks, std::size_t i, const std::string &key) {
    // The checkbox needs a real bool to write to, so the tick is copied out and stored back. The
    // SameLine at the end puts the row's button right of the box, so the caller must draw that
    // button next.
    bool on = ticks[i];
    ui::checkbox("", key + ":tick", on);
    ticks[i] = on;
    ImGui::SameLine();
    return on;
}

// Must follow the row's button directly, as it continues that line. An empty tip means no tooltip.
void guess(const std::string &key, std::string_view tip) {
    ImGui::SameLine();
    ui::text(key + ":guess", i18n::tr("ov-prop-guess"), red());
    // A string_view need not end in a null character, so the length is passed along with the
    // pointer.
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
}

void apply_row(ProposalState &state, ProposalBoxResult &out) {
    // Counted before the buttons and ticks below are handled, so a tick changed in this frame
    // shows in the button's number from the next frame on.
    const std::size_t n = state.ticked();
    // With nothing ticked the button is disabled. A click only sets the flag, because the item
    // rows are still to be drawn from the same proposal.
    if (ui::enabled_button(n > 0, i18n::tr("ov-prop-apply", {{"n", std::to_string(n)}}),
                           "proposal-apply", i18n::tr("ov-prop-apply-tip")))
        out.apply = true;
    const std::string all = i18n::tr("ov-prop-tick-all"), none = i18n::tr("ov-prop-tick-none");
    same_line_if_fits(all);
    if (ui::button(all, "proposal-tick-all"))
        state.tick_all(true);
    same_line_if_fits(none);
    if (ui::button(none, "proposal-tick-none"))
        state.tick_all(false);
}

// Item i and tick i belong together in each of the four lists. The loops stop at the shorter of
// the two, so neither is read past its end: with 5 items and 3 ticks, 3 rows are drawn while the
// title still says 5. The header is asked for only when its list has items, so empty lists leave
// no trace.
void item_rows(const ov::OvRegistry &r, ProposalState &state, ProposalBoxResult &out) {
    const ov::Proposal &p = state.proposal;
    ov::ProposalTicks &t = state.ticks;
    if (!p.switches.empty() &&
        list_header(i18n::tr("ov-prop-switches", {{"n", std::to_string(p.switches.size())}}),
                    "proposal_switches", true))
        for (std::size_t i = 0; i < std::min(p.switches.size(), t.switches.size()); ++i) {
            const std::string key = fmt::format("proposal-switch-{}", i);
            tick(t.switches, i, key);
            if (ui::selectable(
                    i18n::tr("ov-prop-on", {{"name", switch_name(r, p.switches[i].switch_)},
                                            {"target", p.switches[i].turnout}}),
                    key, false, {}, ImVec2(0, 0)))
                out.select = select(Selection::Kind::Turnout, p.switches[i].turnout);
        }
    if (!p.sensors.empty() &&
        list_header(i18n::tr("ov-prop-sensors", {{"n", std::to_string(p.sensors.size())}}),
                    "proposal_sensors", true))
        for (std::size_t i = 0; i < std::min(p.sensors.size(), t.sensors.size()); ++i) {
            const std::string key = fmt::format("proposal-sensor-{}", i);
            tick(t.sensors, i, key);
            const ov::SectionAssignment &a = p.sensors[i];
            if (ui::button(i18n::tr("ov-prop-on",
                                    {{"name", sensor_name(r, a.sensor)}, {"target", a.section}}),
                           key))
                out.select = select(Selection::Kind::Section, a.section);
            // For sensors on existing sections the mark depends on the item; the new point sensors
            // below carry it on every row.
            if (a.guessed)
                guess(key, i18n::tr("ov-prop-guess-tip"));
        }
    if (!p.new_sections.empty() &&
        list_header(
            i18n::tr("ov-prop-new-sections", {{"n", std::to_string(p.new_sections.size())}}),
            "proposal_new_sections", true)) {
        // Position 0 wraps at the right edge of the content region. The position is popped again
        // before the rows, so it affects the note alone.
        ImGui::PushTextWrapPos(0);
        ui::text("proposal-new-sections-note", i18n::tr("ov-prop-new-sections-note"));
        ImGui::PopTextWrapPos();
        for (std::size_t i = 0; i < std::min(p.new_sections.size(), t.new_sections.size()); ++i) {
            const std::string key = fmt::format("proposal-new-section-{}", i);
            tick(t.new_sections, i, key);
            const ov::NewSection &n = p.new_sections[i];
            if (ui::button(
                    i18n::tr("ov-prop-new-section", {{"sensor", sensor_name(r, n.sensor)},
                                                     {"mm", i18n::fmt_decimal(n.length_mm, 0)},
                                                     {"edge", n.at.edge}}),
                    key))
                out.select = select(Selection::Kind::Piece, n.at.edge, n.at.offset_mm);
        }
    }
    if (!p.new_points.empty() &&
        list_header(i18n::tr("ov-prop-new-points", {{"n", std::to_string(p.new_points.size())}}),
                    "proposal_new_points", true)) {
        ImGui::PushTextWrapPos(0);
        ui::text("proposal-new-points-note", i18n::tr("ov-prop-new-points-note"));
        ImGui::PopTextWrapPos();
        for (std::size_t i = 0; i < std::min(p.new_points.size(), t.new_points.size()); ++i) {
            const std::string key = fmt::format("proposal-new-point-{}", i);
            tick(t.new_points, i, key);
            const ov::NewPointSensor &n = p.new_points[i];
            const std::string at = i18n::fmt_decimal(n.at.offset_mm, 0);
            // When the point sensor comes with a cut, the text also names the section concerned;
            // otherwise it gives just the sensor, the edge and the offset.
            const std::string text =
                n.cut ? i18n::tr("ov-prop-new-point-cut", {{"sensor", sensor_name(r, n.sensor)},
                                                           {"edge", n.at.edge},
                                                           {"mm", at},
                                                           {"section", n.cut->section}})
                      : i18n::tr("ov-prop-new-point", {{"sensor", sensor_name(r, n.sensor)},
                                                       {"edge", n.at.edge},
                                                       {"mm", at}});
            if (ui::button(text, key))
                out.select = select(Selection::Kind::Piece, n.at.edge, n.at.offset_mm);
            // No tip here, as the note above the rows already speaks for the whole list.
            guess(key, {});
        }
    }
}

void text_lists(const ov::Proposal &p) {
    if (!p.problems.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, red());
        // Up to 8 problems the list starts open, from 9 on closed, so a long list does not push
        // the rest out of view. The result is kept so that the colour can be popped before the
        // lines are drawn, whether the list is open or not.
        const bool open =
            list_header(i18n::tr("ov-prop-problems", {{"n", std::to_string(p.problems.size())}}),
                        "proposal_problems", p.problems.size() < 9);
        ImGui::PopStyleColor();
        if (open)
            for (std::size_t i = 0; i < p.problems.size(); ++i)
                ui::text(fmt::format("proposal-problem-{}", i), p.problems[i], red());
    }
    if (!p.notes.empty() &&
        list_header(i18n::tr("ov-prop-notes", {{"n", std::to_string(p.notes.size())}}),
                    "proposal_notes", false))
        for (std::size_t i = 0; i < p.notes.size(); ++i)
            ui::text(fmt::format("proposal-note-{}", i), p.notes[i]);
    if (p.unreached.empty() && p.undrawn_sensors.empty())
        return;
    // The title counts both lists together: 4 pieces and 2 sensors give 6, and the note inside
    // splits the sum again.
    if (!list_header(
            i18n::tr("ov-prop-unreached",
                     {{"n", std::to_string(p.unreached.size() + p.undrawn_sensors.size())}}),
            "proposal_unreached", false))
        return;
    ImGui::PushTextWrapPos(0);
    ui::text("proposal-unreached-note",
             i18n::tr("ov-prop-unreached-note",
                      {{"pieces", std::to_string(p.unreached.size())},
                       {"sensors", std::to_string(p.undrawn_sensors.size())}}));
    ImGui::PopTextWrapPos();
    // Runs on across both lists so that the keys stay distinct: after 4 pieces, numbered 0 to 3,
    // the first sensor gets 4.
    std::size_t k = 0;
    for (const auto *list : {&p.unreached, &p.undrawn_sensors})
        for (const std::string &line : *list)
            ui::text(fmt::format("proposal-unreached-{}", k++), line);
}

} // namespace

void propose_row(Editor &ed) {
    OrvintaState &ov = ed.orvinta_state();
    if (ui::button(i18n::tr("ov-propose"), "ov-propose", i18n::tr("ov-propose-tip")))
        propose_ov_rest(ov, ed);
    if (ov.ov_proposal) {
        const std::string close = i18n::tr("ov-propose-close");
        same_line_if_fits(close);
        if (ui::button(close, "ov-propose-close"))
            ov.ov_proposal.reset();
    }
}

// The group makes everything between BeginGroup and EndGroup count as one item, whose rectangle is
// known only afterwards. That is why the border is drawn last.
ProposalBoxResult proposal_box(Editor &ed, ProposalState &state) {
    ProposalBoxResult out;
    // A group frame with a margin of 6 on every side.
    constexpr float kMargin = 6;
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(0, kMargin));
    ImGui::Indent(kMargin);
    const ov::Proposal &p = state.proposal;
    ui::text("proposal-from", proposal_from_text(p));
    if (p.switches.empty() && p.sensors.empty())
        ui::text("proposal-nothing", i18n::tr("ov-prop-nothing"));
    apply_row(state, out);
    item_rows(ed.orvinta_state().ov_link.registry, state, out);
    text_lists(p);
    ImGui::Unindent(kMargin);
    ImGui::Dummy(ImVec2(0, kMargin));
    ImGui::EndGroup();
    const ImGuiStyle &style = ImGui::GetStyle();
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                        ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, 0,
                                        style.FrameBorderSize > 0 ? style.FrameBorderSize : 1.0f);
    return out;
}

void proposal_section(Editor &ed) {
    CanvasState &canvas = ed.canvas_state();
    OrvintaState &ov = ed.orvinta_state();
    propose_row(ed);
    // Tested after the propose row, since its "Close" may have dropped the proposal in this very
    // frame.
    if (!ov.ov_proposal)
        return;
    const ProposalBoxResult out = proposal_box(ed, *ov.ov_proposal);
    if (out.select) {
        // The edges selected until now are dropped, so that what the row names is the only thing
        // selected.
        canvas.selected_edges.clear();
        canvas.selection = *out.select;
    }
    // Comes last because applying works on the open proposal, which the box had borrowed; `out`
    // holds its own copy of what was asked.
    if (out.apply)
        apply_open_proposal(ov, ed);
}

} // namespace cv::gui::panels
