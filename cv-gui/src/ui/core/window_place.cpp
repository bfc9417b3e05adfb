#include "ui/core/window_place.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "ui/core/context.hpp"

namespace cv::gui::ui {

namespace {

constexpr float kSame = 4;      // points: corners this close count as one place
constexpr int kPlaces = 64;     // cascade places tried
constexpr float kFromPlan = 24; // points: the first place, in from the plan's corner
constexpr int kSettleFrames = 8; // frames after it appears that a window is placed again

bool taken_at(ImVec2 p, const std::vector<ImVec2> &taken) {
    return std::any_of(taken.begin(), taken.end(), [&](ImVec2 t) {
        return std::fabs(t.x - p.x) < kSame && std::fabs(t.y - p.y) < kSame;
    });
}

// `v` brought into [lo, hi], going round from `lo` past the end.
float wrap(float v, float lo, float hi) {
    if (!(hi > lo))
        return lo;
    return lo + std::fmod(std::max(v - lo, 0.0f), hi - lo + 1);
}

// Titled windows shown last frame or begun this one: panels, floating
// boxes, popups, tooltips and ImGui's own fallback window do not count.
std::vector<ImVec2> open_corners(const ImGuiWindow *self) {
    std::vector<ImVec2> out;
    for (const ImGuiWindow *w : ImGui::GetCurrentContext()->Windows) {
        if (w == self || w->IsFallbackWindow || !(w->Active || w->WasActive) ||
            (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_NoTitleBar |
                         ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)))
            continue;
        out.push_back(w->Pos);
    }
    return out;
}

} // namespace

ImVec2 cascade_spot(ImVec2 origin, ImVec2 min, ImVec2 max, ImVec2 size, float title,
                    const std::vector<ImVec2> &taken) {
    const ImVec2 room(std::max(max.x - min.x, 0.0f), std::max(max.y - min.y, 0.0f));
    // The whole window inside, then its corner and title bar inside.
    const ImVec2 limits[] = {
        ImVec2(max.x - std::min(size.x, room.x), max.y - std::min(size.y, room.y)),
        ImVec2(max.x - std::min(title, room.x), max.y - std::min(title, room.y)),
    };
    const ImVec2 start(std::clamp(origin.x, min.x, max.x), std::clamp(origin.y, min.y, max.y));
    std::optional<ImVec2> first;
    for (const ImVec2 &hi : limits)
        for (int k = 0; k < kPlaces; ++k) {
            const float step = kCascadeStep * static_cast<float>(k);
            const ImVec2 lo(std::min(start.x, hi.x), std::min(start.y, hi.y));
            const ImVec2 p(wrap(lo.x + step, min.x, hi.x), wrap(lo.y + step, min.y, hi.y));
            if (!first)
                first = p;
            if (!taken_at(p, taken))
                return p;
        }
    return *first;
}

void place_window(const char *name, std::optional<ImVec2> at, ImVec2 pivot) {
    ImGuiContext &g = *ImGui::GetCurrentContext();
    ImGuiWindow *window = ImGui::FindWindowByName(name);
    // Before Begin, WasActive still tells of the last frame: a window shown
    // then is where the user has it, unless it has only just appeared and
    // may still be fitting its size to its content (on the hidden first
    // frame of a new window, and as its tables settle): placed again then,
    // with the size it has now.
    const ImGuiID age_key = ImHashStr("cv-placed-frames"), new_key = ImHashStr("cv-placed-new");
    if (window && window->WasActive) {
        const int age = window->StateStorage.GetInt(age_key, 0);
        if (age >= kSettleFrames)
            return;
        window->StateStorage.SetInt(age_key, age + 1);
    } else if (window) {
        window->StateStorage.SetInt(age_key, 0);
        window->StateStorage.SetInt(new_key, 0); // shown before: its own place wins
    }
    const bool never_shown = !window || window->StateStorage.GetInt(new_key, 1) != 0;
    const ImGuiViewport *vp = ImGui::GetMainViewport();
    const ImVec2 min = vp->WorkPos;
    const ImVec2 max(vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y);

    const ImGuiWindowSettings *kept = ImGui::FindWindowSettings(ImHashStr(name));
    ImVec2 size(0, 0);
    if (window)
        size = window->SizeFull;
    else if (kept)
        size = ImVec2(kept->Size.x, kept->Size.y);
    else if (g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSize)
        size = g.NextWindowData.SizeVal;
    const ImVec2 fitted(std::min(size.x, vp->WorkSize.x), std::min(size.y, vp->WorkSize.y));
    const bool auto_fit = window && (window->Flags & ImGuiWindowFlags_AlwaysAutoResize);
    if (!auto_fit && (fitted.x < size.x || fitted.y < size.y)) {
        // A side of 0 asks ImGui to fit the content there: kept so.
        ImGui::SetNextWindowSize(ImVec2(size.x > 0 ? std::max(fitted.x, 1.0f) : 0.0f,
                                        size.y > 0 ? std::max(fitted.y, 1.0f) : 0.0f));
        size = fitted;
    }

    // Where it would open: the caller's place for a window never shown,
    // else where it was last (this run, or the ini file's), else the
    // cascade's first place on the plan.
    ImVec2 origin;
    if (at && !kept && never_shown) {
        origin = ImVec2(at->x - pivot.x * size.x, at->y - pivot.y * size.y);
    } else if (window) {
        origin = window->Pos;
    } else if (kept) {
        origin = ImVec2(kept->Pos.x, kept->Pos.y);
    } else {
        const ImVec2 plan = context().panels.free_pos();
        origin = ImVec2(plan.x + kFromPlan, plan.y + kFromPlan);
    }
    const ImVec2 spot =
        cascade_spot(origin, min, max, size, ImGui::GetFrameHeight(), open_corners(window));
    ImGui::SetNextWindowPos(spot);
}

} // namespace cv::gui::ui
