/*
 * Draws ImGui widgets under keys the caller chooses and logs what each showed to the context's
 * probe, if one is set. A typical widget builds its id with `label`, submits the ImGui item, then
 * calls `with_tip` and `probe_item`. Those two read ImGui's last item, so no other item may be
 * submitted in between. State that has to outlive a frame is kept elsewhere: `number_field` keeps
 * its phase in ImGui's window storage, `committed_text_field` its draft in the context's
 * `temp_values`. Long texts go through `fitted` before ImGui lays them out.
 */
#include "ui/widgets/widgets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "cv/base/text.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/json/value.hpp"
#include "ui/widgets/style.hpp"
#include "ui/core/context.hpp"

namespace cv::gui::ui {

namespace {

// Where a widget's rectangle leaves the visible part of its window when no
// window around it scrolls that way: what the user cannot reach.
std::string overflow_of(const ImGuiWindow &w, ImVec2 a, ImVec2 b) {
    bool scroll_x = false, scroll_y = false;
    // Climbs from the widget's window through its parents, since a scroll bar on an outer window
    // can also bring the widget into view. The climb ends at the first window that is not a child
    // window: such a window does not move with its parent's scrolling.
    for (const ImGuiWindow *at = &w; at; at = at->ParentWindow) {
        // Content wider than a window without its horizontal scroll bar is
        // cut off; taller content scrolls with the wheel unless the window
        // forbids it.
        scroll_x = scroll_x || at->ScrollbarX;
        scroll_y = scroll_y || at->ScrollbarY ||
                   (at->ScrollMax.y > 0 && !(at->Flags & ImGuiWindowFlags_NoScrollWithMouse));
        if (!(at->Flags & ImGuiWindowFlags_ChildWindow))
            break;
    }
    // Two pixels of slack: a frame's border may lie on the window's edge.
    constexpr float kSlack = 2;
    // Only the first side that matches is returned, horizontal ones first. With an inner right
    // edge at 300, a widget ending at 302 is still within the slack and one ending at 303 gives
    // "right".
    const ImRect inner = w.InnerRect;
    if (!scroll_x && b.x > inner.Max.x + kSlack)
        return "right";
    if (!scroll_x && a.x < inner.Min.x - kSlack)
        return "left";
    if (!scroll_y && b.y > inner.Max.y + kSlack)
        return "below";
    return {};
}

// Concerns the item submitted last, so it has to follow the widget directly. The length is passed
// along because a string_view need not end in a null character.
void with_tip(std::string_view tip) {
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
}

// Appends to the caller's state with commas: "selected" on a hovered item becomes
// "selected,hovered", while an empty state gives just "hovered".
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

// Text that does not parse, or parses to an infinity or NaN, gives nothing, so the caller keeps
// its old value. A readable number outside the range is pulled to the nearer bound: "900" in [5,
// 500] gives 500.
std::optional<double> read_number(const char *text, double lo, double hi) {
    const std::optional<double> v = i18n::parse_number(text);
    if (!v || !std::isfinite(*v))
        return std::nullopt;
    return std::clamp(*v, lo, hi);
}

// The text field's phases, kept in the window's storage under the field.
enum Typing : int { Dragging = 0, Focusing = 1, Typing = 2 };

// A common scale: `n` is the N of 1:N, `name` what `scale_text` puts in parentheses after it.
struct Preset {
    double n;
    const char *name;
};
// The order here is the order of the list in `labelled_number`, and an entry's index is part of
// its key there, so moving an entry changes the keys of its neighbours.
constexpr std::array<Preset, 11> kScalePresets{{{220, "Z"},
                                                {160, "N"},
                                                {120, "TT"},
                                                {76, "00"},
                                                {87, "H0"},
                                                {64, "S"},
                                                {45, "0"},
                                                {48, "0 US"},
                                                {32, "I"},
                                                {29, "1:29"},
                                                {22.5, "II, IIm/G"}}};

} // namespace

// "50%" becomes "50%%", which printf-style formatting prints as "50%" again.
std::string literal_format(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%')
            out += '%';
    }
    return out;
}

// Pushes four colours or none. `on_` remembers which, so that the destructor leaves ImGui's colour
// stack as it was found.
SelectedLook::SelectedLook(bool selected) : on_(selected) {
    if (!on_)
        return;
    // Headers and rows fill in the neutral widget colour; a selected entry
    // takes the accent, kept when hovered or pressed, with its text in
    // white over it.
    const ImVec4 accent = style::theme(context().dark).accent;
    ImGui::PushStyleColor(ImGuiCol_Header, accent);
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, accent);
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, accent);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
}

