#pragma once
// Where the user's configuration (packs, kits, rule sets) lives.

#include <filesystem>
#include <optional>

namespace cv::tracklib {

// `CV_CONFIG_DIR` when set, its value unchanged (an empty value is the
// working directory); else `$XDG_CONFIG_HOME/Corvane` when that is an
// absolute path; else `$HOME/.config/Corvane`; none when no home is known
// either, and then every feature that stores files there is skipped. The
// folder is not created.
std::optional<std::filesystem::path> config_dir();

} // namespace cv::tracklib
