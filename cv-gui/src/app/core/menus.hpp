#pragma once
// The main menu bar as plain records, rebuilt from the application state
// every frame: the UI draws them and hands back the one command chosen.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/keys.hpp"

namespace cv::gui {

class App;

inline constexpr std::string_view kProductVersion = "0.2.0";

// What a chosen menu item does; `action` and `path` only for the kinds
// that carry them.
struct MenuCommand {
    enum class Kind : std::uint8_t {
        Action,
        OpenRecent,
        Import,
        OpenTrains,
        SaveTrains,
        ManageInventories,
        AddHelix,
        Settings,
        DesignRules,
        PlanSettings,
        Photos,
        OwnModels,
        ToggleFaintHidden,
        ToggleHiddenOnly,
        ToggleJoints,
        ToggleShareNetwork,
        ImportRules,
        ExportRules,
        Substructure,
        ClearTerrain,
        AddModule,
        NewModule,
        Readme,
    };
    Kind kind = Kind::Action;
    Action action{};
    std::string path;
    bool operator==(const MenuCommand &) const = default;

    static MenuCommand of(Action a) { return MenuCommand{Kind::Action, a, {}}; }
    static MenuCommand of(Kind k) { return MenuCommand{k, {}, {}}; }
};

// One entry of a menu. An item is clickable (a check box when `checked`
// is set); a submenu holds `entries`; a label is weak text. `key` is the
// entry's message key, under which the UI reports it.
struct MenuEntry {
    enum class Kind : std::uint8_t { Item, Submenu, Separator, Label };
    Kind kind = Kind::Item;
    std::string key;
    std::string label; // already translated; the title of a submenu
    std::optional<std::string> tooltip;
    MenuCommand command;
    bool enabled = true;
    std::optional<bool> checked;
    std::optional<Action> shortcut; // whose key text is shown
    std::vector<MenuEntry> entries;
};

struct Menu {
    std::string key;
    std::string title;
    std::vector<MenuEntry> entries;
};

// File, Edit, Layout, View and Help as the application state has them now,
// in the current language.
std::vector<Menu> main_menu(const App &ed);

// The key text shown beside an item: the action's shortcut, empty for none.
std::string menu_key_text(const MenuEntry &entry);

} // namespace cv::gui
