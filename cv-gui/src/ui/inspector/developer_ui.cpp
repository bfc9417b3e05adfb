/*
 * Lays out the developer panel from top to bottom and supplies input widgets that other panels use
 * too, such as `drag_number` for a block's stop distance. The widgets return an empty optional in
 * frames without a finished change; the rows turn a value into an edit command or a call on `App`.
 * Texts and numbers in the middle of being entered live in `ui::Context`, since ImGui code runs
 * anew each frame and the layout changes only when a gesture is complete.
 */
#include "ui/inspector/developer_ui.hpp"

#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/core/status.hpp"
#include "app/inspector/developer.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/inspector/blocks_ui.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/core/context.hpp"
#include "ui/inspector/flex_type_chooser.hpp"
#include "ui/inspector/selection_panel.hpp"
#include "ui/run/trains_ui.hpp"
#include "ui/orvinta/orvinta_ui.hpp"
#include "ui/widgets/widgets.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::panels {

namespace {

// What the pressed button of a gap's row asks for, kept with the row's index until the whole list
// is drawn.
enum class GapAction { Show, Close, LeaveOpen };

ImVec4 severity_colour(Severity s) {
    switch (s) {
    case Severity::hint:
        return style::theme(ui::context().dark).weak_text;
    case Severity::warning:
        return style::theme(ui::context().dark).warning;
    // Leaves the switch for the error colour below, which also serves as the result for a value
    // outside the enum. With no default case, compilers can warn when a severity is added but not
    // handled.
    case Severity::contradiction:
        break;
    }
    return style::theme(ui::context().dark).error;
}

// A section whose identity is its whole title; closed at first.
bool section_header(const std::string &title, std::string_view key) {
    // ImGui keeps the open state by the title, so a title with counts gets a new state when they
    // change: if one more error alters the text, the section is closed again.
    const bool open = ImGui::CollapsingHeader(title.c_str());
    ui::probe_item(key, title, open ? "open" : "");
    return open;
}

} // namespace

void developer_panel(App &ed) {
    // The type of flex track matters only to a tool that lays it, so the chooser appears only with
    // such a tool. It writes the choice straight into `flex_card`, which is why its result is
    // dropped.
    if (tool_spec(ed.tool).lays_flex) {
        ui::text("dev-flex-heading", i18n::tr("insp-flex"));
        (void)flex_type_chooser(ed.session.library(), ed.flex_card, ed.layout_systems(),
                                "dev-flex-type");
        ImGui::PushTextWrapPos(0);
        ui::text("dev-flex-hint", i18n::tr("dev-flex-hint"));
        ImGui::PopTextWrapPos();
        ImGui::Separator();
    }
    gaps_section(ed);
    blocks_ui::blocks_header(ed);
    selection_panel(ed);
    ImGui::Separator();
    if (section_header(i18n::tr("ed-settings"), "layout_settings"))
        layout_settings_section(ed);
    ImGui::Separator();
    ov_checklist_step(ed);
    ImGui::Separator();
    // Counted as the status bar and the problems list count: the list below
    // holds every finding, the open ends too.
    const ProblemCount counted = count_problems(ed.issues);
    if (section_header(i18n::tr("dev-check", {{"errors", std::to_string(counted.errors)},
                                              {"warnings", std::to_string(counted.warnings)}}),
                       "layout_check"))
        check_list(ed);
    ImGui::Separator();
    // The dot shows that `trains_dirty` is set. The header gets its key "trains" apart from this
    // changing text.
    const std::string trains = i18n::tr("dev-trains") + (ed.trains_dirty ? " •" : "");
    const bool trains_open = ImGui::CollapsingHeader(ui::label(trains, "trains").c_str(),
                                                     ImGuiTreeNodeFlags_DefaultOpen);
    ui::probe_item("trains", trains, trains_open ? "open" : "");
    if (trains_open)
        trains_section(ed, ed.layout().settings.effective_scale());
}

