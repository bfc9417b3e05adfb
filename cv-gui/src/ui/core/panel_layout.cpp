#include "ui/core/panel_layout.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include <imgui_internal.h>

#include "cv/base/check.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/kit.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::ui {

namespace {

constexpr float kSplitter = 6.0f; // points: the grip along a panel's inner edge
constexpr ImGuiWindowFlags kFixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                    ImGuiWindowFlags_NoSavedSettings |
                                    ImGuiWindowFlags_NoBringToFrontOnFocus;

// The border ImGui draws around a window with a ground of its own (and
// leaves out without one), in the same place of the window's list.
void outer_border() {
    const ImGuiWindow *w = ImGui::GetCurrentWindow();
    if (!(w->WindowBorderSize > 0))
        return;
    // Outside the content's clip, as ImGui draws a window's frame.
    const ImVec2 far(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y);
    w->DrawList->PushClipRect(w->OuterRectClipped.Min, w->OuterRectClipped.Max, false);
    w->DrawList->AddRect(w->Pos, far, ImGui::GetColorU32(ImGuiCol_Border), w->WindowRounding, 0,
                         w->WindowBorderSize);
    w->DrawList->PopClipRect();
}

bool vertical(Side s) {
    return s == Side::Top || s == Side::Bottom;
}

std::string window_name(std::string_view id) {
    return "###panel-" + std::string(id);
}

} // namespace

// imgui.ini: "[CvPanel][palette]" then "Size=320". The entry a read opens
// is the panel's own place in `sizes_`.
void PanelLayout::install_settings_handler() {
    ImGuiContext &g = *ImGui::GetCurrentContext();
    ImGuiSettingsHandler h;
    h.TypeName = "CvPanel";
    h.TypeHash = ImHashStr("CvPanel");
    h.UserData = this;
    h.ReadOpenFn = [](ImGuiContext *c, ImGuiSettingsHandler *hh, const char *name) -> void * {
        auto *layout = static_cast<PanelLayout *>(hh->UserData);
        (void)c;
        // The entry is the panel's id, kept by the layout itself.
        layout->sizes_.try_emplace(name, 0.0f);
        return &*layout->sizes_.find(name);
    };
    h.ReadLineFn = [](ImGuiContext *, ImGuiSettingsHandler *, void *entry, const char *line) {
        auto *kv = static_cast<std::pair<const std::string, float> *>(entry);
        float v = 0;
        if (std::sscanf(line, "Size=%f", &v) == 1 && v > 0)
            kv->second = v;
    };
    h.ApplyAllFn = [](ImGuiContext *, ImGuiSettingsHandler *hh) {
        auto *layout = static_cast<PanelLayout *>(hh->UserData);
        std::erase_if(layout->sizes_, [](const auto &kv) { return kv.second <= 0; });
    };
    h.WriteAllFn = [](ImGuiContext *, ImGuiSettingsHandler *hh, ImGuiTextBuffer *out) {
        auto *layout = static_cast<PanelLayout *>(hh->UserData);
        for (const auto &[id, v] : layout->sizes_)
            out->appendf("[CvPanel][%s]\nSize=%.0f\n\n", id.c_str(), v);
    };
    g.SettingsHandlers.push_back(h);
}

void PanelLayout::begin(ImVec2 pos, ImVec2 size) {
    windows_.clear();
    settling_ = false;
    free_pos_ = pos;
    free_size_ = ImVec2(std::max(size.x, 0.0f), std::max(size.y, 0.0f));
}

float PanelLayout::size(std::string_view id) const {
    if (auto it = sizes_.find(std::string(id)); it != sizes_.end())
        return it->second;
    if (auto it = fitted_.find(std::string(id)); it != fitted_.end())
        return it->second;
    return 0;
}

