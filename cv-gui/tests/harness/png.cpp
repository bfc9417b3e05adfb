/*
 * Loads a frame picture as packed RGB and searches a widget's rectangle in it for a colour.
 */
#include "harness/png.hpp"

#include <cstdlib>

#include <stb_image.h>

namespace cv::gui::test {

std::optional<Picture> read_png(const std::filesystem::path &file) {
    int w = 0, h = 0, n = 0;
    // The 3 forces three channels whatever the file holds, as has_colour's indexing needs.
    unsigned char *data = stbi_load(file.c_str(), &w, &h, &n, 3);
    if (!data)
        return std::nullopt;
    Picture p{w, h, std::vector<std::uint8_t>(data, data + static_cast<std::size_t>(w) * h * 3)};
    stbi_image_free(data);
    return p;
}

bool has_colour(const Picture &p, const ui::ProbeEntry &e, std::uint8_t r, std::uint8_t g,
                std::uint8_t b, int tolerance) {
    auto near = [&](int a, int want) { return std::abs(a - want) <= tolerance; };
    // Edges are cut to whole pixels, the far one excluded: y 10.6 with h 5 covers rows 10 to 14.
    for (int y = static_cast<int>(e.y); y < static_cast<int>(e.y + e.h) && y < p.height; ++y)
        for (int x = static_cast<int>(e.x); x < static_cast<int>(e.x + e.w) && x < p.width; ++x) {
            // A widget may start left of or above the picture.
            if (x < 0 || y < 0)
                continue;
            const std::uint8_t *px = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
            if (near(px[0], r) && near(px[1], g) && near(px[2], b))
                return true;
        }
    return false;
}

} // namespace cv::gui::test