void gaps_section(App &ed) {
    const std::vector<NearGap> &gaps = ui::context().canvas->plan_facts.gaps(ed);
    const std::size_t closures = developer::confirmed_closures(ed.layout());
    // Confirmed closures alone keep the section in place, so it does not vanish once the last gap
    // is settled.
    if (gaps.empty() && closures == 0)
        return;
    // The title is the identity: a new count opens or closes it afresh.
    const std::string title = i18n::tr("dev-gaps", {{"n", std::to_string(gaps.size())}});
    // ImGui consults the default-open flag only when it has no state for the title yet, so a
    // header the user closed stays closed while its title is the same.
    const bool open = ImGui::CollapsingHeader(
        title.c_str(), gaps.empty() ? ImGuiTreeNodeFlags_None : ImGuiTreeNodeFlags_DefaultOpen);
    ui::probe_item("gaps_section", title, open ? "open" : "");
    if (open)
        gaps_list(ed, closures, gaps);
    ImGui::Separator();
}

void gaps_list(App &ed, std::size_t closures, const std::vector<NearGap> &gaps) {
    const Layout &l = ed.layout();
    ImGui::PushTextWrapPos(0);
    ui::text("gaps-explain", i18n::tr("dev-gaps-explain"));
    ImGui::PopTextWrapPos();
    if (closures > 0)
        ui::text("gaps-closed", i18n::tr("dev-gaps-closed", {{"n", std::to_string(closures)}}));
    // Holds at most one row's action; it is carried out after the loop because closing a gap
    // changes the plan the rows are drawn from.
    std::optional<std::pair<std::size_t, GapAction>> action;
    // Long lists are cut to a fixed number of rows. Being the smaller of the two counts, `shown`
    // also keeps the subtraction below from wrapping around.
    const std::size_t shown = std::min(gaps.size(), developer::kGapRowsShown);
    for (std::size_t i = 0; i < shown; ++i) {
        // The row's index on the ID stack keeps the buttons with equal captions apart.
        ImGui::PushID(static_cast<int>(i));
        ui::text(fmt::format("gap-{}", i), developer::gap_text(l, gaps[i]));
        if (ui::button(i18n::tr("dev-gap-show"), fmt::format("gap-show-{}", i)))
            action = {i, GapAction::Show};
        ImGui::SameLine();
        if (ui::button(i18n::tr("dev-gap-close"), fmt::format("gap-close-{}", i),
                       i18n::tr("dev-gap-close-tip")))
            action = {i, GapAction::Close};
        ImGui::SameLine();
        if (ui::button(i18n::tr("dev-gap-open"), fmt::format("gap-open-{}", i),
                       i18n::tr("dev-gap-open-tip")))
            action = {i, GapAction::LeaveOpen};
        ImGui::PopID();
    }
    if (gaps.size() > shown)
        ui::text("gaps-more", i18n::tr("dev-gaps-more", {{"n", std::to_string(gaps.size() - shown)}}));
    if (!gaps.empty() && ui::button(i18n::tr("dev-gaps-close-all"), "gaps-close-all")) {
        std::vector<plan_edit::Bridge> pairs;
        // Goes over every gap, also those beyond the rows shown, so "close all" covers the ones
        // counted in the "more" line.
        for (const NearGap &g : gaps)
            pairs.push_back(developer::pair_of(g));
        ed.close_listed_gaps(pairs);
    }
    if (!action)
        return;
    // After "All listed are closed" the row's pair may be joined already;
    // the core's step then refuses it with its message.
    const NearGap &gap = gaps[action->first];
    switch (action->second) {
    case GapAction::Show:
        // Only moves the view to the middle of the gap; the layout stays as it is.
        ed.canvas_state().centre_on = gap.middle;
        break;
    case GapAction::Close:
        ed.close_gap(developer::pair_of(gap), false);
        break;
    case GapAction::LeaveOpen:
        ed.leave_gap_open(developer::pair_of(gap));
        break;
    }
}

