#pragma once
// How the frame around every change guards the content of locked layers,
// and what it answers when a change would touch it.

#include <string_view>

namespace cv::edit {

inline constexpr std::string_view kLockedLayerMessage =
    "that would change something on a locked layer";

// How the frame guards locked layers for one command. The layer operations
// (renaming, adding, moving, showing, locking, merging and splitting layers)
// are exempt; every other command is guarded.
enum class Guard : unsigned char { guarded, exempt };

} // namespace cv::edit
