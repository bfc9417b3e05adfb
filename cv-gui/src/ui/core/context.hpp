#pragma once
// The UI's own state beside an ImGui context: the panel layout and the
// probe. It is reached through the context (ImGuiIO::UserData), so two
// contexts in one process never share it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "app/core/appearance.hpp"
#include "cv/json/value.hpp"
#include "ui/core/panel_layout.hpp"
#include "ui/core/probe.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::ui {

class Textures;
struct CanvasKept;
struct TerrainKept;
struct RunKept;
struct BlocksKept;

struct Context {
    Context();
    ~Context();
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    PanelLayout panels;
    Probe *probe = nullptr; // set by tests and by CV_GUI_PROBE
    // The shortcuts of the last frame that ran any, and how many frames
    // ran some: the probe's "shortcuts-last" shows them until the next, as
    // a process reading the probe may come frames after the key.
    std::string last_shortcuts;
    std::uint64_t shortcut_frames = 0;
    bool dark = true;
    // The toolkit's memory for this run, never saved.
    ImGuiStorage temp;
    // What is typed in a text field until it loses focus, by field id.
    std::map<std::string, std::string> kept_texts;
    // Values ImGui cannot hold (pending edits), by widget id.
    std::map<ImGuiID, json::Value> temp_values;
    // The fonts of the last bake and the two themes' styles at its scale.
    style::Fonts fonts;
    ImGuiStyle light_style, dark_style;
    // The theme preference, kept in imgui.ini as [Corvane][appearance].
    Appearance appearance = Appearance::System;
    // The renderer's textures for the painter; none without a renderer.
    Textures *textures = nullptr;

    // What each feature keeps between this context's frames, in a record
    // declared in its folder (ui/canvas/canvas_kept.hpp,
    // ui/terrain/terrain_kept.hpp, ui/run/run_kept.hpp,
    // ui/inspector/blocks_kept.hpp), so that a panel
    // including this header reaches no feature.
    std::unique_ptr<CanvasKept> canvas;
    std::unique_ptr<TerrainKept> terrain;
    std::unique_ptr<RunKept> run;
    std::unique_ptr<BlocksKept> blocks;
};

// Ties `ctx` to the current ImGui context; before its first frame.
void install(Context &ctx);
// The state tied to the current ImGui context.
Context &context();

// "text###key": the text shown, the key that names the widget for ImGui's
// memory and for the probe.
std::string label(std::string_view text, std::string_view key);

} // namespace cv::gui::ui
