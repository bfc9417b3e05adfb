// The start screen: the start page with its cards and recent plans, or
// the new-layout wizard's head, steps and buttons.

#include "ui/windows/start_ui.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/core/status.hpp"
#include "app/core/texts.hpp"
#include "app/windows/start.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/scales.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// These code points lie in Unicode's private use area, so they give a picture only in the icon
// font that start_card sets.
constexpr char32_t kIconNew = 0xE236, kIconGuided = 0xE6B6, kIconOpen = 0xE256, kIconDemo = 0xE496;

// Rounds to the nearest multiple of 1/32, a step that a float holds exactly at these sizes: 86.4 ×
// 32 = 2764.8 becomes 2765, which gives 86.40625.
float to_32nd(float v) {
    return std::round(v * 32) / 32;
}

ImVec4 accent(bool dark) {
    const Rgb c = status_colours(dark).accent;
    return ui::rgb(c.r, c.g, c.b);
}

// ImGui adds its item spacing after the dummy, so the gap seen is larger than h.
void space(float h) {
    ImGui::Dummy(ImVec2(0, h));
}

// A line of text centred in the column.
void centred(std::string_view key, std::string_view text, std::optional<ImVec4> colour,
             float size = style::kBody) {
    // The font is set before the text is measured and stays until the function ends, so the width
    // belongs to the size drawn.
    style::FontScope font(style::Family::Proportional, size);
    const float w = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
    // A text 200 wide in a column of 800 moves right by 300. One wider than the column gets 0 and
    // starts at the left edge rather than outside it.
    ImGui::SetCursorPosX(std::max((ImGui::GetContentRegionAvail().x - w) / 2, 0.0f) +
                         ImGui::GetCursorPosX());
    ui::text(key, text, colour);
}

// The board to scale in an area at most 600 × 220 points, its size in
// metres written across it.
void board_preview(const NewLayoutWizard &w) {
    const bool dark = ui::context().dark;
    const ImVec2 area(std::min(ImGui::GetContentRegionAvail().x, 600.0f), 220);
    const ImVec2 corner = ImGui::GetCursorScreenPos();
    // The dummy reserves the area in the layout. Everything after it is painted at absolute screen
    // positions and moves no cursor.
    ImGui::Dummy(area);
    // Points per millimetre on each axis, of which the smaller fits both. A board of 2400 × 1200
    // mm in 600 × 220 gives 0.25 and 0.183; 95 % of the latter is 0.174, so the board is drawn
    // about 418 × 209.
    double sx = area.x / w.width_mm, sy = area.y / w.depth_mm;
    // A width of zero makes the quotient infinite; the other axis then sets the scale alone. The
    // same holds for the depth below.
    if (!std::isfinite(sx))
        sx = sy;
    if (!std::isfinite(sy))
        sy = sx;
    const float s = static_cast<float>(0.95 * std::min(sx, sy));
    const ImVec2 size(static_cast<float>(w.width_mm) * s, static_cast<float>(w.depth_mm) * s);
    const ImVec2 centre(corner.x + area.x / 2, corner.y + area.y / 2);
    const ImVec2 a(centre.x - size.x / 2, centre.y - size.y / 2);
    const ImVec2 b(centre.x + size.x / 2, centre.y + size.y / 2);
    ImDrawList &dl = *ImGui::GetWindowDrawList();
    dl.AddRectFilled(a, b,
                     ImGui::GetColorU32(dark ? ui::rgb(64, 58, 48) : ui::rgb(232, 222, 202)), 4);
    dl.AddRect(a, b, ImGui::GetColorU32(dark ? ui::rgb(110, 98, 78) : ui::rgb(190, 172, 140)), 4, 0,
               1.5f);
    const std::string caption = fmt::format("{} × {} m", i18n::fmt_decimal(w.width_mm / 1000.0, 2),
                                            i18n::fmt_decimal(w.depth_mm / 1000.0, 2));
    // The caption is measured and drawn at a fixed size of 14, whatever font size is set at the
    // time.
    ImFont *font = ImGui::GetFont();
    const ImVec2 text = font->CalcTextSizeA(14, FLT_MAX, 0, caption.c_str());
    const ImVec2 at(centre.x - text.x / 2, centre.y - text.y / 2);
    dl.AddText(font, 14, at,
               ImGui::GetColorU32(dark ? ui::rgb(150, 155, 165) : ui::rgb(110, 115, 125)),
               caption.c_str());
    // Text put straight into the draw list is no ImGui item, so its position and size are handed
    // to the probe by hand. Without a probe there is nothing to log.
    ui::Probe *probe = ui::context().probe;
    if (probe)
        probe->log(
            ui::ProbeEntry{"wiz-board-caption", at.x, at.y, text.x, text.y, {}, caption, {}});
    ui::probe_item("wiz-board-preview", fmt::format("{:.0f} × {:.0f}", size.x, size.y));
}

