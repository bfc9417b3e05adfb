#include "ui/orvinta/ov_proposals_ui.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <imgui.h>

#include "app/core/editor.hpp"
#include "ui/core/context.hpp"
#include "ui/orvinta/orvinta_ui.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::panels {

namespace {

ImVec4 red() { return style::theme(ui::context().dark).error; }

// A section keyed by `key`, its title showing the count.
bool list_header(std::string_view title, std::string_view key, bool open_at_first) {
    const bool open = ImGui::CollapsingHeader(ui::label(title, key).c_str(),
                                              open_at_first ? ImGuiTreeNodeFlags_DefaultOpen : 0);
    ui::probe_item(key, title, open ? "open" : "");
    return open;
}

std::string switch_name(const ov::OvRegistry &r, const std::string &uuid) {
    const ov::OvSwitch *s = r.switch_(uuid);
    return s ? s->name : uuid;
}

std::string sensor_name(const ov::OvRegistry &r, const std::string &uuid) {
    const ov::OvSensor *s = r.sensor(uuid);
    return s ? s->name : uuid;
}

Selection select(Selection::Kind kind, std::string id, double at = 0) {
    Selection s;
    s.kind = kind;
    s.id = std::move(id);
    s.at = at;
    return s;
}

// The row's tick (a vector<bool> element is no bool of its own).
bool tick(std::vector<bool> &ticks, std::size_t i, const std::string &key) {
    bool on = ticks[i];
    ui::checkbox("", key + ":tick", on);
    ticks[i] = on;
    ImGui::SameLine();
    return on;
}

void guess(const std::string &key, std::string_view tip) {
    ImGui::SameLine();
    ui::text(key + ":guess", "guess", red());
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
}

void apply_row(ProposalState &state, ProposalBoxResult &out) {
    const std::size_t n = state.ticked();
    if (ui::enabled_button(n > 0, fmt::format("Apply {} ticked", n), "proposal-apply",
                           "Assign them, then derive the blocks"))
        out.apply = true;
    same_line_if_fits("tick all");
    if (ui::button("tick all", "proposal-tick-all"))
        state.tick_all(true);
    same_line_if_fits("tick none");
    if (ui::button("tick none", "proposal-tick-none"))
        state.tick_all(false);
}

void item_rows(const ov::OvRegistry &r, ProposalState &state, ProposalBoxResult &out) {
    const ov::Proposal &p = state.proposal;
    ov::ProposalTicks &t = state.ticks;
    if (!p.switches.empty() && list_header(fmt::format("Switches ({})", p.switches.size()), "proposal_switches", true))
        for (std::size_t i = 0; i < std::min(p.switches.size(), t.switches.size()); ++i) {
            const std::string key = fmt::format("proposal-switch-{}", i);
            tick(t.switches, i, key);
            if (ui::selectable(fmt::format("{} on {}", switch_name(r, p.switches[i].switch_), p.switches[i].turnout),
                               key, false, {}, ImVec2(0, 0)))
                out.select = select(Selection::Kind::Turnout, p.switches[i].turnout);
        }
    if (!p.sensors.empty() && list_header(fmt::format("Sensors ({})", p.sensors.size()), "proposal_sensors", true))
        for (std::size_t i = 0; i < std::min(p.sensors.size(), t.sensors.size()); ++i) {
            const std::string key = fmt::format("proposal-sensor-{}", i);
            tick(t.sensors, i, key);
            const ov::SectionAssignment &a = p.sensors[i];
            if (ui::button(fmt::format("{} on {}", sensor_name(r, a.sensor), a.section), key))
                out.select = select(Selection::Kind::Section, a.section);
            if (a.guessed)
                guess(key, "More sections than sensors here: chosen by the positions in Orvinta's drawing");
        }
    if (!p.new_sections.empty() &&
        list_header(fmt::format("New sections ({})", p.new_sections.size()), "proposal_new_sections", true)) {
        ImGui::PushTextWrapPos(0);
        ui::text("proposal-new-sections-note", "The track has no sections here: each block is split among the "
                                               "sensors drawn in it. Move the gaps afterwards.");
        ImGui::PopTextWrapPos();
        for (std::size_t i = 0; i < std::min(p.new_sections.size(), t.new_sections.size()); ++i) {
            const std::string key = fmt::format("proposal-new-section-{}", i);
            tick(t.new_sections, i, key);
            const ov::NewSection &n = p.new_sections[i];
            if (ui::button(fmt::format("{}: {:.0f} mm on {}", sensor_name(r, n.sensor), n.length_mm, n.at.edge), key))
                out.select = select(Selection::Kind::Piece, n.at.edge, n.at.offset_mm);
        }
    }
    if (!p.new_points.empty() &&
        list_header(fmt::format("New point sensors ({})", p.new_points.size()), "proposal_new_points", true)) {
        ImGui::PushTextWrapPos(0);
        ui::text("proposal-new-points-note", "Fewer sections than Orvinta has sensors here: the sensors left over "
                                             "get a point sensor where they are drawn. Move them afterwards.");
        ImGui::PopTextWrapPos();
        for (std::size_t i = 0; i < std::min(p.new_points.size(), t.new_points.size()); ++i) {
            const std::string key = fmt::format("proposal-new-point-{}", i);
            tick(t.new_points, i, key);
            const ov::NewPointSensor &n = p.new_points[i];
            const std::string before = n.cut ? fmt::format(", before {} (cut back)", n.cut->section) : std::string();
            if (ui::button(fmt::format("{} at {} {:.0f} mm{}", sensor_name(r, n.sensor), n.at.edge, n.at.offset_mm,
                                       before),
                           key))
                out.select = select(Selection::Kind::Piece, n.at.edge, n.at.offset_mm);
            guess(key, {});
        }
    }
}

void text_lists(const ov::Proposal &p) {
    if (!p.problems.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, red());
        const bool open = list_header(fmt::format("Problems ({})", p.problems.size()), "proposal_problems",
                                      p.problems.size() < 9);
        ImGui::PopStyleColor();
        if (open)
            for (std::size_t i = 0; i < p.problems.size(); ++i)
                ui::text(fmt::format("proposal-problem-{}", i), p.problems[i], red());
    }
    if (!p.notes.empty() && list_header(fmt::format("Notes ({})", p.notes.size()), "proposal_notes", false))
        for (std::size_t i = 0; i < p.notes.size(); ++i)
            ui::text(fmt::format("proposal-note-{}", i), p.notes[i]);
    if (p.unreached.empty() && p.undrawn_sensors.empty())
        return;
    if (!list_header(fmt::format("Not reached yet ({})", p.unreached.size() + p.undrawn_sensors.size()),
                     "proposal_unreached", false))
        return;
    ImGui::PushTextWrapPos(0);
    ui::text("proposal-unreached-note",
             fmt::format("{} piece(s) of Orvinta's plan and {} sensor(s) beyond the matched part. Assign a switch "
                         "there and propose again.",
                         p.unreached.size(), p.undrawn_sensors.size()));
    ImGui::PopTextWrapPos();
    std::size_t k = 0;
    for (const auto *list : {&p.unreached, &p.undrawn_sensors})
        for (const std::string &line : *list)
            ui::text(fmt::format("proposal-unreached-{}", k++), line);
}

} // namespace

void propose_row(Editor &ed) {
    OrvintaState &ov = ed.orvinta_state();
    if (ui::button("Propose the rest", "ov-propose",
                   "Walk Orvinta's track plan and the real track from the switches assigned so far; propose the "
                   "other switches and the sensors"))
        propose_ov_rest(ov, ed);
    if (ov.ov_proposal) {
        same_line_if_fits("Close");
        if (ui::button("Close", "ov-propose-close"))
            ov.ov_proposal.reset();
    }
}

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
        ui::text("proposal-nothing", "Nothing new to propose.");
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
    if (!ov.ov_proposal)
        return;
    const ProposalBoxResult out = proposal_box(ed, *ov.ov_proposal);
    if (out.select) {
        canvas.selected_edges.clear();
        canvas.selection = *out.select;
    }
    if (out.apply)
        apply_open_proposal(ov, ed);
}

} // namespace cv::gui::panels
