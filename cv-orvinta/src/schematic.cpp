#include "cv/orvinta/schematic.hpp"

#include <array>

#include "util.hpp"

namespace cv::ov {

namespace {

constexpr std::array<std::string_view, 8> kTexts{"n", "ne", "e", "se", "s", "sw", "w", "nw"};
constexpr std::array<std::pair<std::int64_t, std::int64_t>, 8> kSteps{
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

} // namespace

std::optional<CellDir> parse_direction(std::string_view text) {
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (kTexts[i] == text)
            return static_cast<CellDir>(i);
    return std::nullopt;
}

std::string_view direction_text(CellDir d) { return kTexts[static_cast<std::size_t>(d) & 7u]; }

std::pair<std::int64_t, std::int64_t> step_of(CellDir d) { return kSteps[static_cast<std::size_t>(d) & 7u]; }

json::Value straight_track_placement(std::string_view panel, std::string_view placement_id, std::int64_t x,
                                     std::int64_t y, CellDir d) {
    const bool ew = d == CellDir::e || d == CellDir::w;
    return detail::obj({
        {"placement_id", json::Value(placement_id)},
        {"element_type", json::Value("core.track")},
        {"panel", json::Value(panel)},
        {"geometry", detail::obj({{"cell", json::Value(json::Array{json::Value(x), json::Value(y)})}})},
        {"form", json::Value("straight")},
        {"orientation", json::Value(ew ? "ew" : "ns")},
    });
}

} // namespace cv::ov
