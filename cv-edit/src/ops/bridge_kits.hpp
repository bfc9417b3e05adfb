#pragma once
// Bridge and ramp kits of the kit catalogue.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cv/layout/track.hpp"

namespace cv::tracklib {
struct Kit;
struct KitFile;
} // namespace cv::tracklib

namespace cv::edit::bridges {

// The kit when its category is exactly "ramp" or "bridge".
const tracklib::Kit *as_bridge_kit(const tracklib::Kit *kit);
// "<maker> <part_no>", or "ramp pieces" without a kit.
std::string ramp_label(const std::optional<KitRef> &kit);
// (maker, kit) of every ramp or bridge kit, in file order and kit order.
std::vector<std::pair<std::string, const tracklib::Kit *>>
bridge_kit_entries(const std::vector<const tracklib::KitFile *> &files);

} // namespace cv::edit::bridges
