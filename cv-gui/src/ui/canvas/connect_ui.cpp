/*
 * Draws the Connect dialog and carries out what its rows ask for. The body writes the radius and
 * the search options straight into the `ConnectSetup`, but only notes an end choice, a new search,
 * a preview or a commit in `ConnectRequests`. `connect_window` acts on these once the ImGui window
 * has ended, in that order. For the length of the frame it takes the setup out of the canvas
 * state, and it puts it back unless the dialog was closed or a commit went through.
 */
#include "ui/canvas/connect_ui.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include "app/canvas/track/connect.hpp"
#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/i18n/numbers.hpp"
#include "ui/core/context.hpp"
#include "ui/core/window_place.hpp"
#include "ui/widgets/style.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui {

namespace {

// The limits serve both the drag field and the clamp after it; they are floats because `DragFloat`
// works on floats.
constexpr float kMinRadiusMm = 100, kMaxRadiusMm = 5000;

// A check box whose change asks for a new search.
void search_option(std::string_view key, bool &value, ConnectRequests &out) {
    // The box has already written `value` when the request is set, so the search that follows the
    // window finds the new setting in place.
    if (ui::checkbox(i18n::tr(key), key, value))
        out.search_again = true;
}

// Where two or more open ends lie at the point clicked, one row of them,
// by name and height, the one taken marked.
void end_choice(const std::vector<EndHere> &here, const EdgeEnd &taken, bool first, ConnectRequests &out) {
    if (here.size() < 2)
        return;
    const std::string_view side = first ? "conn-end-a" : "conn-end-b";
    ui::text(side, i18n::tr(side));
    for (const EndHere &h : here) {
        // End A of an edge "e7" reads "e7.A", and its key in the first row is "conn-end-a/e7.A".
        // The side in the key keeps the two rows apart.
        const std::string name = fmt::format("{}.{}", h.end.edge, h.end.end == End::A ? "A" : "B");
        const std::string text = i18n::tr("conn-end-here", {{"end", name}, {"z", i18n::fmt_decimal(h.z_mm, 0)}});
        const std::string key = fmt::format("{}/{}", side, name);
        ImGui::SameLine();
        const bool on = h.end == taken;
        // A click on the button already marked asks for nothing, so the setup is not worked over
        // for the same end.
        if (ImGui::RadioButton(ui::label(text, key).c_str(), on) && !on)
            out.end_chosen = std::pair(first, h.end);
        ui::probe_item(key, text, on ? "checked" : "");
    }
}

} // namespace

