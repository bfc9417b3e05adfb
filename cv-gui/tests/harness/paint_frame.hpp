#pragma once
// One ImGui frame without a renderer for painting tests: a context with
// the editor's fonts, vertex offsets allowed as the GL3 renderer allows
// them, and a draw list to paint on.

#include <imgui.h>

#include "ui/core/context.hpp"
#include "ui/widgets/style.hpp"

namespace cv::gui::test {

class PaintFrame {
  public:
    explicit PaintFrame(bool dark = false) {
        prev_ = ImGui::GetCurrentContext();
        ctx_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(ctx_);
        ImGuiIO &io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        ui::install(ui_);
        style::setup(dark, 1.0f);
        ImGui::NewFrame();
    }
    ~PaintFrame() {
        ImGui::EndFrame();
        ImGui::DestroyContext(ctx_);
        ImGui::SetCurrentContext(prev_);
    }
    PaintFrame(const PaintFrame &) = delete;
    PaintFrame &operator=(const PaintFrame &) = delete;

    ImDrawList &list() { return *ImGui::GetBackgroundDrawList(); }

  private:
    ImGuiContext *ctx_ = nullptr, *prev_ = nullptr;
    ui::Context ui_;
};

} // namespace cv::gui::test
