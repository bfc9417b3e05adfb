#pragma once
// The query "render": the plan as a PNG picture, in base64.

#include <optional>
#include <string>

#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit {

// The largest base64 text an answer carries: the server queues at most
// 16 MiB for a client, and a larger answer would drop it.
inline constexpr std::size_t kMaxPictureBase64 = std::size_t{12} << 20;

// The error text for a PNG of `png_bytes` whose base64 passes that; none
// when it fits.
std::optional<std::string> picture_too_large(std::size_t png_bytes);

json::Value render_query(const Layout &l, const json::Value &args);

} // namespace cv::edit
