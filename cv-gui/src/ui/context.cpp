/*
 * Ties a Context to ImGui by a plain pointer, which owns nothing, so the Context must outlive its
 * use there.
 */
#include "ui/context.hpp"

#include <imgui.h>

#include "cv/base/check.hpp"

namespace cv::gui::ui {

void install(Context &ctx) {
    ImGui::GetIO().UserData = &ctx;
    ctx.panels.install_settings_handler();
}

Context &context() {
    void *p = ImGui::GetIO().UserData;
    CV_CHECK(p != nullptr, "the ImGui context has no UI state: ui::install first");
    return *static_cast<Context *>(p);
}

} // namespace cv::gui::ui