// The two levels of optional mean different things: an empty outer one says nothing was picked
// this frame, while an outer one holding an empty inner one says the entry for "no setting" was
// picked.
std::optional<std::optional<Trailing>> trailing_choices(std::optional<Trailing> current) {
    const std::optional<Trailing> offered[] = {std::nullopt, Trailing::switch_over,
                                               Trailing::short_};
    std::optional<std::optional<Trailing>> picked;
    for (std::size_t i = 0; i < std::size(offered); ++i) {
        const auto text = developer::trailing_text(offered[i]);
        // A current value that is not among the three marks no entry as selected.
        if (ImGui::Selectable(ui::label(text, fmt::format("trailing-{}", i)).c_str(),
                              offered[i] == current))
            picked = offered[i];
        ui::probe_item(fmt::format("trailing-{}", i), text);
    }
    return picked;
}

void layout_settings_section(App &ed) {
    ui::text("trailing-label", i18n::tr("dev-trailing"));
    const std::optional<Trailing> current = ed.layout().settings.trailing;
    const std::string shown(developer::trailing_text(current));
    ImGui::SetNextItemWidth(300);
    std::optional<std::optional<Trailing>> picked;
    if (ImGui::BeginCombo("##layout-trailing", shown.c_str())) {
        picked = trailing_choices(current);
        ImGui::EndCombo();
    }
    ui::probe_item("layout-trailing", shown);
    ImGui::PushTextWrapPos(0);
    ui::text("trailing-note", i18n::tr("dev-trailing-note"));
    ImGui::PopTextWrapPos();
    // Picking the entry that is already set makes no edit. Picking the first entry while
    // `switch_over` is set gives a filled outer optional with an empty inner one, which differs
    // from `current` and so clears the setting.
    if (picked && *picked != current) {
        // The command carries the whole settings, so it starts from a copy of the present ones;
        // the other fields would otherwise be reset.
        edit::SetSettings settings{ed.layout().settings};
        settings.trailing = *picked;
        (void)ed.apply(std::move(settings));
    }
}

PickerInput picker(std::string_view name) {
    auto &kept = ui::context().kept_texts;
    // The first use creates an empty text. The reference stays good for the whole function, and
    // writing to it below is what keeps the search for the next frame.
    std::string &text = kept["picker_search" + std::string(name)];
    char buffer[256];
    const std::size_t n = std::min(text.size(), sizeof buffer - 1);
    text.copy(buffer, n);
    buffer[n] = 0;
    ImGui::PushID(std::string(name).c_str());
    ImGui::SetNextItemWidth(-1);
    // A one-line field gives the keyboard up on Enter: that press is `enter`.
    const bool enter = ImGui::InputTextWithHint("##picker", i18n::tr("dev-picker-hint").c_str(), buffer,
                                                sizeof buffer,
                                                ImGuiInputTextFlags_EnterReturnsTrue);
    const bool active = ImGui::IsItemActive();
    // Asks for the keyboard for the field just drawn, hence -1. The frame in which the field is
    // left is passed over, so focus is asked back one frame later.
    if (!active && !ImGui::IsItemDeactivated())
        ImGui::SetKeyboardFocusHere(-1);
    ImGui::PopID();
    // Copied back every frame, because with the Enter flag the field's result tells of Enter and
    // not of a changed text.
    text = buffer;
    ui::probe_item(fmt::format("picker-{}", name), text, active ? "active" : "");
    ImGui::Separator();
    return {developer::picker_terms(text), enter};
}

std::optional<double> drag_number(std::string_view key, double value, double lo, double hi,
                                  std::string_view suffix) {
    ImGuiStorage &temp = ui::context().temp;
    // The ID is made under the current ID stack, so the same key used within two different PushID
    // scopes holds two separate values.
    const ImGuiID slot = ImGui::GetID(key.data(), key.data() + key.size());
    const ImGuiID held = slot + 1; // the gesture's flag beside its value
    const bool was_held = temp.GetBool(held);
    // During a gesture the layout still has the old value, so the number shown comes from the
    // memory; otherwise the field would jump back each frame.
    double shown = was_held ? temp.GetFloat(slot) : value;
    const bool changed = ui::number_field(
        key, shown, lo, hi, 1.0f, [](double n) { return fmt::format("{:.0f}", n); }, suffix);
    // While the field is held the new number is only remembered. From 100 dragged to 250, these
    // frames return nothing; in the frame of release `was_held` is still true and 250 differs from
    // 100, so 250 is returned once.
    if (ImGui::IsItemActive()) {
        temp.SetBool(held, true);
        temp.SetFloat(slot, static_cast<float>(shown));
        return std::nullopt;
    }
    // Cleared in every frame without a hold, so the next gesture starts from the layout's value. A
    // click that changes nothing ends with `shown` equal to `value` and makes no edit.
    temp.SetBool(held, false);
    // Let go after a drag, or a typed value taken on Enter or on leaving.
    if ((was_held || changed) && shown != value)
        return std::clamp(shown, lo, hi);
    return std::nullopt;
}

