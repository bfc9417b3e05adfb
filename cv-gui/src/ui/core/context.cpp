/*
 * Stores the UI state's address in ImGui's user data and registers two settings handlers that hold
 * pointers into the same object. The Context therefore has to stay at its address while ImGui may
 * still read or write settings. `install` must run before `context`, which checks for a null
 * pointer.
 */
#include "ui/core/context.hpp"

#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "cv/base/check.hpp"
#include "ui/canvas/canvas_kept.hpp"
#include "ui/inspector/blocks_kept.hpp"
#include "ui/run/run_kept.hpp"
#include "ui/terrain/terrain_kept.hpp"

namespace cv::gui::ui {

namespace {

// The position is the numeric Appearance value, for reading and writing alike, so a new order
// would change what saved settings mean.
constexpr const char *kThemeNames[] = {"system", "light", "dark"};

void install_appearance_handler(Context &ctx) {
    ImGuiSettingsHandler h;
    h.TypeName = "Corvane";
    h.TypeHash = ImHashStr("Corvane");
    h.UserData = &ctx;
    h.ReadOpenFn = [](ImGuiContext *, ImGuiSettingsHandler *hh, const char *name) -> void * {
        // For a null entry ImGui skips the section's lines.
        return std::strcmp(name, "appearance") == 0 ? hh->UserData : nullptr;
    };
    h.ReadLineFn = [](ImGuiContext *, ImGuiSettingsHandler *, void *entry, const char *line) {
        auto *c = static_cast<Context *>(entry);
        // "theme=dark" matches at index 2; an unknown name matches nothing and leaves the
        // preference as it was.
        for (int i = 0; i < 3; ++i)
            if (std::strncmp(line, "theme=", 6) == 0 && std::strcmp(line + 6, kThemeNames[i]) == 0)
                c->appearance = static_cast<Appearance>(i);
    };
    h.WriteAllFn = [](ImGuiContext *, ImGuiSettingsHandler *hh, ImGuiTextBuffer *out) {
        const auto *c = static_cast<const Context *>(hh->UserData);
        out->appendf("[Corvane][appearance]\ntheme=%s\n\n",
                     kThemeNames[static_cast<int>(c->appearance)]);
    };
    ImGui::GetCurrentContext()->SettingsHandlers.push_back(h);
}

} // namespace

// The records are only declared in the header; they are complete here, as make_unique and the
// destructor need.
Context::Context()
    : canvas(std::make_unique<CanvasKept>()), terrain(std::make_unique<TerrainKept>()),
      run(std::make_unique<RunKept>()), blocks(std::make_unique<BlocksKept>()) {}

Context::~Context() = default;

void install(Context &ctx) {
    ImGui::GetIO().UserData = &ctx;
    ctx.panels.install_settings_handler();
    install_appearance_handler(ctx);
}

Context &context() {
    void *p = ImGui::GetIO().UserData;
    CV_CHECK(p != nullptr, "the ImGui context has no UI state: ui::install first");
    return *static_cast<Context *>(p);
}

} // namespace cv::gui::ui