float PanelLayout::extent(const PanelSpec &spec) const {
    const float room = vertical(spec.side) ? free_size_.y : free_size_.x;
    if (!spec.first_size) {
        auto it = fitted_.find(std::string(spec.id));
        const float s =
            it != fitted_.end() ? it->second : ImGui::GetFrameHeight() + 2 * spec.padding.y;
        return std::min(s, room);
    }
    auto it = sizes_.find(std::string(spec.id));
    float s = std::clamp(it != sizes_.end() ? it->second : *spec.first_size, spec.min_size,
                         spec.max_size);
    float smallest = spec.min_size;
    if (auto p = planned_.find(spec.id); p != planned_.end()) {
        const bool folded = p->second == kFolded;
        s = folded ? kFoldStrip : p->second;
        smallest = std::min(s, smallest);
    }
    // A resizable panel leaves the central area kCentralMin (all of the
    // room when there is less), and rather than shrink below its own
    // smallest size (or its strip's) it gives way entirely.
    s = std::min(s, room - std::min(room, kCentralMin));
    return s < smallest ? 0.0f : s;
}

void PanelLayout::plan_sides(const std::vector<PanelSpec> &shown) {
    planned_.clear();
    struct Wanted {
        std::string_view id;
        float size = 0, min = 0;
        bool narrows = false, foldable = false;
    };
    std::vector<Wanted> sides;
    for (const PanelSpec &spec : shown) {
        if (vertical(spec.side) || !spec.first_size)
            continue;
        auto it = sizes_.find(std::string(spec.id));
        sides.push_back({spec.id,
                         std::clamp(it != sizes_.end() ? it->second : *spec.first_size,
                                    spec.min_size, spec.max_size),
                         spec.min_size, spec.narrows,
                         !spec.fold_title.empty() && spec.fold_icon != 0});
    }
    const float width = free_size_.x;
    const float budget =
        std::max(0.0f, std::min(width * kSideShare, width - std::min(width, kCentralMin)));
    // The panels whose content flows fold first, the innermost first, then
    // the others; the one the user unfolded last.
    std::vector<std::size_t> order;
    for (int pass = 0; pass < 3; ++pass)
        for (std::size_t i = sides.size(); i-- > 0;) {
            const bool chosen = sides[i].id == unfolded_;
            if (sides[i].foldable && (pass == 2 ? chosen : !chosen && sides[i].narrows == (pass == 0)))
                order.push_back(i);
        }
    std::vector<bool> folded(sides.size(), false);
    for (std::size_t next = 0;; ++next) {
        const float left = budget - kFoldStrip * static_cast<float>(next);
        float want = 0, slack = 0; // slack: what the panels that narrow can give
        for (std::size_t i = 0; i < sides.size(); ++i)
            if (!folded[i]) {
                want += sides[i].size;
                if (sides[i].narrows)
                    slack += sides[i].size - sides[i].min;
            }
        // The panels whose content flows narrow, each by its share of the
        // slack, in whole points; the others keep their sizes.
        const float need = want - std::max(left, 0.0f);
        if (need <= slack) {
            for (std::size_t i = 0; i < sides.size(); ++i)
                if (!folded[i])
                    planned_[std::string(sides[i].id)] =
                        need <= 0 || !sides[i].narrows
                            ? sides[i].size
                            : std::floor(sides[i].size -
                                         need * (sides[i].size - sides[i].min) / slack);
            break;
        }
        // Nothing left to fold: the rest give way whole, as `extent` finds.
        if (next == order.size())
            break;
        folded[order[next]] = true;
    }
    for (std::size_t i = 0; i < sides.size(); ++i)
        if (folded[i])
            planned_[std::string(sides[i].id)] = kFolded;
}

void PanelLayout::fold_strip(const PanelSpec &spec, ImVec2 pos, ImVec2 size) {
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(3, 8));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    const std::string id(spec.id);
    ImGui::Begin(("###fold-" + id).c_str(), nullptr,
                 kFixed | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const std::string title = i18n::tr(spec.fold_title);
    if (style::bar_button("unfold-" + id, style::icon(spec.fold_icon), std::nullopt,
                          style::TipEntry{title, i18n::tr("panel-unfold-tip"), std::nullopt}))
        unfolded_ = id;
    ImGui::End();
    ImGui::PopStyleVar(3);
    if (Probe *p = context().probe)
        p->log(ProbeEntry{"panel-fold-" + id, pos.x, pos.y, size.x, size.y, {}, title, {}});
}