void board_step(NewLayoutWizard &w) {
    ui::text_wrapped("wiz-board-text", i18n::tr("wiz-board-text"));
    // Side by side while they fit the window's width, the next line when not:
    // on a laptop's screen the last would lie past the window's edge.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    bool first = true;
    for (const BoardPreset &p : board_presets()) {
        const std::string label = preset_label(p);
        const float width = ImGui::CalcTextSize(label.c_str()).x;
        // The last item is the preceding preset, and its right edge plus the spacing plus this
        // label's width must stay within the window. The first preset skips the test, as the last
        // item is then the explaining text and it must start its own line.
        if (!first && ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width <= right)
            ImGui::SameLine();
        first = false;
        // A preset only fills in the two sizes. The fields below read them in the same frame, and
        // whether a preset is marked is worked out from the sizes, not stored.
        if (ui::selectable(label, p.key, preset_selected(p, w), {}, ImVec2(width, 0))) {
            w.width_mm = p.width_mm;
            w.depth_mm = p.depth_mm;
        }
    }
    // A click types, a drag changes by 10 mm a point: the number fields of
    // every other window.
    const auto mm = [](double v) { return i18n::fmt_decimal(v, 0); };
    ui::text("wiz-width-label", i18n::tr("wiz-width"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120);
    (void)ui::number_field("wiz-width", w.width_mm, 300, 20000, 10.0f, mm, " mm");
    // std::clamp hands NaN back unchanged, so a value that isn't finite is replaced first, by the
    // lower limit. The preview below divides by both sizes and relies on them being finite and
    // above zero.
    w.width_mm = std::clamp(std::isfinite(w.width_mm) ? w.width_mm : 300.0, 300.0, 20000.0);
    ImGui::SameLine();
    ui::text("wiz-depth-label", i18n::tr("wiz-depth"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(120);
    (void)ui::number_field("wiz-depth", w.depth_mm, 200, 20000, 10.0f, mm, " mm");
    w.depth_mm = std::clamp(std::isfinite(w.depth_mm) ? w.depth_mm : 200.0, 200.0, 20000.0);
    board_preview(w);
}

void track_step(NewLayoutWizard &w) {
    {
        style::FontScope font(style::Family::Semibold, style::kBody);
        ui::text("props-scale", i18n::tr("props-scale"));
    }
    ImGui::SameLine();
    ui::labelled_number("wiz-scale", w.scale);
    ui::text_wrapped("props-scale-text", i18n::tr("props-scale-text"));
    space(8);
    ui::text_wrapped("wiz-track-text", i18n::tr("wiz-track-text"));
    // What the window has left above the button row, so that the buttons stay
    // on a laptop's screen; the list scrolls.
    const float h = std::max(ImGui::GetContentRegionAvail().y - 70, 120.0f);
    // EndChild must follow BeginChild even when it returns false because nothing of the child is
    // visible, unlike the Begin and End pairs of combos.
    if (!ImGui::BeginChild("wiz-systems", ImVec2(0, h))) {
        ImGui::EndChild();
        return;
    }
    // Pointers are collected so that the sorting leaves the library's own order alone. They are
    // used within this frame only.
    std::vector<const tracklib::SystemFile *> systems;
    for (const tracklib::SystemFile &s : tracklib::Library::global().systems())
        systems.push_back(&s);
    // Sorting brings systems of one scale next to each other, which the grouping below depends on.
    // Being stable, it keeps the library's order among those with equal keys.
    std::stable_sort(systems.begin(), systems.end(), [](auto *a, auto *b) {
        return tracklib::scale_sort_key(*a) < tracklib::scale_sort_key(*b);
    });
    // One system's line: its name to click, then a dimmed text. With `facts`, used for the
    // discontinued ones, the scale joins that text and the tooltip shows the discontinuation note,
    // since their common heading doesn't name a scale.
    auto row = [&](const tracklib::SystemFile &s, bool facts) {
        {
            style::FontScope font(style::Family::Semibold, style::kBody);
            const std::string shown = tracklib::display_system_name(s.system);
            if (ui::selectable(shown, "wiz-system-" + s.system, s.system == w.system, {},
                               ImVec2(ImGui::CalcTextSize(shown.c_str()).x, 0)))
                choose_system(w, s.system);
        }
        // This has to stand before the dimmed text, because IsItemHovered asks about the last
        // item, which is still the name.
        if (facts && s.discontinued && ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", s.discontinued->c_str());
        const auto hint = system_hint(s.system);
        // Scale and hint are joined by a dot when both exist; one alone stands without it, and
        // with neither no text is drawn.
        std::string text = facts ? scale_label_text(s) : std::string();
        if (hint)
            text = text.empty() ? i18n::tr(*hint) : text + "  \u00b7  " + i18n::tr(*hint);
        if (!text.empty()) {
            ImGui::SameLine();
            ImGui::TextDisabled("%s", text.c_str());
        }
    };
    // The systems still made, by scale; the others under one heading.
    for (std::size_t i = 0; i < systems.size();) {
        // A group must begin with a system still made, as its first entry supplies the heading.
        if (systems[i]->discontinued) {
            ++i;
            continue;
        }
        const std::string label = tracklib::scale_label(*systems[i]);
        // The group is the range from i up to j. Discontinued systems are stepped over, so they
        // don't split it: with scales X, X (discontinued), X, Y the range is 0 to 3, entries 0 and
        // 2 are drawn, and the next group starts at 3.
        std::size_t j = i;
        bool has_chosen = false;
        while (j < systems.size() && (systems[j]->discontinued ||
                                      tracklib::scale_label(*systems[j]) == label)) {
            has_chosen = has_chosen || (!systems[j]->discontinued && systems[j]->system == w.system);
            ++j;
        }
        // Applies only when the list appears: the group with the chosen system starts open, and
        // afterwards the user's own opening and closing stands.
        ImGui::SetNextItemOpen(has_chosen, ImGuiCond_Appearing);
        const std::string shown = scale_label_text(*systems[i]);
        const bool open = ImGui::CollapsingHeader(ui::label(shown, "wiz-gauge" + label).c_str());
        ui::probe_item("wiz-gauge" + label, shown, open ? "open" : "");
        if (open)
            for (std::size_t k = i; k < j; ++k)
                if (!systems[k]->discontinued)
                    row(*systems[k], false);
        // Moves on by at least one, since entry i meets the inner loop's condition itself.
        i = j;
    }
    const bool any_legacy = std::any_of(systems.begin(), systems.end(),
                                        [](auto *s) { return s->discontinued.has_value(); });
    if (any_legacy) {
        const bool chosen = std::any_of(systems.begin(), systems.end(), [&](auto *s) {
            return s->discontinued && s->system == w.system;
        });
        // The heading of the discontinued systems starts closed unless the chosen one is among
        // them, so that the selection isn't hidden on arrival.
        ImGui::SetNextItemOpen(chosen, ImGuiCond_Appearing);
        if (ImGui::CollapsingHeader(ui::label(i18n::tr("lib-legacy"), "wiz-legacy").c_str())) {
            ui::text_wrapped("lib-legacy-text", i18n::tr("lib-legacy-text"));
            for (auto *s : systems)
                if (s->discontinued)
                    row(*s, true);
        }
    }
    ImGui::EndChild();
}

void start_step(NewLayoutWizard &w) {
    ui::text_wrapped("wiz-start-text", i18n::tr("wiz-start-text"));
    const std::pair<WizardStart, std::string_view> choices[] = {
        {WizardStart::Empty, "wiz-empty"},
        {WizardStart::Oval, "wiz-oval"},
        {WizardStart::OvalLoop, "wiz-oval-loop"},
        {WizardStart::OvalSidings, "wiz-oval-sidings"},
    };
    for (const auto &[value, key] : choices) {
        const std::string title = i18n::tr(key);
        if (ImGui::RadioButton(ui::label(title, key).c_str(), w.start == value))
            w.start = value;
        // Reported after the assignment, so a choice clicked in this frame already counts as
        // selected.
        ui::probe_item(key, title, w.start == value ? "selected" : "");
        ImGui::SameLine();
        // The explanation's key is derived from the choice's key: "wiz-oval" leads to
        // "wiz-oval-text". A new choice needs both texts.
        ImGui::TextDisabled("%s", i18n::tr(std::string(key) + "-text").c_str());
    }
}

void wizard_head(NewLayoutWizard &w) {
    space(30);
    centred("wiz-title", i18n::tr("wiz-title"), std::nullopt, 24);
    space(8);
    // Centres the row of steps by an assumed width of 360, not a measured one: a column of 1000
    // gives an indent of 320. The SameLine in the loop then puts the first step after this dummy.
    ImGui::Dummy(ImVec2(to_32nd(std::max((ImGui::GetContentRegionAvail().x - 360) / 2, 0.0f)), 0));
    const std::string_view keys[] = {"wiz-board", "wiz-track", "wiz-start-with"};
    // Steps count from 0 in the wizard and from 1 in the shown text and the keys. Any step may be
    // picked at any time, without the earlier ones being completed.
    for (unsigned n = 0; n < 3; ++n) {
        ImGui::SameLine();
        const std::string text = std::to_string(n + 1) + ". " + i18n::tr(keys[n]);
        if (ui::selectable(text, std::string("wiz-step-") + std::to_string(n + 1), w.step == n, {},
                           ImVec2(ImGui::CalcTextSize(text.c_str()).x, 0)))
            w.step = n;
    }
    space(16);
}

} // namespace

// Draws the current step, then the buttons. The two flags are only ever set to true here, so the
// caller must pass them in as false. A changed step shows its content in the next frame, because
// this frame's content is already drawn.
void NewLayoutWizard::ui(bool &cancel, bool &create) {
    if (step == 0)
        board_step(*this);
    else if (step == 1)
        track_step(*this);
    else
        start_step(*this);
    space(20);
    if (ui::button(i18n::tr("wiz-cancel"), "wiz-cancel"))
        cancel = true;
    if (step > 0) {
        ImGui::SameLine();
        if (ui::button(i18n::tr("wiz-back"), "wiz-back"))
            step -= 1;
    }
    ImGui::SameLine();
    if (step < 2) {
        // The button that leads on takes the active colour to stand out: Next on the first two
        // steps, Create on the last. Each push needs its pop before the following button, or that
        // one would be coloured too.
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        if (ui::button(i18n::tr("wiz-next"), "wiz-next"))
            step += 1;
        ImGui::PopStyleColor();
        ImGui::SameLine();
        // Create is offered before the last step as well; steps not visited keep the values they
        // have.
        if (ui::button(i18n::tr("wiz-create"), "wiz-create"))
            create = true;
    } else {
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        if (ui::button(i18n::tr("wiz-create"), "wiz-create"))
            create = true;
        ImGui::PopStyleColor();
    }
}

// Draws a card as one clickable area and returns true in the frame it is clicked. Its size follows
// from its content, so the content comes first, then the button over it, and last the background.
bool ui::start_card(std::string_view key, char32_t icon, std::string_view title,
                    std::string_view text) {
    const bool dark = context().dark;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    constexpr float pad = 16, min_w = 220, min_h = 120;
    ImDrawList *dl = ImGui::GetWindowDrawList();
    // Channel 1 takes the content and channel 0 the background. Merging puts channel 0 underneath,
    // although it is filled later, once size and hover are known.
    dl->ChannelsSplit(2);
    dl->ChannelsSetCurrent(1);
    ImGui::SetCursorScreenPos(ImVec2(at.x + pad, at.y + pad));
    // The group turns icon, title and text into one item, so that the rectangle read after it
    // spans all three.
    ImGui::BeginGroup();
    {
        style::FontScope font(style::Family::Icons, 26);
        ImGui::TextColored(accent(dark), "%s", style::icon(icon).c_str());
    }
    space(4);
    {
        style::FontScope font(style::Family::Semibold, style::kHeading);
        ImGui::TextUnformatted(title.data(), title.data() + title.size());
    }
    // Text wraps at 220 − 2 × 16 = 188, which with the padding makes exactly the minimum width.
    // The title doesn't wrap, so a long one widens the card.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + min_w - 2 * pad);
    // A string_view needn't end in a null character, so its length is passed along.
    ImGui::TextDisabled("%.*s", static_cast<int>(text.size()), text.data());
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const ImVec2 inner = ImGui::GetItemRectMax();
    const ImVec2 size(std::max(inner.x + pad - at.x, min_w), std::max(inner.y + pad - at.y, min_h));
    // Back to the corner, so that the button covers the whole card. It is also the last item,
    // which lets the caller's SameLine put the next card beside the full width.
    ImGui::SetCursorScreenPos(at);
    const bool clicked = ImGui::InvisibleButton(std::string(key).c_str(), size);
    const bool hovered = ImGui::IsItemHovered();
    if (hovered)
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    probe_item(key, title);
    dl->ChannelsSetCurrent(0);
    const style::Theme &theme = style::theme(dark);
    dl->AddRectFilled(at, ImVec2(at.x + size.x, at.y + size.y),
                      ImGui::ColorConvertFloat4ToU32(hovered ? theme.faint : theme.panel), 10);
    dl->AddRect(at, ImVec2(at.x + size.x, at.y + size.y),
                ImGui::ColorConvertFloat4ToU32(theme.stroke), 10);
    dl->ChannelsMerge();
    return clicked;
}

namespace {

// The start page's lines above its cards: a file that failed, and the
// kept changes with Restore and Discard; true when the page is left.
bool start_notices(App &ed) {
    const StatusColours c = status_colours(ui::context().dark);
    // A line centred in the column: its text, then its buttons.
    auto line = [](std::string_view key, const std::string &text, ImVec4 colour,
                   float buttons_w) {
        // The buttons' width counts too, so text and buttons are centred as one. A text of 300
        // with buttons of 76 in a column of 1000 starts at 312.
        const float w = ImGui::CalcTextSize(text.c_str()).x + buttons_w;
        ImGui::SetCursorPosX(std::max((ImGui::GetContentRegionAvail().x - w) / 2, 0.0f) +
                             ImGui::GetCursorPosX());
        ImGui::AlignTextToFramePadding(); // level with the buttons after it
        ui::text(key, text, colour);
    };
    // A button's share of the line: its label, the frame padding on both sides and the gap before
    // it. A label of 60 with padding 4 and spacing 8 takes 76.
    auto width = [](const std::string &label) {
        return ImGui::CalcTextSize(label.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x +
               ImGui::GetStyle().ItemSpacing.x;
    };
    bool any = false;
    if (ed.core_state().file_error) {
        any = true;
        const std::string ok = i18n::tr("dismiss-tip");
        line("start-error", ed.core_state().file_error->text, ui::rgb(c.red.r, c.red.g, c.red.b),
             width(ok));
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", ed.core_state().file_error->details.c_str());
        ImGui::SameLine();
        if (ui::button(ok, "start-error-dismiss"))
            dismiss_file_error(ed);
    }
    if (ed.core_state().restore_offer) {
        any = true;
        const std::string restore = i18n::tr("start-restore"), discard = i18n::tr("start-discard");
        line("start-restore-line", ed.restore_offer_text(),
             ui::rgb(c.amber.r, c.amber.g, c.amber.b), width(restore) + width(discard));
        ImGui::SameLine();
        // Leaves at once after restoring, since the offer this line was drawn from may no longer
        // hold. If the start page is still showing, false lets the caller draw the rest of it.
        if (ui::button(restore, "start-restore")) {
            ed.restore_autosave();
            return ed.windows_state().start_screen != StartScreen::StartPage;
        }
        ImGui::SameLine();
        if (ui::button(discard, "start-discard"))
            ed.discard_restore_offer();
    }
    // The gap to the cards is added only below a notice, so that a page without one doesn't shift
    // down.
    if (any)
        space(16);
    return false;
}

} // namespace

void ui::start_page(App &ed) {
    if (ed.windows_state().start_screen == StartScreen::Wizard) {
        // The wizard is created with its default values on first need and kept across frames.
        if (!ed.windows_state().wizard)
            ed.windows_state().wizard = NewLayoutWizard{};
        // The head works on the stored wizard before the copy below is taken, so a step picked
        // there already counts in this frame.
        wizard_head(*ed.windows_state().wizard);
        const float avail = ImGui::GetContentRegionAvail().x;
        // Half of what exceeds 640, within 16 and 127: 700 gives 30, a narrow 640 still gets 16,
        // and 1000 stops at 127, leaving a body of 746.
        const float margin = std::clamp((avail - 640) / 2, 16.0f, 127.0f);
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + margin);
        ImGui::BeginChild("wizard-body", ImVec2(avail - 2 * margin, 0), true);
        // The body edits a copy, which is written back below unless the wizard was cancelled. The
        // stored one therefore stays untouched until the outcome is known.
        NewLayoutWizard edited = *ed.windows_state().wizard;
        bool cancel = false, create = false;
        edited.ui(cancel, create);
        ImGui::EndChild();
        // Cancel is tested first and drops this frame's edits. With Create the edits are stored as
        // well, so they are still there if the question about discarding is declined, and the
        // callback holds its own copy because it may run later.
        if (cancel) {
            cancel_wizard(ed.windows_state());
        } else if (create) {
            *ed.windows_state().wizard = edited;
            // The plan behind may hold a client's edits: asked first.
            ed.confirm_discard([&ed, edited] { ed.create_layout(edited); });
        } else {
            *ed.windows_state().wizard = std::move(edited);
        }
        return;
    }

    const bool dark = ui::context().dark;
    space(to_32nd(ImGui::GetContentRegionAvail().y * 0.12f));
    centred("start-product", kProductName, std::nullopt, 30);
    centred("start-tagline", i18n::tr("start-tagline"), ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    space(28);
    // True means that restoring has left the start page, so nothing more of it is drawn.
    if (start_notices(ed))
        return;
    // The row of cards is centred by an assumed width of 1040: a column of 1280 gives an indent of
    // 120, and a narrower one than 1040 none.
    ImGui::Dummy(ImVec2(to_32nd(std::max((ImGui::GetContentRegionAvail().x - 1040) / 2, 0.0f)), 0));
    ImGui::SameLine();
    // Each card replaces the plan behind the page, which holds changes
    // only where a client made them there: those are asked about first.
    if (ui::start_card("start-new", kIconNew, i18n::tr("start-new"), i18n::tr("start-new-text")))
        ed.confirm_discard([&ed] { ed.new_layout(); });
    ImGui::SameLine();
    if (ui::start_card("start-guided", kIconGuided, i18n::tr("start-guided"),
                       i18n::tr("start-guided-text")))
        open_wizard(ed.windows_state());
    ImGui::SameLine();
    if (ui::start_card("start-open", kIconOpen, i18n::tr("start-open"),
                       i18n::tr("start-open-text")))
        ed.open_dialog(open_plan_dialog());
    ImGui::SameLine();
    if (ui::start_card("start-demo", kIconDemo, i18n::tr("start-demo"), i18n::tr("start-demo-text")))
        ed.confirm_discard([&ed] { ed.start_demo(); });
    // A card may have changed the screen by now. While a question is still open it hasn't, and the
    // page goes on being drawn behind it.
    if (ed.windows_state().start_screen != StartScreen::StartPage)
        return;
    space(24);
    if (!ed.core_state().recent_files.empty()) {
        centred("start-recent", i18n::tr("start-recent"), std::nullopt);
        const auto entries = recent_menu_entries(ed.core_state().recent_files);
        for (std::size_t i = 0; i < entries.size() && i < kStartRecent; ++i) {
            const std::string key = "start-recent-" + std::to_string(i);
            // The selectable is as wide as its label, so only the text reacts to the mouse and it
            // can be centred like the lines above.
            const float w = ImGui::CalcTextSize(entries[i].label.c_str()).x;
            ImGui::SetCursorPosX(std::max((ImGui::GetContentRegionAvail().x - w) / 2, 0.0f) +
                                 ImGui::GetCursorPosX());
            ImGui::PushStyleColor(ImGuiCol_Text, accent(dark));
            const bool clicked = ImGui::Selectable(ui::label(entries[i].label, key).c_str(), false, 0,
                                                   ImVec2(w, 0));
            // Popped before the tooltip, which would otherwise take the accent colour too.
            ImGui::PopStyleColor();
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", entries[i].path.c_str());
            ui::probe_item(key, entries[i].label, {}, entries[i].path);
            if (clicked) {
                // The callback gets its own copy of the path, because `entries` ends with this
                // function while the question may still be open. Returning at once keeps the loop
                // and the Enter key below from starting a second opening.
                ed.confirm_discard([&ed, path = Path(entries[i].path)] { ed.open_plan(path); });
                return;
            }
        }
        // Enter opens the first recent file. Key repeat is off, so holding the key asks once, and
        // an open dialog keeps Enter for itself. The list isn't empty here, which front()
        // requires.
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) && !ed.dialog_open()) {
            ed.confirm_discard(
                [&ed, path = Path(ed.core_state().recent_files.front())] { ed.open_plan(path); });
            return;
        }
    }
    space(16);
    centred("start-drop", i18n::tr("start-drop"), ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
}

} // namespace cv::gui
