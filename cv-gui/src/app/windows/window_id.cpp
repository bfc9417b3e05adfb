/*
 * Opens, closes and toggles the editor's windows through one table with a row of functions per
 * window. The public functions find the row by the enum's value and call it, while the state
 * itself stays in the editor's feature records. A window is open while its flag is true or its
 * optional is set. A compile-time check keeps table and enum in the same order, which the lookup
 * relies on.
 */
#include "app/windows/window_id.hpp"

#include <array>
#include <type_traits>

#include "app/canvas/track/parts.hpp"
#include "app/core/editor.hpp"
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
    // Plain function pointers, filled from lambdas without captures, let the table be constexpr; a
    // row reaches its state through the editor it is given.
    bool (*open)(const Editor &);
    void (*show)(Editor &); // none: the window opens with its content elsewhere
    void (*drop)(Editor &);
};

// The record of the editor a window's flag lies in.
template <class R> R &record_of(Editor &ed) {
    // The branch not taken is discarded at compile time, which it must be, as the two return
    // different types. A flag in a third record needs a branch of its own here, or it does not
    // compile.
    if constexpr (std::is_same_v<R, InspectorState>)
        return ed.inspector_state();
    else
        return ed.windows_state();
}
template <class R> const R &record_of(const Editor &ed) {
    if constexpr (std::is_same_v<R, InspectorState>)
        return ed.inspector_state();
    else
        return ed.windows_state();
}
// Takes the record's type out of a pointer to member. Only the bool form is defined, so a flag of
// another type is refused at compile time.
template <class> struct FlagOf;
template <class R> struct FlagOf<bool R::*> { using Record = R; };

// `flag` is a member of one of the feature records.
template <auto flag> constexpr WindowState flag_window(WindowId id) {
    using R = typename FlagOf<decltype(flag)>::Record;
    // `flag` is a template argument, not a captured value, so the lambdas still convert to
    // function pointers.
    return {id, [](const Editor &ed) { return record_of<R>(ed).*flag; },
            [](Editor &ed) { record_of<R>(ed).*flag = true; },
            [](Editor &ed) { record_of<R>(ed).*flag = false; }};
}

