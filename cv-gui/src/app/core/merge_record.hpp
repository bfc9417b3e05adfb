#pragma once
// The last edit step that a following edit of the same label may fold
// into: its label, when it was made and the edit count it left.

#include <cstdint>
#include <optional>
#include <string>

namespace cv::gui {

struct MergeRecord {
    std::optional<std::string> label;
    double time = 0; // s, the input clock
    std::uint64_t edit_count = 0;
    bool operator==(const MergeRecord &) const = default;
};

} // namespace cv::gui
