/*
 * Draws the two add menus and their pick lists anew each frame. A menu hands its list to
 * `submenu`, which runs it only while open; a click on a row places that item on `edge` and closes
 * the popup.
 */
#include "ui/canvas/pick_lists.hpp"

#include <imgui.h>

#include "app/canvas/tools/pick_lists.hpp"
#include "cv/i18n/lookup.hpp"
#include "ui/core/context.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::ui {

namespace {

template <class List> void submenu(std::string_view key, List list) {
    const std::string title = i18n::tr(key);
    const bool open = ImGui::BeginMenu(label(title, key).c_str());
    probe_item(key, title, open ? "open" : "");
    // `EndMenu` may be called only when `BeginMenu` returned true, so a closed menu leaves here.
    if (!open)
        return;
    list();
    ImGui::EndMenu();
}

} // namespace

void bridge_kit_list(Editor &ed, std::string_view edge, double at) {
    for (const KitRow &kit : bridge_kit_rows())
        if (button(kit.label, "bridge-kit/" + kit.maker + "/" + kit.part_no, kit.tip)) {
            place_bridge_kit(ed, kit, edge, at);
            ImGui::CloseCurrentPopup();
        }
}

void signal_kind_list(Editor &ed, std::string_view edge, double at) {
    for (SignalKind kind : kSignalKinds) {
        // The key serves twice: translated as the button's text, and unchanged as its identifier
        // in whichever language is shown.
        const std::string key = signal_kind_key(kind);
        if (button(i18n::tr(key), key)) {
            place_signal_kind(ed, kind, edge, at);
            ImGui::CloseCurrentPopup();
        }
    }
}

void bridge_add_menu(Editor &ed, std::string_view edge, double at) {
    submenu("bridge-add", [&] { bridge_kit_list(ed, edge, at); });
}

void signal_add_menu(Editor &ed, std::string_view edge, double at) {
    submenu("sig-add", [&] { signal_kind_list(ed, edge, at); });
}

} // namespace cv::gui::ui
