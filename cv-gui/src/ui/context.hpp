#pragma once
// The UI's own state beside an ImGui context: the panel layout and the
// probe. It is reached through the context (ImGuiIO::UserData), so two
// contexts in one process never share it.

#include "ui/panel_layout.hpp"
#include "ui/probe.hpp"

namespace cv::gui::ui {

struct Context {
    PanelLayout panels;
    Probe *probe = nullptr; // set by tests and by CV_GUI_PROBE
    bool dark = true;
};

// Ties `ctx` to the current ImGui context; before its first frame.
void install(Context &ctx);
// The state tied to the current ImGui context.
Context &context();

// "text###key": the text shown, the key that names the widget for ImGui's
// memory and for the probe.
std::string label(std::string_view text, std::string_view key);

} // namespace cv::gui::ui
