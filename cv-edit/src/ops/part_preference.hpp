#pragma once
// Which library part a template takes first: parts whose description does
// not say "light", then those whose note does not say "discontinued".

#include <utility>

namespace cv::tracklib {
struct PartEntry;
}

namespace cv::edit {

// (light, discontinued); a stable sort by it puts the preferred parts first.
std::pair<bool, bool> preference_key(const tracklib::PartEntry &entry);

} // namespace cv::edit
