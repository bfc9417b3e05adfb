// The status bar: the update, file error and restore notices at the left,
// then from the right edge leftwards the problems count, the open ends, the
// network share (or the address it listens on) and the last message, and
// the tool's hint in what is left.

#include "ui/core/status_bar.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "app/app.hpp"
#include "app/windows/problems.hpp"
#include "app/windows/window_id.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/join.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

constexpr char32_t kIconClose = 0xE4F6, kIconShared = 0xE4EA;

ImVec4 vec(Rgb c) {
    return ui::rgb(c.r, c.g, c.b);
}

std::string colour_state(Rgb c) {
    return fmt::format("rgb={},{},{}", c.r, c.g, c.b);
}

// A button without a frame: only its text, in `colour` when given.
bool frameless(std::string_view key, std::string_view text, std::optional<Rgb> colour,
               std::string_view tip) {
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    if (colour)
        ImGui::PushStyleColor(ImGuiCol_Text, vec(*colour));
    const bool clicked = ImGui::Button(ui::label(text, key).c_str());
    ImGui::PopStyleColor(colour ? 2 : 1);
    ImGui::PopStyleVar();
    if (!tip.empty() && ImGui::IsItemHovered())
        ImGui::SetTooltip("%.*s", static_cast<int>(tip.size()), tip.data());
    ui::probe_item(key, text, colour ? colour_state(*colour) : std::string(), tip);
    return clicked;
}

bool dismiss(std::string_view key, const char *tip_key = "dismiss-tip") {
    const std::string tip = i18n::tr(tip_key);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0);
    bool clicked = false;
    {
        style::FontScope font(style::Family::Icons, 12);
        clicked = ImGui::SmallButton(ui::label(style::icon(kIconClose), key).c_str());
    }
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", tip.c_str());
    ui::probe_item(key, tip, {}, tip);
    return clicked;
}

// Items placed from the right edge leftwards: each is measured, then drawn
// with its right side where the previous one began.
class RightToLeft {
  public:
    RightToLeft(float right, float y) : right_(right), y_(y) {}
    // The cursor for an item `w` points wide.
    void place(float w) {
        right_ -= w;
        ImGui::SetCursorScreenPos(ImVec2(right_, y_));
        right_ -= ImGui::GetStyle().ItemSpacing.x;
    }
    float left() const { return right_; }
    // Whether an item `w` points wide still ends right of `limit`.
    bool fits(float w, float limit) const { return right_ - w >= limit; }

  private:
    float right_, y_;
};

float button_width(std::string_view text) {
    return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x +
           2 * ImGui::GetStyle().FramePadding.x;
}

// `text` cut at a character with "…" when it is wider than `room` points
// in the current font; empty when not even "…" fits.
std::string cut_to(const std::string &text, float room) {
    if (ImGui::CalcTextSize(text.c_str()).x <= room)
        return text;
    std::string shown = text;
    while (!shown.empty() && ImGui::CalcTextSize((shown + "…").c_str()).x > room) {
        shown.pop_back();
        while (!shown.empty() && (static_cast<unsigned char>(shown.back()) & 0xC0) == 0x80)
            shown.pop_back();
        if (!shown.empty() && static_cast<unsigned char>(shown.back()) >= 0xC0)
            shown.pop_back();
    }
    return shown.empty() ? std::string() : shown + "…";
}

void separator_at(RightToLeft &row) {
    row.place(1);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, at.y + 2),
                                        ImVec2(at.x, at.y + ImGui::GetFrameHeight() - 2),
                                        ImGui::GetColorU32(ImGuiCol_Separator));
    ImGui::Dummy(ImVec2(1, ImGui::GetFrameHeight()));
}

