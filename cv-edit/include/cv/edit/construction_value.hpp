#pragma once
// The benchwork construction settings as they travel in answers (the
// substructure answer's "settings"): an object with its members in key
// order, `preset` left out when empty and `metal_profiles` when false. The
// layout file keeps writing every key.

#include "cv/json/value.hpp"
#include "cv/layout/construction.hpp"

namespace cv::edit {

json::Value construction_value(const Construction &c);

} // namespace cv::edit
