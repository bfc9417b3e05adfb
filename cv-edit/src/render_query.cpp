/*
 * Draws the plan as PNG and answers it as base64 text, refusing a picture whose encoded size
 * passes the limit before encoding it.
 */
#include "render_query.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "cv/base/base64.hpp"
#include "cv/edit/print.hpp"
#include "query_args.hpp"

namespace cv::edit {

std::optional<std::string> picture_too_large(std::size_t png_bytes) {
    // Base64 writes 4 characters for each started group of 3 bytes: 4 bytes give 4 * (6 / 3) = 8.
    // A PNG of exactly 9 MiB encodes to 12 MiB and still fits.
    const std::size_t encoded = 4 * ((png_bytes + 2) / 3);
    if (encoded <= kMaxPictureBase64)
        return std::nullopt;
    return fmt::format("the picture takes {:.1f} MB, more than an answer carries: ask for fewer px_per_mm",
                       static_cast<double>(encoded) / (1024.0 * 1024.0));
}

json::Value render_query(const Layout &l, const json::Value &args) {
    double px = 0.5;
    if (const json::Value *v = arg(args, "px_per_mm"); v && v->is_number())
        px = v->to_double();
    px = std::clamp(px, 0.1, 4.0);
    bool labels = true;
    if (const json::Value *v = arg(args, "part_numbers"); v && v->is_bool())
        labels = v->as_bool();
    auto png = print::plan_png(l, static_cast<float>(px), labels);
    if (!png.ok())
        return error_reply(png.error());
    if (auto big = picture_too_large(png->size()))
        return error_reply(std::move(*big));
    return json::Value(json::make_object({{"png_base64", json::Value(base64(*png))}}));
}

} // namespace cv::edit