SelectedLook::~SelectedLook() {
    // The count must equal the number of pushes in the constructor.
    if (on_)
        ImGui::PopStyleColor(4);
}

// The result points either into the caller's text or into `keep`, so both have to live as long as
// the view is used.
std::string_view fitted(std::string_view t, std::size_t max_chars, std::string &keep) {
    if (t.size() <= max_chars)
        return t;
    keep = shown_text(t, max_chars);
    return keep;
}

// ImGui derives the id from "###" onwards, so the visible text may change, with the language for
// instance, and the widget keeps its identity. `label("Save", "k")` gives "Save###k"; an empty
// text gives "###k", a widget without a visible label.
std::string label(std::string_view text, std::string_view key) {
    std::string keep;
    std::string s(fitted(text, kShownChars, keep));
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
    // The rectangle is that of the last submitted item; the entry stores it as position and size.
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    ProbeEntry e{std::string(key), a.x, a.y, b.x - a.x, b.y - a.y,
                 item_state(std::move(state)), std::string(value), std::string(tip)};
    if (const ImGuiWindow *w = ImGui::GetCurrentWindowRead()) {
        // The entry names the root window, so a widget inside a scrolling child is listed under
        // the window that holds the child.
        e.window = w->RootWindow ? w->RootWindow->Name : w->Name;
        e.overflow = overflow_of(*w, a, b);
    }
    p->log(std::move(e));
}

bool button(std::string_view text, std::string_view key, std::string_view tip) {
    const bool clicked = ImGui::Button(label(text, key).c_str());
    with_tip(tip);
    probe_item(key, text, {}, tip);
    return clicked;
}

bool enabled_button(bool enabled, std::string_view text, std::string_view key, std::string_view tip) {
    ImGui::BeginDisabled(!enabled);
    const bool clicked = ImGui::Button(label(text, key).c_str());
    ImGui::EndDisabled();
    with_tip(tip);
    probe_item(key, text, enabled ? "" : "disabled", tip);
    return clicked && enabled;
}

// `look` lives until the return, so the accent colours cover the drawing of the entry and are
// popped afterwards.
bool selectable(std::string_view text, std::string_view key, bool selected, std::string_view tip,
                ImVec2 size) {
    SelectedLook look(selected);
    const bool clicked = ImGui::Selectable(label(text, key).c_str(), selected, 0, size);
    with_tip(tip);
    probe_item(key, text, selected ? "selected" : "", tip);
    return clicked;
}

bool checkbox(std::string_view text, std::string_view key, bool &value, std::string_view tip) {
    const bool changed = ImGui::Checkbox(label(text, key).c_str(), &value);
    with_tip(tip);
    // ImGui has already flipped `value` on a click, so the probe gets the new state in the same
    // frame.
    probe_item(key, text, value ? "checked" : "", tip);
    return changed;
}

void text(std::string_view key, std::string_view whole, std::optional<ImVec4> colour) {
    std::string keep;
    const std::string_view t = fitted(whole, kShownChars, keep);
    if (colour)
        ImGui::PushStyleColor(ImGuiCol_Text, *colour);
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    if (colour)
        ImGui::PopStyleColor();
    // The probe is told the cut text, the same that was drawn.
    probe_item(key, t);
}

void text_wrapped(std::string_view key, std::string_view whole) {
    std::string keep;
    const std::string_view t = fitted(whole, kShownWrappedChars, keep);
    // A wrap position of 0 means the right edge of the window's content.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(t.data(), t.data() + t.size());
    ImGui::PopTextWrapPos();
    probe_item(key, t);
}

// Compares where the next widget would end with the content's right edge. If the last item ends at
// 200 and the spacing is 8, a width of 90 needs the edge at 298 or beyond.
void beside_if_fits(float width) {
    if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width <=
        ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x)
        ImGui::SameLine();
}

void field_error(std::string_view key, std::string_view t) {
    ImGui::PushStyleColor(ImGuiCol_Text, style::theme(context().dark).error);
    text_wrapped(key, t);
    ImGui::PopStyleColor();
}

