#pragma once
// The entry of a menu under its key, submenus searched too.

#include <string_view>
#include <vector>

#include "app/core/menus.hpp"

namespace cv::gui::test {

inline const MenuEntry *find_entry(const std::vector<MenuEntry> &entries, std::string_view key) {
    for (const MenuEntry &e : entries) {
        if (e.key == key)
            return &e;
        if (const MenuEntry *inner = find_entry(e.entries, key))
            return inner;
    }
    return nullptr;
}

} // namespace cv::gui::test
