/*
 * Builds an end plate from a segment and, when the lookup knows the profile, resizes it about the
 * segment's middle.
 */
#include "cv/edit/modules.hpp"

#include <cmath>

namespace cv::edit::modules {

EndPlate wizard_plate(std::string_view letter, Vec2 a, Vec2 b, std::string_view profile,
                      const PlateWidthLookup &builtin_width) {
    EndPlate p;
    p.name = std::string(letter);
    p.a = a;
    p.b = b;
    p.profile = std::string(profile);
    const std::optional<double> width = builtin_width ? builtin_width(profile) : std::nullopt;
    if (width) {
        const Vec2 m{(a.x + b.x) / 2, (a.y + b.y) / 2};
        double d = std::hypot(b.x - a.x, b.y - a.y);
        // Keeps the division below finite: coinciding points give direction (0, 0), so both ends
        // land on the middle.
        if (d < 1e-9)
            d = 1e-9;
        const Vec2 u{(b.x - a.x) / d, (b.y - a.y) / d};
        const double half = *width / 2;
        p.a = {m.x - u.x * half, m.y - u.y * half};
        p.b = {m.x + u.x * half, m.y + u.y * half};
    }
    return p;
}

} // namespace cv::edit::modules