void status_notices(App &ed, const StatusColours &c) {
    const float y = ImGui::GetCursorScreenPos().y;
    const float right = ImGui::GetWindowPos().x + ImGui::GetContentRegionMax().x;
    bool any = false;
    auto next = [&] {
        if (any)
            ImGui::SameLine();
        any = true;
    };
    if (ed.update.available && !ed.update.dismissed) {
        next();
        if (frameless("status-update",
                      i18n::tr("status-update", {{"version", ed.update.available->version}}),
                      c.accent, {}))
            ed.open_update_link();
        ImGui::SameLine();
        if (dismiss("status-update-dismiss"))
            dismiss_update(ed);
    }
    if (ed.file_error) {
        next();
        ui::text("status-error", ed.file_error->text, vec(c.red));
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", ed.file_error->details.c_str());
        ImGui::SameLine();
        if (dismiss("status-error-dismiss"))
            dismiss_file_error(ed);
    }
    if (ed.restore_offer) {
        next();
        if (frameless("status-restore", ed.restore_offer_label(), c.amber, ed.restore_offer_text()))
            ed.restore_autosave();
        ImGui::SameLine();
        // The kept changes go with the offer: its button says so.
        if (dismiss("status-restore-dismiss", "start-discard"))
            dismiss_restore_offer(ed);
    }
    if (any)
        ImGui::SameLine();
    const float hint_left = ImGui::GetCursorScreenPos().x;

    RightToLeft row(right, y);
    // 1. The problems.
    App::CountedProblems &counted = ed.counted_problems;
    if (counted.data != ed.issues.data() || counted.size != ed.issues.size() ||
        counted.revision != ed.issues_revision) {
        const ProblemCount fresh = count_problems(ed.issues);
        counted = App::CountedProblems{ed.issues.data(), ed.issues.size(), ed.issues_revision,
                                       fresh.errors, fresh.warnings};
    }
    const ProblemCount n{counted.errors, counted.warnings};
    const std::string problems = n.total() > 0
                                     ? i18n::tr("status-problems", {{"n", n.total()}})
                                     : i18n::tr("status-no-problems");
    const Rgb tone = n.errors > 0 ? c.red : n.warnings > 0 ? c.amber : c.green;
    row.place(button_width(problems));
    if (frameless("status-problems", problems, tone, i18n::tr("status-problems-tip")))
        toggle_window(ed, WindowId::Problems);

    // 2. The open ends.
    const std::string ends =
        i18n::tr("status-open-ends", {{"n", open_end_count(ed.layout())}});
    row.place(button_width(ends));
    if (frameless("status-open-ends", ends, std::nullopt, i18n::tr("status-open-ends-tip")))
        ed.step_open_end();

    // The items below give way where the notices at the left need the room.
    const float spacing = ImGui::GetStyle().ItemSpacing.x;

    // 3. Shared on the network, or where clients on this computer reach it.
    if (!ed.share_network && ed.listening()) {
        const std::string text =
            i18n::tr("status-listening", {{"addr", ed.sim_server->listen_addr->to_string()}});
        style::FontScope font(style::Family::Proportional, style::kSmall);
        const float w = ImGui::CalcTextSize(text.c_str()).x;
        if (row.fits(1 + spacing + w, hint_left)) {
            separator_at(row);
            row.place(w);
            ui::text("status-listening", text, vec(c.gray));
        }
    }
    if (ed.share_network && ed.listening()) {
        separator_at(row);
        const std::string tip = i18n::tr("status-shared-tip", {{"name", ed.listen_address}});
        const std::string shared = i18n::tr("status-shared");
        row.place(ImGui::CalcTextSize(shared.c_str()).x);
        ui::text("status-shared", shared, vec(c.green));
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", tip.c_str());
        const std::string glyph = style::icon(kIconShared);
        float w = 0;
        {
            style::FontScope font(style::Family::Icons, 13);
            w = ImGui::CalcTextSize(glyph.c_str()).x;
            row.place(w);
            ImGui::TextColored(vec(c.green), "%s", glyph.c_str());
        }
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", tip.c_str());
    }

    // 4. The last message, unless the notice at the left tells it: in the
    // room the items so far leave, the whole of it in its tooltip when cut.
    if (!ed.status.empty() && !(ed.file_error && ed.file_error->status == ed.status)) {
        style::FontScope font(style::Family::Proportional, style::kSmall);
        const float room = row.left() - 1 - 2 * spacing - hint_left;
        const std::string shown = cut_to(ed.status, std::max(0.0f, room));
        const bool cut = shown != ed.status;
        if (!shown.empty()) {
            separator_at(row);
            row.place(ImGui::CalcTextSize(shown.c_str()).x);
            ImGui::TextUnformatted(shown.c_str());
            if (cut && ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", ed.status.c_str());
            ui::probe_item("status-line", ed.status, {}, cut ? std::string_view(ed.status) : std::string_view());
        }
    }

    // 5. The hint, in what is left.
    const std::string hint = ed.hint_text();
    if (!hint.empty() && row.left() > hint_left) {
        ImGui::SetCursorScreenPos(ImVec2(hint_left, y + ImGui::GetStyle().FramePadding.y));
        ImGui::PushClipRect(ImVec2(hint_left, y), ImVec2(row.left(), y + ImGui::GetFrameHeight()),
                            true);
        const std::string shown = cut_to(hint, row.left() - hint_left);
        if (!shown.empty())
            ui::text("status-hint", shown, vec(c.gray));
        ImGui::PopClipRect();
    }
}

} // namespace

void ui::status_bar(App &ed) { status_notices(ed, status_colours(ui::context().dark)); }

} // namespace cv::gui