// A new window needs its row at the same place as its name in `WindowId`. The rows with a null
// `show` can be closed here but not opened.
constexpr std::array kWindows{
    WindowState{WindowId::Connect,
                [](const Editor &ed) { return ed.canvas_state().connect.has_value(); }, nullptr,
                [](Editor &ed) { ed.canvas_state().connect.reset(); }},
    WindowState{WindowId::Print,
                [](const Editor &ed) { return ed.windows_state().print_options.has_value(); },
                [](Editor &ed) {
                    ed.windows_state().print_options = fresh_print_options(false);
                    // The picking state is reset with the options, so nothing picked in an earlier
                    // print window carries over.
                    ed.windows_state().print_picking = {};
                },
                [](Editor &ed) { close_print(ed.windows_state(), ed.windows_jobs()); }},
    flag_window<&WindowsState::substructure_open>(WindowId::Substructure),
    flag_window<&WindowsState::rules_open>(WindowId::DesignRules),
    flag_window<&WindowsState::parts_open>(WindowId::PartsList),
    WindowState{WindowId::Inventories,
                [](const Editor &ed) { return ed.windows_state().inventories_window.has_value(); },
                [](Editor &ed) {
                    WindowsState &w = ed.windows_state();
                    // An open window's state is flushed before the assignment below replaces it.
                    if (w.inventories_window)
                        inventories::flush(ed, *w.inventories_window);
                    // No choice yet: the first frame picks the plan's inventory.
                    w.inventories_window = InventoriesWindowState{};
                },
                [](Editor &ed) { ed.windows_state().inventories_window.reset(); }},
    flag_window<&WindowsState::photos_open>(WindowId::Photos),
    flag_window<&InspectorState::props_open>(WindowId::PlanSettings),
    // The save window opens on an empty name; it saves the selected pieces.
    WindowState{WindowId::SaveCombination,
                [](const Editor &ed) { return ed.palette_state().combo_save_name.has_value(); },
                [](Editor &ed) { ed.palette_state().combo_save_name = std::string(); },
                [](Editor &ed) { ed.palette_state().combo_save_name.reset(); }},
    WindowState{WindowId::FrameGrid,
                [](const Editor &ed) { return ed.terrain_state().frame_grid.has_value(); },
                [](Editor &ed) { ed.terrain_state().frame_grid = default_frame_grid(ed.layout()); },
                [](Editor &ed) { ed.terrain_state().frame_grid.reset(); }},
    WindowState{WindowId::NewModule,
                [](const Editor &ed) { return ed.modules_state().module_wizard.has_value(); },
                [](Editor &ed) { ed.modules_state().module_wizard = ModuleWizard{}; },
                [](Editor &ed) { ed.modules_state().module_wizard.reset(); }},
    flag_window<&WindowsState::own_models_open>(WindowId::OwnModels),
    // Closed, the AI assistants are asked again when it next opens.
    WindowState{WindowId::Settings, [](const Editor &ed) { return ed.windows_state().settings_open; },
                [](Editor &ed) { ed.windows_state().settings_open = true; },
                [](Editor &ed) {
                    ed.windows_state().settings_open = false;
                    ed.windows_state().ai_states.reset();
                }},
    WindowState{WindowId::ImportReport,
                [](const Editor &ed) { return ed.windows_state().import_summary.has_value(); },
                nullptr, [](Editor &ed) { ed.windows_state().import_summary.reset(); }},
    flag_window<&WindowsState::shortcuts_open>(WindowId::Shortcuts),
    flag_window<&WindowsState::problems_open>(WindowId::Problems),
    WindowState{WindowId::Helix, [](const Editor &ed) { return ed.canvas_state().helix_params.has_value(); },
                [](Editor &ed) { tools::open_helix(ed); },
                [](Editor &ed) { ed.canvas_state().helix_params.reset(); }},
};

constexpr bool in_enum_order() {
    for (std::size_t i = 0; i < kWindows.size(); ++i)
        if (kWindows[i].id != WindowId(i))
            return false;
    // The loop alone would pass a table that lacks its last rows, so the count is checked too:
    // Helix has the value 16, so 17 rows are needed. The check counts on Helix being the last
    // name; a window added after it must take its place here.
    return kWindows.size() == std::size_t(WindowId::Helix) + 1;
}
static_assert(in_enum_order(), "one row per window, in the enum's order");

// Copies the ids out at compile time, because `all_windows` hands out a span and needs them side
// by side in static storage.
constexpr std::array<WindowId, kWindows.size()> ids() {
    std::array<WindowId, kWindows.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = kWindows[i].id;
    return out;
}
constexpr std::array kIds = ids();

// The index is not checked at run time; `id` must be one of the enum's names.
const WindowState &row(WindowId id) {
    return kWindows[static_cast<std::size_t>(id)];
}

} // namespace

std::span<const WindowId> all_windows() {
    return kIds;
}

bool window_open(const Editor &ed, WindowId id) {
    return row(id).open(ed);
}

bool opens_empty(WindowId id) {
    return row(id).show != nullptr;
}

void open_window(Editor &ed, WindowId id) {
    const WindowState &r = row(id);
    // Connect and ImportReport have no `show`, so this stops a call through a null pointer.
    // `opens_empty` tells beforehand whether a window may be opened this way.
    CV_CHECK(r.show, "this window opens with its content, not on its own");
    r.show(ed);
}

void close_window(Editor &ed, WindowId id) {
    // Every row has a `drop`, so no check like the one in `open_window` is needed.
    row(id).drop(ed);
}

void toggle_window(Editor &ed, WindowId id) {
    // For Connect and ImportReport this can only close: toggled while closed, they run into the
    // check in `open_window`.
    if (window_open(ed, id))
        close_window(ed, id);
    else
        open_window(ed, id);
}

} // namespace cv::gui