bool PanelLayout::begin_panel(const PanelSpec &spec) {
    CV_CHECK(!open_, "a panel is open already");
    open_ = spec;
    const float s = extent(spec);
    const float across = vertical(spec.side) ? free_size_.x : free_size_.y;
    // ImGui takes a size of 0 as "fit the content", and a panel under a
    // point shows nothing anyway.
    shown_ = s >= 1 && across >= 1;
    if (!shown_)
        return false;
    ImVec2 pos = free_pos_, size = free_size_;
    switch (spec.side) {
    case Side::Top:
        size.y = s;
        free_pos_.y += s;
        free_size_.y -= s;
        break;
    case Side::Bottom:
        size.y = s;
        pos.y = free_pos_.y + free_size_.y - s;
        free_size_.y -= s;
        break;
    case Side::Left:
        size.x = s;
        free_pos_.x += s;
        free_size_.x -= s;
        break;
    case Side::Right:
        size.x = s;
        pos.x = free_pos_.x + free_size_.x - s;
        free_size_.x -= s;
        break;
    }
    if (auto p = planned_.find(spec.id); p != planned_.end() && p->second == kFolded) {
        shown_ = false;
        fold_strip(spec, pos, size);
        return false;
    }
    open_pos_ = pos;
    open_size_ = size;
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, spec.padding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    // The host clears each frame to the opaque window colour: a panel of
    // that colour needs no ground of its own, and the renderer is spared
    // its pixels (the panels are most of the window).
    const ImVec4 &ground = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    const bool plain = ground.w >= 1.0f &&
                       (!spec.fill || *spec.fill == ImGui::ColorConvertFloat4ToU32(ground));
    if (spec.fill)
        ImGui::PushStyleColor(ImGuiCol_WindowBg, *spec.fill);
    ImGuiWindowFlags flags = kFixed;
    if (plain)
        flags |= ImGuiWindowFlags_NoBackground;
    if (!spec.scroll)
        flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
    if (spec.menu_bar)
        flags |= ImGuiWindowFlags_MenuBar;
    ImGui::Begin(window_name(spec.id).c_str(), nullptr, flags);
    windows_.push_back(ImGui::GetCurrentWindow()->ID);
    if (plain)
        outer_border();
    return true;
}

void PanelLayout::end_panel() {
    CV_CHECK(open_.has_value(), "no panel is open");
    const PanelSpec spec = *open_;
    open_.reset();
    if (!std::exchange(shown_, false))
        return;
    if (!spec.first_size) {
        // The content's height, for the next frame.
        const ImGuiStyle &st = ImGui::GetStyle();
        float h = ImGui::GetCursorPosY() - st.ItemSpacing.y + spec.padding.y;
        // Widgets placed by position (the status bar's right-hand row) may
        // reach below the last line.
        const ImGuiWindow *w = ImGui::GetCurrentWindow();
        h = std::max(h, w->DC.CursorMaxPos.y - w->Pos.y + spec.padding.y);
        if (spec.menu_bar)
            h = ImGui::GetCurrentWindow()->MenuBarHeight();
        h = std::max(h, 1.0f);
        // What the next frame gives it, against what it got: the room
        // left then is the room left now.
        const float given = vertical(spec.side) ? open_size_.y : open_size_.x;
        const float room = given + (vertical(spec.side) ? free_size_.y : free_size_.x);
        settling_ = settling_ || std::min(h, room) != given;
        fitted_[std::string(spec.id)] = h;
    }
    ImGui::End();
    if (spec.fill)
        ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    if (Probe *p = context().probe)
        p->log(ProbeEntry{"panel-" + std::string(spec.id),
                          open_pos_.x,
                          open_pos_.y,
                          open_size_.x,
                          open_size_.y,
                          {},
                          {},
                          {}});
    if (!spec.first_size)
        return;

    splitters_.push_back(Splitter{spec, open_pos_, open_size_});
}

