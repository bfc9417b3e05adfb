#include "ui/core/shortcuts.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/core/context.hpp"

namespace cv::gui::ui {

namespace {

// A press held longer than this is no click any more, however still.
constexpr double kClickSeconds = 0.8;

// A pointer button held and moved past ImGui's drag threshold, or held too
// long to be a click.
bool pointer_dragging() {
    const ImGuiIO &io = ImGui::GetIO();
    for (int b = 0; b < 3; ++b)
        if (io.MouseDown[b] &&
            (ImGui::IsMouseDragging(b) || io.MouseDownDuration[b] > kClickSeconds))
            return true;
    return false;
}

} // namespace

std::vector<Action> pressed_actions(std::span<const KeyPress> events) {
    const bool text_focus = ImGui::GetIO().WantTextInput;
    const bool space_held = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space));
    MatchedKeys matched = shortcut_actions(events, text_focus, space_held, pointer_dragging());
    ImGuiStorage &temp = context().temp;
    const ImGuiID id = ImHashStr("space_tap");
    bool tap = temp.GetBool(id, false);
    std::vector<Action> out = space_taps(std::move(matched), tap, text_focus);
    temp.SetBool(id, tap);
    return out;
}

} // namespace cv::gui::ui