void note(std::string_view key, std::string_view t) {
    ImGui::PushStyleColor(ImGuiCol_Text, style::theme(context().dark).weak_text);
    text_wrapped(key, t);
    ImGui::PopStyleColor();
}

// Writes into `text` with each edit; `committed_text_field` is the variant that holds the edit
// back until the focus leaves.
bool text_field(std::string_view key, std::string &text, float width, std::string_view hint) {
    ImGui::SetNextItemWidth(width);
    const bool changed =
        ImGui::InputTextWithHint(label({}, key).c_str(), std::string(hint).c_str(), &text);
    probe_item(key, text);
    return changed;
}

std::optional<std::size_t> combo(std::string_view label_text, std::string_view key,
                                 std::span<const Choice> choices, std::size_t current) {
    std::optional<std::size_t> chosen;
    // An index past the end, or an empty list, shows an empty preview and marks no entry as
    // selected.
    const std::string preview = current < choices.size() ? choices[current].text : std::string();
    const bool open = ImGui::BeginCombo(label(label_text, key).c_str(), preview.c_str());
    probe_item(key, preview, open ? "open" : "");
    if (!open)
        return chosen;
    // Clicking the entry that is already current reports its index too, so a result does not by
    // itself mean a change.
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (selectable(choices[i].text, choices[i].key, i == current))
            chosen = i;
    ImGui::EndCombo();
    return chosen;
}

