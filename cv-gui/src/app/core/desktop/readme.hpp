#pragma once
// The README that is installed with the programs, which the Help menu
// opens. It lies at the same place from the editor's folder in an
// installed prefix and in the build tree (`bin/../share/doc/corvane`).

#include <filesystem>
#include <optional>

namespace cv::gui::readme {

// The README's path relative to the editor's folder.
std::filesystem::path from_editor();
// Where the README belongs beside an editor in `exe_dir`, whether or not
// it is there; none when the editor's folder is not known.
std::optional<std::filesystem::path> beside(const std::optional<std::filesystem::path> &exe_dir);

} // namespace cv::gui::readme
