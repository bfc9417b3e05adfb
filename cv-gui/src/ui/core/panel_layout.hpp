#pragma once
// Panels along the window's edges and the central area between them, as
// ImGui 1.86 has no docking: each panel is a fixed window laid against the
// side of the area still free, the first added outermost. Resizable panels
// keep the size the user dragged their splitter to, in imgui.ini under the
// panel's id.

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
};

class PanelLayout {
  public:
    // The whole area to share, at the start of every frame.
    void begin(ImVec2 pos, ImVec2 size);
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

  private:
    // What the panel gets of the free area now: 0 when it gives way.
    float extent(const PanelSpec &spec) const;
    std::map<std::string, float> sizes_;  // the user's sizes, persisted
    std::map<std::string, float> fitted_; // measured content, per frame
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