// Runs through three phases. Dragging draws a drag field; a click without a drag moves to
// Focusing, where the next frame draws a text field under the same id and asks for the keyboard.
// Once that field is active the phase is Typing, and Enter or loss of focus leads back to
// Dragging.
bool number_field(std::string_view key, double &value, double lo, double hi, float speed,
                  const std::function<std::string(double)> &number, std::string_view suffix,
                  std::string_view tip) {
    const double before = value;
    const std::string id = label({}, key);
    ImGuiStorage *storage = ImGui::GetStateStorage();
    // The phase has an id of its own beside the field's. A field with nothing stored yet starts in
    // Dragging.
    const ImGuiID phase_id = ImGui::GetID((std::string(key) + "-typing").c_str());
    const int phase = storage->GetInt(phase_id, Dragging);
    if (phase == Dragging) {
        // The finished text serves as the drag field's format. It holds no conversion, so ImGui
        // prints it as it stands.
        const std::string shown = number(value) + std::string(suffix);
        // NoInput keeps ImGui from opening its own text entry, which the phases here replace.
        // NoRoundToFormat keeps it from rounding the value through a format that contains no
        // number.
        ImGui::DragScalar(id.c_str(), ImGuiDataType_Double, &value, speed, &lo, &hi,
                          literal_format(shown).c_str(),
                          ImGuiSliderFlags_NoInput | ImGuiSliderFlags_AlwaysClamp |
                              ImGuiSliderFlags_NoRoundToFormat);
        with_tip(tip);
        probe_item(key, shown, {}, tip);
        const ImGuiIO &io = ImGui::GetIO();
        const bool ctrl_click = ImGui::IsItemActivated() && io.KeyCtrl;
        // Both sides are squared distances: with a threshold of 6, a press that moved 3 pixels
        // compares 9 with 36 and counts as a click.
        const bool still_click =
            ImGui::IsItemDeactivated() &&
            io.MouseDragMaxDistanceSqr[0] < io.MouseDragThreshold * io.MouseDragThreshold;
        if (ctrl_click || still_click)
            storage->SetInt(phase_id, Focusing);
        return std::abs(value - before) > 0;
    }
    // Applies to the next submitted widget, hence its place before the InputText. It repeats each
    // frame until the field reports itself active.
    if (phase == Focusing)
        ImGui::SetKeyboardFocusHere();
    // The suffix is left out, so the text to edit is the number alone. The buffer is refilled from
    // `value` each frame; while the field is active ImGui edits a copy of its own.
    const std::string start = number(value);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", start.c_str());
    const bool entered =
        ImGui::InputText(id.c_str(), buf, sizeof buf,
                         ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    with_tip(tip);
    // "typing" once the field takes the keys: the frame that asks for the
    // focus is not yet one, and keys typed in it are lost.
    probe_item(key, buf, ImGui::IsItemActive() ? "typing" : "", tip);
    if (entered) {
        // Text that cannot be read leaves `value` alone, and the field still returns to dragging.
        if (const auto v = read_number(buf, lo, hi))
            value = *v;
        storage->SetInt(phase_id, Dragging);
    } else if (ImGui::IsItemActive()) {
        storage->SetInt(phase_id, Typing);
    } else if (phase == Typing) {
        // Left without Enter or Escape: the edit buffer outlives the
        // field's focus until another text field takes it.
        const ImGuiInputTextState &state = GImGui->InputTextState;
        // Text equal to `start` is not read back, which saves digits the display hides: 87.04
        // shown as "87.0" stays 87.04 when the field is left untouched.
        const bool escaped = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        if (!escaped && state.ID == ImGui::GetItemID() && state.TextA.Size > 0 &&
            start != state.TextA.Data)
            if (const auto v = read_number(state.TextA.Data, lo, hi))
                value = *v;
        storage->SetInt(phase_id, Dragging);
    }
    return value != before;
}

std::string format_ratio(double n) {
    // The tolerance lets a number that is whole but for rounding error count as whole: 87 gets no
    // decimals, 22.5 gets one.
    const bool whole = std::abs(n - std::trunc(n)) < 1e-9;
    return i18n::fmt_decimal(n, whole ? 0 : 1);
}

std::string scale_text(double n) {
    std::string text = "1:" + format_ratio(n);
    const auto match = std::find_if(kScalePresets.begin(), kScalePresets.end(),
                                    [&](const Preset &p) { return std::abs(p.n - n) < 1e-6; });
    if (match == kScalePresets.end())
        return text;
    const std::string_view name = match->name;
    // A name that is itself a ratio is not repeated: 29 reads "1:29", not "1:29 (1:29)".
    if (name.size() > 1 && name.starts_with("1:"))
        return text;
    return text + " (" + std::string(name) + ")";
}

bool labelled_number(std::string_view row_label, double &value) {
    // Both the list and the number field write to `value`; comparing with this copy at the end
    // covers either. Choosing the preset already in force therefore returns false.
    const double before = value;
    const std::string key(row_label);
    const std::string closed = scale_text(value);
    ImGui::SetNextItemWidth(150);
    const bool open = ImGui::BeginCombo(label({}, key).c_str(), closed.c_str());
    probe_item(key, closed, open ? "open" : "");
    if (open) {
        for (std::size_t i = 0; i < kScalePresets.size(); ++i) {
            const double n = kScalePresets[i].n;
            if (selectable(scale_text(n), fmt::format("{}-{}", key, i), value == n))
                value = n;
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::TextUnformatted("1:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(80);
    number_field(key + "-n", value, 5, 500, 0.5f, format_ratio);
    return std::abs(value - before) > 1e-9;
}

ImVec4 rgb(int r, int g, int b, int a) {
    return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f);
}

// Divides the alpha back out: r/255 over a/255 is r/a, so r = 64 with a = 128 gives 0.5. A channel
// larger than alpha is capped at 1, and zero alpha returns early because there is nothing to
// divide by.
ImVec4 premultiplied(int r, int g, int b, int a) {
    if (a <= 0)
        return ImVec4(0, 0, 0, 0);
    const float k = 1.0f / static_cast<float>(a);
    return ImVec4(std::min(1.0f, r * k), std::min(1.0f, g * k), std::min(1.0f, b * k), a / 255.0f);
}

std::optional<std::string> committed_text_field(std::string_view key, const std::string &current,
                                                std::string_view hint, float width) {
    auto &kept = context().temp_values;
    const std::string k(key);
    const ImGuiID id = ImGui::GetID(k.c_str());
    // While an edit is under way the stored draft wins over `current`; without one the field shows
    // `current`.
    std::string text =
        kept.contains(id) && kept[id].is_string() ? std::string(kept[id].as_string()) : current;
    ImGui::SetNextItemWidth(width);
    const bool edited =
        ImGui::InputTextWithHint(label({}, key).c_str(), std::string(hint).c_str(), &text);
    probe_item(key, text);
    if (ImGui::IsItemDeactivated()) {
        // The draft goes before the comparison, so the next frame starts from `current` again
        // whether or not the text was changed.
        kept.erase(id);
        if (text != current)
            return text;
        return std::nullopt;
    }
    // An idle field keeps no draft, so a change of `current` from elsewhere shows at once.
    if (ImGui::IsItemActive() || edited)
        kept[id] = json::Value(text);
    else
        kept.erase(id);
    return std::nullopt;
}

} // namespace cv::gui::ui
