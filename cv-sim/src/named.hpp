#pragma once
// Finding a layout object's sub-record (a position, state or stop) by name.

#include <cstddef>
#include <optional>
#include <string_view>

namespace cv::sim {

// The position of the first element whose `name` is exactly `name`.
template <class List>
std::optional<std::size_t> index_of_name(const List &list, std::string_view name) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return i;
    return std::nullopt;
}

} // namespace cv::sim
