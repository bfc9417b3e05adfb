/*
 * Wraps ImGui widgets under keys that do not depend on their visible text, and reports them to the
 * probe when the context has one. A wrapper submits its item first, then the tooltip if it takes
 * one, then calls probe_item, which reads the rectangle and the pointer state of ImGui's last
 * item. Another item submitted in between would be measured instead. The colour helpers at the end
 * turn components of 0 to 255 into ImGui's floats.
 */
#include "ui/widgets.hpp"

#include <algorithm>

#include <imgui_internal.h>

#include "ui/context.hpp"

namespace cv::gui::ui {

namespace {

void with_tip(std::string_view tip) {
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
}

// Appends the last item's pointer state to what the caller already knows of it: "selected" under a
// held mouse button becomes "selected,hovered,active". An empty start gets no leading comma.
std::string item_state(std::string state) {
    auto add = [&](const char *s) {
        if (!state.empty())
            state += ',';
        state += s;
    };
    if (ImGui::IsItemHovered())
        add("hovered");
    if (ImGui::IsItemActive())
        add("active");
    return state;
}

} // namespace

SelectedLook::SelectedLook(bool selected) : on_(selected) {
    if (!on_)
        return;
    // A selected entry keeps its accent fill when hovered or pressed, with
    // its text in white over it.
    const ImVec4 accent = ImGui::GetStyleColorVec4(ImGuiCol_Header);
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, accent);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, accent);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
}

SelectedLook::~SelectedLook() {
    // The count must match the pushes in the constructor, or ImGui's colour stack runs out of
    // step.
    if (on_)
        ImGui::PopStyleColor(3);
}

// ImGui hashes only from "###" on, so the text before it can change, as with the language, without
// the widget losing its identity. Two widgets with one key in the same ID scope would collide.
std::string label(std::string_view text, std::string_view key) {
    std::string s(text);
    s += "###";
    s += key;
    return s;
}

void probe_item(std::string_view key, std::string_view value, std::string state,
                std::string_view tip) {
    Probe *p = context().probe;
    if (!p)
        return;
    // A window's first frame lays it out unseen (to fit its size); its
    // widgets count from the frame that shows them.
    if (const ImGuiWindow *w = ImGui::GetCurrentWindowRead();
        w && w->HiddenFramesCannotSkipItems > 0)
        return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    p->log(ProbeEntry{std::string(key), a.x, a.y, b.x - a.x, b.y - a.y,
                      item_state(std::move(state)), std::string(value), std::string(tip)});
}

bool button(std::string_view text, std::string_view key, std::string_view tip) {
    const bool clicked = ImGui::Button(label(text, key).c_str());
    with_tip(tip);
    probe_item(key, text, {}, tip);
    return clicked;
}

bool selectable(std::string_view text, std::string_view key, bool selected, std::string_view tip,
                ImVec2 size) {
    // Must be in place before the Selectable is drawn; it lasts until the return, after the probe
    // has read the item.
    SelectedLook look(selected);
    const bool clicked = ImGui::Selectable(label(text, key).c_str(), selected, 0, size);
    with_tip(tip);
    probe_item(key, text, selected ? "selected" : "", tip);
    return clicked;
}

bool checkbox(std::string_view text, std::string_view key, bool &value, std::string_view tip) {
    const bool changed = ImGui::Checkbox(label(text, key).c_str(), &value);
    with_tip(tip);
    // ImGui has already flipped the value on a click, so the probe logs the state after it.
    probe_item(key, text, value ? "checked" : "", tip);
    return changed;
}

void text(std::string_view key, std::string_view t, std::optional<ImVec4> colour) {
    if (colour)
        ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    if (colour)
        ImGui::PopStyleColor();
    probe_item(key, t);
}

void text_wrapped(std::string_view key, std::string_view t) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    ImGui::PopTextWrapPos();
    probe_item(key, t);
}

std::optional<std::size_t> combo(std::string_view label_text, std::string_view key,
                                 std::span<const Choice> choices, std::size_t current) {
    std::optional<std::size_t> chosen;
    // An index past the end, as with an empty list, gives an empty preview and leaves no entry
    // selected.
    const std::string preview = current < choices.size() ? choices[current].text : std::string();
    const bool open = ImGui::BeginCombo(label(label_text, key).c_str(), preview.c_str());
    // Logged before the entries are submitted, while the last item is still the combo box itself.
    probe_item(key, preview, open ? "open" : "");
    if (!open)
        return chosen;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (selectable(choices[i].text, choices[i].key, i == current))
            chosen = i;
    ImGui::EndCombo();
    return chosen;
}

ImVec4 rgb(int r, int g, int b, int a) {
    return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

// Divides the colour by its alpha, since ImGui blends straight alpha. For example (37, 45, 62,
// 128) gives about (0.29, 0.35, 0.48, 0.50). A component above its alpha is capped at 1, and an
// alpha of 0 or less returns early instead of dividing by zero.
ImVec4 premultiplied(int r, int g, int b, int a) {
    if (a <= 0)
        return ImVec4(0, 0, 0, 0);
    const float k = 1.0f / static_cast<float>(a);
    return ImVec4(std::min(1.0f, r * k), std::min(1.0f, g * k), std::min(1.0f, b * k), a / 255.0f);
}

} // namespace cv::gui::ui