void connect_dialog_body(ConnectSetup &state, const std::optional<FlexCard> &card, bool dark,
                         ConnectRequests &out) {
    const style::Fonts &fonts = style::fonts();
    // 0. Which end, where two lie at one point.
    end_choice(state.a_here, state.a, true, out);
    end_choice(state.b_here, state.b, false, out);
    // 1. Flex.
    if (fonts.semibold)
        ImGui::PushFont(fonts.semibold);
    const bool flex_clicked = ui::button(i18n::tr("conn-flex"), "conn-flex");
    // Asked directly after the button, because ImGui answers for the item submitted last.
    const bool flex_hovered = ImGui::IsItemHovered();
    if (fonts.semibold)
        ImGui::PopFont();
    // Built from `state` as it stands before the radius box and field below are drawn, so a change
    // made there counts from the next frame.
    if (flex_hovered)
        out.preview = tools::flex_connect_command(state, card);
    if (flex_clicked)
        out.commit = tools::flex_connect_command(state, card);
    ImGui::SameLine();
    ui::checkbox(i18n::tr("conn-radius"), "conn-radius", state.use_radius);
    if (state.use_radius) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(110);
        float r = static_cast<float>(state.radius_mm);
        ImGui::DragFloat("###conn-radius-mm", &r, 1.0f, kMinRadiusMm, kMaxRadiusMm, "%.0f mm",
                         ImGuiSliderFlags_AlwaysClamp);
        // The field's own clamp acts on edits; this one also catches a radius that came in out of
        // range. A stored 50 becomes 100 as soon as the field is shown, without being touched.
        state.radius_mm = std::clamp(double{r}, double{kMinRadiusMm}, double{kMaxRadiusMm});
        ui::probe_item("conn-radius-mm", fmt::format("{:.0f}", state.radius_mm));
    }
    ImGui::Separator();

    // 2. Pieces and the search's options.
    if (fonts.semibold)
        ImGui::PushFont(fonts.semibold);
    ui::text("conn-pieces", i18n::tr("conn-pieces", {{"system", state.system}}));
    if (fonts.semibold)
        ImGui::PopFont();
    ImGui::SameLine();
    search_option("conn-allow-s", state.options.allow_s, out);
    ImGui::SameLine();
    search_option("conn-turnouts", state.options.turnouts, out);
    ImGui::SameLine();
    search_option("conn-owned", state.owned_only, out);

    const style::Theme &theme = style::theme(dark);
    if (state.candidates.empty())
        ui::text("conn-none", i18n::tr("conn-none"), theme.weak_text);
    if (state.error)
        ui::field_error("conn-error", *state.error);

    // 3. The solutions, the first eight.
    const std::size_t shown = std::min(state.candidates.size(), tools::kShownSolutions);
    for (std::size_t i = 0; i < shown; ++i) {
        const edit::connect::Solution &s = state.candidates[i];
        const std::string text = fmt::format("{}  —  {}", tools::pieces_summary(s),
                                             tools::solution_fit_text(s));
        // The key goes by the index, so two solutions with the same text still have keys of their
        // own.
        const bool clicked = ui::button(text, fmt::format("conn-solution-{}", i));
        if (ImGui::IsItemHovered())
            out.preview = tools::pieces_connect_command(state, i);
        if (clicked)
            out.commit = tools::pieces_connect_command(state, i);
    }
    if (state.solved || state.candidates.empty()) {
        if (ui::button(i18n::tr("conn-more"), "conn-more")) {
            // The limits grow in the setup itself and add up from click to click: after two clicks
            // the budget is 16 times what it was and the piece limit 4 higher.
            state.options.budget *= 4;
            state.options.max_pieces += 2;
            out.search_again = true;
        }
    }
}

namespace tools {

void connect_window(Editor &ed, ui::Context &ctx) {
    CanvasState &canvas = ed.canvas_state();
    const std::uint64_t layout_revision = ed.core_state().layout_revision;
    // While the frame runs, `canvas.connect` is empty. A return that does not put the setup back
    // therefore closes the dialog.
    std::optional<ConnectSetup> taken = std::exchange(canvas.connect, std::nullopt);
    if (!taken)
        return;
    ConnectSetup &state = *taken;
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    bool open = true;
    ConnectRequests out;
    const std::string window_name = ui::label(i18n::tr("conn-title"), "conn-title");
    ui::place_window(window_name.c_str(),
                     ImVec2(vp->WorkPos.x + vp->WorkSize.x / 2, vp->WorkPos.y + vp->WorkSize.y / 2),
                     ImVec2(0.5f, 0.5f));
    if (ImGui::Begin(window_name.c_str(), &open, ImGuiWindowFlags_AlwaysAutoResize))
        connect_dialog_body(state, canvas.flex_card, ctx.dark, out);
    ImGui::End();

    // The end is set before the search, so a search asked for in the same frame starts from the
    // new end.
    if (out.end_chosen)
        choose_connect_end(ed, state, out.end_chosen->first, out.end_chosen->second);
    if (out.search_again)
        solve_connect(ed, state);
    // Nothing under the pointer, nothing previewed. The same command on the
    // same plan keeps its preview: a pieces command searches anew.
    if (!out.preview) {
        state.preview.clear();
        state.preview_of.reset();
    } else if (state.preview_of != out.preview || state.preview_revision != layout_revision) {
        // The preview has to be made before the next line moves its command into `preview_of`. The
        // revision stored with the two makes a change of the plan outdate the preview even while
        // the pointer rests on the same button.
        state.preview = connect_preview(ed, *out.preview);
        state.preview_of = std::move(out.preview);
        state.preview_revision = layout_revision;
    }
    if (out.commit && connect_commit(ed, state, std::move(*out.commit)))
        return; // done: the dialog closes for good
    // With the close button pressed, the setup is dropped along with `taken`. `state` refers into
    // `taken` and must not be used after this move.
    if (open)
        canvas.connect = std::move(taken);
}

} // namespace tools
} // namespace cv::gui
