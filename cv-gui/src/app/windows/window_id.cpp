#include "app/windows/window_id.hpp"

#include <array>

#include "app/app.hpp"
#include "app/modules/module_wizard.hpp"
#include "app/terrain/frame_grid.hpp"
#include "app/windows/inventories.hpp"
#include "app/windows/print_edit.hpp"
#include "cv/base/check.hpp"

namespace cv::gui {

namespace {

// What a window's state is, what opening it and closing it do.
struct WindowState {
    WindowId id;
    bool (*open)(const App &);
    void (*show)(App &); // none: the window opens with its content elsewhere
    void (*drop)(App &);
};

// `flag` may be a member of one of the records App is made of.
template <auto flag> constexpr WindowState flag_window(WindowId id) {
    return {id, [](const App &a) { return a.*flag; }, [](App &a) { a.*flag = true; },
            [](App &a) { a.*flag = false; }};
}

constexpr std::array kWindows{
    WindowState{WindowId::Connect, [](const App &a) { return a.connect.has_value(); }, nullptr,
                [](App &a) { a.connect.reset(); }},
    WindowState{WindowId::Print, [](const App &a) { return a.print_options.has_value(); },
                [](App &a) {
                    a.print_options = fresh_print_options(false);
                    a.print_picking = {};
                },
                [](App &a) { a.close_print(); }},
    flag_window<&App::substructure_open>(WindowId::Substructure),
    flag_window<&App::rules_open>(WindowId::DesignRules),
    flag_window<&App::parts_open>(WindowId::PartsList),
    WindowState{WindowId::Inventories,
                [](const App &a) { return a.inventories_window.has_value(); },
                [](App &a) {
                    if (a.inventories_window)
                        inventories::flush(a, *a.inventories_window);
                    // No choice yet: the first frame picks the plan's inventory.
                    a.inventories_window = InventoriesWindowState{};
                },
                [](App &a) { a.inventories_window.reset(); }},
    flag_window<&App::photos_open>(WindowId::Photos),
    flag_window<&App::props_open>(WindowId::PlanSettings),
    // The save window opens on an empty name; it saves the selected pieces.
    WindowState{WindowId::SaveCombination,
                [](const App &a) { return a.combo_save_name.has_value(); },
                [](App &a) { a.combo_save_name = std::string(); },
                [](App &a) { a.combo_save_name.reset(); }},
    WindowState{WindowId::FrameGrid, [](const App &a) { return a.frame_grid.has_value(); },
                [](App &a) { a.frame_grid = default_frame_grid(a.layout()); },
                [](App &a) { a.frame_grid.reset(); }},
    WindowState{WindowId::NewModule, [](const App &a) { return a.module_wizard.has_value(); },
                [](App &a) { a.module_wizard = ModuleWizard{}; },
                [](App &a) { a.module_wizard.reset(); }},
    flag_window<&App::own_models_open>(WindowId::OwnModels),
    flag_window<&App::settings_open>(WindowId::Settings),
    WindowState{WindowId::ImportReport, [](const App &a) { return a.import_summary.has_value(); },
                nullptr, [](App &a) { a.import_summary.reset(); }},
    flag_window<&App::shortcuts_open>(WindowId::Shortcuts),
    flag_window<&App::problems_open>(WindowId::Problems),
};

constexpr bool in_enum_order() {
    for (std::size_t i = 0; i < kWindows.size(); ++i)
        if (kWindows[i].id != WindowId(i))
            return false;
    return kWindows.size() == std::size_t(WindowId::Problems) + 1;
}
static_assert(in_enum_order(), "one row per window, in the enum's order");

constexpr std::array<WindowId, kWindows.size()> ids() {
    std::array<WindowId, kWindows.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = kWindows[i].id;
    return out;
}
constexpr std::array kIds = ids();

const WindowState &row(WindowId id) {
    return kWindows[static_cast<std::size_t>(id)];
}

} // namespace

std::span<const WindowId> all_windows() {
    return kIds;
}

bool window_open(const App &app, WindowId id) {
    return row(id).open(app);
}

bool opens_empty(WindowId id) {
    return row(id).show != nullptr;
}

void open_window(App &app, WindowId id) {
    const WindowState &r = row(id);
    CV_CHECK(r.show, "this window opens with its content, not on its own");
    r.show(app);
}

void App::show_window(WindowId id) {
    open_window(*this, id);
}

void close_window(App &app, WindowId id) {
    row(id).drop(app);
}

void toggle_window(App &app, WindowId id) {
    if (window_open(app, id))
        close_window(app, id);
    else
        open_window(app, id);
}

} // namespace cv::gui
