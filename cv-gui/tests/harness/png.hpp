#pragma once
// Reading the editor's frame pictures in tests.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "ui/core/probe.hpp"

namespace cv::gui::test {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // rows top down
};

std::optional<Picture> read_png(const std::filesystem::path &file);

// Whether some pixel inside the widget's rectangle lies within `tolerance`
// of the colour in each channel.
bool has_colour(const Picture &p, const ui::ProbeEntry &where, std::uint8_t r, std::uint8_t g,
                std::uint8_t b, int tolerance = 8);

} // namespace cv::gui::test
