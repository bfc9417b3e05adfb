/*
 * Picks the settings folder from CV_CONFIG_DIR, then XDG_CONFIG_HOME, then HOME, without creating
 * it or checking that it exists.
 */
#include "cv/tracklib/config_dir.hpp"

#include <cstdlib>
#include <string_view>

namespace cv::tracklib {

std::optional<std::filesystem::path> config_dir() {
    // Taken as it stands: no subfolder is appended, unlike below.
    if (const char *dir = std::getenv("CV_CONFIG_DIR"))
        return std::filesystem::path(dir);
    // The XDG base-directory rules ignore relative values.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::filesystem::path(xdg) / "Corvane";
    if (const char *home = std::getenv("HOME"); home && home[0] != '\0')
        return std::filesystem::path(home) / ".config" / "Corvane";
    return std::nullopt;
}

} // namespace cv::tracklib