void contact_action_row(App &ed, const PointSensor &sensor) {
    ui::text("contact-label", i18n::tr("dev-contact-switches"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80);
    // A sensor without an action is shown as address 0 with green ticked.
    const int address = sensor.action ? sensor.action->address : 0;
    bool green = !sensor.action || sensor.action->position == PortColor::green;
    std::optional<double> moved = drag_number("contact-address", address, 0, 2048);
    ImGui::SameLine();
    const bool ticked = ui::checkbox(i18n::tr("dev-green"), "contact-green", green);
    if (!moved && !ticked)
        return;
    // Either widget can have changed, and the command replaces the whole action, so the untouched
    // half is taken from the present state: unticking green at address 12 sends 12 with red.
    // Address 0 sends an empty action, whatever the tick says. The limit of 2048 keeps the cast to
    // 16 bits exact.
    const int now = moved ? static_cast<int>(*moved) : address;
    std::optional<ContactAction> action;
    if (now > 0)
        action = ContactAction{.address = static_cast<std::uint16_t>(now),
                               .position = green ? PortColor::green : PortColor::red};
    (void)ed.apply(edit::SetContactAction{.sensor = sensor.id, .action = action});
}

void section_buttons_row(App &ed) {
    if (ui::button(i18n::tr("dev-section-recompute"), "section-recompute"))
        ed.recompute_sections();
    ImGui::SameLine();
    // Deletes whatever is selected in the editor; no id is passed, so this row belongs only where
    // the section is the selection.
    if (ui::button(i18n::tr("dev-section-delete"), "section-delete"))
        ed.delete_selected();
}

void sensor_address_row(App &ed, std::string_view id, std::optional<std::uint16_t> address) {
    ui::text("address-label", i18n::tr("dev-address"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80);
    const auto moved = drag_number("sensor-address", address.value_or(0), 0, 4096);
    if (!moved)
        return;
    const int value = static_cast<int>(*moved);
    // The id alone decides the way: if a section has it, the address goes out as an edit command,
    // with 0 turned into "none". Otherwise it is taken as a detector's id and the plain number, 0
    // included, is passed on.
    if (section_by_id(ed.layout(), id)) {
        std::optional<std::uint16_t> to;
        if (value > 0)
            to = static_cast<std::uint16_t>(value);
        (void)ed.apply(edit::SetSectionAddress{.section = std::string(id), .address = to});
    } else {
        ed.set_detector_address(id, value);
    }
}

void check_list(App &ed) {
    // A copy: a click changes the selection, and the list may be rebuilt.
    const std::vector<Issue> issues = ed.issues;
    for (std::size_t i = 0; i < issues.size(); ++i) {
        const std::string text = developer::issue_text(issues[i]);
        ImGui::PushStyleColor(ImGuiCol_Text, severity_colour(issues[i].severity));
        // The key contains the row's index, so that two findings with the same text remain
        // separate rows.
        const bool clicked =
            ImGui::Selectable(ui::label(text, fmt::format("issue-{}", i)).c_str(), false);
        ImGui::PopStyleColor();
        ui::probe_item(fmt::format("issue-{}", i), text);
        if (clicked)
            ed.canvas_state().selection = developer::issue_selection(ed.layout(), issues[i].object);
    }
}

} // namespace cv::gui::panels
