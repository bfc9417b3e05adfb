#pragma once
// Panels along the window's edges and the central area between them, as
// ImGui 1.86 has no docking: each panel is a fixed window laid against the
// side of the area still free, the first added outermost. Resizable panels
// keep the size the user dragged their splitter to, in imgui.ini under the
// panel's id. The resizable side panels share at most `kSideShare` of the
// window's width: past it those whose content flows narrow, and where that
// is not enough they fold to a strip with their icon, the innermost first,
// before the others do; a strip clicked unfolds its panel.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace cv::gui::ui {

enum class Side { Top, Bottom, Left, Right };

struct PanelSpec {
    std::string_view id{};
    Side side = Side::Top;
    // Top and bottom panels without a first size fit their content.
    std::optional<float> first_size{};
    float min_size = 0, max_size = 1e9f;
    ImVec2 padding{8, 8};
    std::optional<ImU32> fill{}; // the style's window colour when none
    bool scroll = false;         // a vertical scroll area
    bool menu_bar = false;
    // A resizable side panel whose content flows into any width (tiles,
    // a list) narrows, down to its smallest size, before panels fold.
    bool narrows = false;
    // A resizable side panel with a title (its message key) and an icon
    // folds to a strip of the icon when the window has no room for it;
    // without them it gives way whole.
    std::string_view fold_title{};
    char32_t fold_icon = 0;
};

class PanelLayout {
  public:
    // The whole area to share, at the start of every frame.
    void begin(ImVec2 pos, ImVec2 size);
    // The side panels that show this frame, in the order they are begun:
    // what each gets of the width (full, narrowed or folded), once after
    // `begin` and before the first panel.
    void plan_sides(const std::vector<PanelSpec> &shown);
    // Opens the panel's window, or none when the panel has no room left
    // (false: its body is not drawn this frame); `end_panel` closes it and,
    // for a resizable panel, adds its splitter.
    bool begin_panel(const PanelSpec &spec);
    void end_panel();
    // What is left, as one window; without a ground of its own when its
    // content paints one over all of it (`painted`), which spares the
    // renderer a window's worth of pixels each frame.
    void begin_central(std::string_view id, bool margin, bool painted = false);
    void end_central();
    // The splitters of the frame's resizable panels, over the panels.
    void end_frame();

    // The panel's size now (its stored one, its first size, or the fitted
    // height of the last frame).
    float size(std::string_view id) const;
    void set_size(std::string_view id, float size) { sizes_[std::string(id)] = size; }
    ImVec2 free_pos() const { return free_pos_; }
    // The windows of the panels opened this frame, in the order opened.
    const std::vector<ImGuiID> &windows() const { return windows_; }
    // Whether a panel that fits its content measured, this frame, another
    // size than it was given (its first frame, or its content grew or
    // shrank): the central area moves in the next frame.
    bool settling() const { return settling_; }

    // Makes the sizes persist in the ImGui context's ini file; once, before
    // the first frame.
    void install_settings_handler();

    // Points the resizable panels leave to the central area while the
    // window has them.
    static constexpr float kCentralMin = 200;
    // The share of the width the resizable side panels take at most: the
    // plan keeps the rest (at 1500 points the panels' first sizes fit).
    static constexpr float kSideShare = 0.555f;
    // Points of a folded panel's strip.
    static constexpr float kFoldStrip = 44;

  private:
    // What the panel gets of the free area now: 0 when it gives way.
    float extent(const PanelSpec &spec) const;
    std::map<std::string, float> sizes_;  // the user's sizes, persisted
    std::map<std::string, float> fitted_; // measured content, per frame
    // What `plan_sides` gave each side panel this frame: a width, or
    // kFolded for its strip.
    std::map<std::string, float, std::less<>> planned_;
    static constexpr float kFolded = -1;
    // The panel last unfolded from its strip: the others fold before it.
    std::string unfolded_;
    // The strip of a folded panel: its icon's button, which unfolds it.
    void fold_strip(const PanelSpec &spec, ImVec2 pos, ImVec2 size);
    ImVec2 free_pos_{}, free_size_{};
    std::optional<PanelSpec> open_;
    bool shown_ = false, settling_ = false;
    ImVec2 open_pos_{}, open_size_{};
    struct Splitter {
        PanelSpec spec;
        ImVec2 pos, size; // of its panel
    };
    std::vector<Splitter> splitters_;
    std::vector<ImGuiID> windows_;
    void splitter(const Splitter &s);
};

} // namespace cv::gui::ui
