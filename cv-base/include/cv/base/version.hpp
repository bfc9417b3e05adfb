#pragma once
// The version of Corvane's programs and libraries: the project's version in
// CMake, which the installed package reports too.

#include <string>
#include <string_view>

namespace cv {

inline constexpr std::string_view kVersion = "0.2.0";

// What `-V` and `--version` print, without the line feed: "cv-sim 0.2.0".
inline std::string version_line(std::string_view program) {
    return std::string(program) + " " + std::string(kVersion);
}

} // namespace cv
