/*
 * Draws the power, circuit, port and gap rows with ImGui and turns what the user does into layout
 * edits. The section row works on copies of the section's power and circuit; only a clicked list
 * entry or a field that lost focus makes it build one command from both and apply it. Half-typed
 * circuit text is kept between frames in the run state under the section's id. The port row edits
 * the layout itself, while the gap row only changes the caller's number and reports that.
 */
#include "ui/run/power_rows.hpp"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "app/core/editor.hpp"
#include "app/run/power_rows.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/layout/edit.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::panels {

bool section_power_choices(std::optional<SectionPower> &power,
                           const std::vector<std::string> &signals,
                           const std::vector<std::string> &outputs) {
    bool clicked = false;
    const auto entries = power_entries(signals, outputs);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const PowerEntry &e = entries[i];
        if (ui::selectable(e.text, "section-power-" + std::to_string(i), e.power == power)) {
            power = e.power;
            clicked = true;
        }
    }
    return clicked;
}

void section_power_row(Editor &ed, const Section &section) {
    RunState &run = ed.run_state();
    ui::text("section-power-label", "Power");
    ImGui::SameLine();
    std::optional<SectionPower> power = section.power;
    const std::string shown = power_text(power);
    const bool open = ImGui::BeginCombo(ui::label({}, "section-power").c_str(), shown.c_str());
    ui::probe_item("section-power", shown, open ? "open" : "");
    bool chosen = false;
    if (open) {
        chosen = section_power_choices(power, signal_ids(ed.layout()), output_ids(ed.layout()));
        ImGui::EndCombo();
    }

    ImGui::SameLine();
    ui::text("section-circuit-label", "circuit");
    ImGui::SameLine();
    // The text typed so far lives in the run record until the field lets go.
    auto kept = run.circuit_texts.find(section.id);
    const std::string &current = kept == run.circuit_texts.end() ? section.circuit : kept->second;
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", current.c_str());
    ImGui::SetNextItemWidth(40 * ImGui::GetIO().FontGlobalScale);
    if (ImGui::InputText(ui::label({}, "section-circuit").c_str(), buf, sizeof buf))
        run.circuit_texts[section.id] = buf;
    // Asks about the last item submitted, so it has to come directly after InputText. It is true
    // for one frame, when the field loses focus.
    const bool left = ImGui::IsItemDeactivated();
    ui::probe_item("section-circuit", buf, ImGui::IsItemActive() ? "typing" : "");
    std::string circuit = section.circuit;
    if (left) {
        circuit = buf;
        run.circuit_texts.erase(section.id);
    }
    if (!chosen && !left)
        return;
    // A list click alone passes the section's stored circuit, not text still being typed. The edit
    // may come back empty, and then nothing is applied.
    if (auto cmd = section_power_edit(section, power, circuit))
        (void)ed.apply(std::move(*cmd));
}

void port_flip_row(Editor &ed, std::string_view turnout, std::size_t ports) {
    ui::text("port-flip-label", "flip red/green:");
    for (std::size_t k = 1; k <= ports; ++k) {
        ImGui::SameLine();
        if (ui::button(std::to_string(k), "port-flip-" + std::to_string(k)))
            (void)ed.edit_layout([&](Layout &l) { flip_turnout_port(l, turnout, k - 1); });
    }
}

bool gap_offset_row(double &offset_mm, double edge_length_mm) {
    ui::text("gap-offset-label", "offset mm");
    ImGui::SameLine();
    // A negative edge length gives the range 0 to 0 instead of an upper limit below the lower one.
    return ui::number_field("gap-offset", offset_mm, 0, std::max(0.0, edge_length_mm), 1.0f,
                            [](double v) { return i18n::fmt_decimal(v, 1); });
}

} // namespace cv::gui::panels