void PanelLayout::end_frame() {
    for (const Splitter &s : splitters_)
        splitter(s);
    splitters_.clear();
}

// A thin window over the panel's inner edge.
void PanelLayout::splitter(const Splitter &sp) {
    const PanelSpec &spec = sp.spec;
    ImVec2 gp = sp.pos, gs = sp.size;
    switch (spec.side) {
    case Side::Top:
        gp.y += gs.y - kSplitter / 2;
        gs.y = kSplitter;
        break;
    case Side::Bottom:
        gp.y -= kSplitter / 2;
        gs.y = kSplitter;
        break;
    case Side::Left:
        gp.x += gs.x - kSplitter / 2;
        gs.x = kSplitter;
        break;
    case Side::Right:
        gp.x -= kSplitter / 2;
        gs.x = kSplitter;
        break;
    }
    ImGui::SetNextWindowPos(gp);
    ImGui::SetNextWindowSize(gs);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    const std::string name = "###split-" + std::string(spec.id);
    // Not kept at the back as the panels are (ImGui puts such windows
    // behind all others): a splitter lies over the panels it divides.
    ImGui::Begin(name.c_str(), nullptr,
                 (kFixed & ~ImGuiWindowFlags_NoBringToFrontOnFocus) |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
    ImGui::InvisibleButton(("grip-" + std::string(spec.id)).c_str(), gs);
    const bool hot = ImGui::IsItemHovered() || ImGui::IsItemActive();
    if (hot) {
        ImGui::SetMouseCursor(vertical(spec.side) ? ImGuiMouseCursor_ResizeNS
                                                  : ImGuiMouseCursor_ResizeEW);
        ImGui::GetWindowDrawList()->AddRectFilled(gp, ImVec2(gp.x + gs.x, gp.y + gs.y),
                                                  ImGui::GetColorU32(ImGuiCol_SeparatorHovered));
    }
    if (ImGui::IsItemActive()) {
        const ImVec2 d = ImGui::GetIO().MouseDelta;
        float delta = 0;
        switch (spec.side) {
        case Side::Top:
            delta = d.y;
            break;
        case Side::Bottom:
            delta = -d.y;
            break;
        case Side::Left:
            delta = d.x;
            break;
        case Side::Right:
            delta = -d.x;
            break;
        }
        if (delta != 0) {
            const float now = vertical(spec.side) ? sp.size.y : sp.size.x;
            sizes_[std::string(spec.id)] = std::clamp(now + delta, spec.min_size, spec.max_size);
            ImGui::MarkIniSettingsDirty();
        }
    }
    const std::string key = "split-" + std::string(spec.id);
    if (Probe *p = context().probe) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        p->log(ProbeEntry{
            key,
            a.x,
            a.y,
            b.x - a.x,
            b.y - a.y,
            hot ? "hovered" : "",
            std::to_string(static_cast<int>(vertical(spec.side) ? sp.size.y : sp.size.x)),
            {}});
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void PanelLayout::begin_central(std::string_view id, bool margin, bool painted) {
    if (Probe *p = context().probe)
        p->log(ProbeEntry{"panel-" + std::string(id),
                          free_pos_.x,
                          free_pos_.y,
                          free_size_.x,
                          free_size_.y,
                          {},
                          {},
                          {}});
    ImGui::SetNextWindowPos(free_pos_);
    // Never 0, which ImGui takes as "fit the content": the central window
    // is begun at every size, as the canvas measures itself from it.
    ImGui::SetNextWindowSize(ImVec2(std::max(free_size_.x, 1.0f), std::max(free_size_.y, 1.0f)));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding,
                        margin ? ImGui::GetStyle().WindowPadding : ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGui::Begin(window_name(id).c_str(), nullptr,
                 painted ? kFixed | ImGuiWindowFlags_NoBackground : kFixed);
    if (painted)
        outer_border();
}

void PanelLayout::end_central() {
    ImGui::End();
    ImGui::PopStyleVar(3);
}

} // namespace cv::gui::ui
