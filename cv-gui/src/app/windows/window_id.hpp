#pragma once
// The editor's windows by name, and the one way to open, close or toggle
// any of them. A window's open state is its own field (a flag, or the state
// it shows while that is set); the menus, keys and buttons that show a
// window all go through `open_window`.

#include <cstdint>
#include <span>

namespace cv::gui {

class Editor;

// In the order the windows are drawn: when several appear in one frame,
// a later one stands over an earlier one and steps down the cascade.
enum class WindowId : std::uint8_t {
    Connect, // the Connect tool's dialog, opened with its two ends
    Print,
    Substructure,
    DesignRules,
    PartsList,
    Inventories,
    Photos,
    PlanSettings,
    SaveCombination,
    FrameGrid,
    NewModule,
    OwnModels,
    Settings,
    ImportReport, // opened by an import with what it brought
    Shortcuts,
    Problems, // the problems list: a panel under the plan, opened as a window is
    Helix,    // the helix's values before it is laid
};

// Every window, in the enum's order.
std::span<const WindowId> all_windows();

bool window_open(const Editor &ed, WindowId id);
// Whether `open_window` can show it: the connect dialog and the import
// report open with their content (two ends, an import's summary) instead.
bool opens_empty(WindowId id);
// Shows the window as its menu item, key or button does. A window that
// opens on fresh values (print options, a new module, the frame grid, an
// empty combination name, the inventories on the plan's own) starts anew
// even when it was open; a window with a flag keeps what it shows.
void open_window(Editor &ed, WindowId id);
// Drops the window as the key that toggles it does: its flag or state goes.
// What a window's own close button does on the way (writing typed values,
// withdrawing the shown photo) stays with that button.
void close_window(Editor &ed, WindowId id);
void toggle_window(Editor &ed, WindowId id);

} // namespace cv::gui
