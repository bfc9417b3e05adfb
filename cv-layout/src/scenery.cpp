/*
 * Gives boards and placeholders their geometry: bounds, numbered sides and corners with ground
 * heights, and an outline placed in the plan. Sides, corners and edge heights share one numbering,
 * in which side k starts at corner k. A lookup with a number outside the outline returns an error
 * that names the board. A placeholder also has a short text form, which `code` writes with sizes
 * rounded to 0.1 mm and `parse_code` reads back.
 */
#include "cv/layout/scenery.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace cv {

std::optional<Bounds2> Board::bounds() const {
    if (outline.empty())
        return std::nullopt;
    Bounds2 b{outline[0], outline[0]};
    // fmin/fmax keep the other operand when one is NaN, so a NaN corner
    // leaves the bounds as they were (a NaN first corner is replaced by the next).
    for (const Vec2 &p : outline) {
        b.min.x = std::fmin(b.min.x, p.x);
        b.min.y = std::fmin(b.min.y, p.y);
        b.max.x = std::fmax(b.max.x, p.x);
        b.max.y = std::fmax(b.max.y, p.y);
    }
    return b;
}

Board Board::rectangle(std::string name, double width, double depth) {
    Board b;
    b.name = std::move(name);
    b.outline = {{0, 0}, {width, 0}, {width, depth}, {0, depth}};
    return b;
}

namespace {

std::string board_label(const Board &b) {
    return b.name.empty() ? std::string("board") : "board " + b.name;
}

} // namespace

Result<BoardSide> Board::side(std::size_t k) const {
    if (k >= outline.size())
        return fail(fmt::format("{} has no side {}: its outline has {} sides", board_label(*this),
                                k, outline.size()));
    // The modulo closes the ring: with 4 corners, side 3 runs from corner 3 back to corner 0.
    return BoardSide{outline[k], outline[(k + 1) % outline.size()]};
}

Result<double> Board::corner_ground_z(std::size_t k) const {
    if (k >= outline.size())
        return fail(fmt::format("{} has no corner {}: its outline has {} corners",
                                board_label(*this), k, outline.size()));
    // No edge heights at all means a flat board at `z_mm`. In a list that is present, an unset
    // entry falls back to `z_mm` too, but a list too short to hold corner k is an error.
    if (edge_z_mm.empty())
        return z_mm;
    if (k >= edge_z_mm.size())
        return fail(fmt::format("{} has {} edge heights for {} corners", board_label(*this),
                                edge_z_mm.size(), outline.size()));
    return edge_z_mm[k].value_or(z_mm);
}

Status Board::check_sides() const {
    auto check = [this](const std::vector<std::size_t> &sides, std::string_view what) -> Status {
        for (std::size_t k : sides)
            if (k >= outline.size())
                return fail(fmt::format("{} names {} side {}, but its outline has {} sides",
                                        board_label(*this), what, k, outline.size()));
        return {};
    };
    CV_TRY(check(free_sides, "free"));
    CV_TRY(check(wall_sides, "wall"));
    CV_TRY(check(backdrop_sides, "backdrop"));
    // The count must match exactly here, so a list that is too long is refused as well, which
    // `corner_ground_z` would let pass.
    if (!edge_z_mm.empty() && edge_z_mm.size() != outline.size())
        return fail(fmt::format("{} has {} edge heights for {} corners", board_label(*this),
                                edge_z_mm.size(), outline.size()));
    return {};
}

std::vector<Vec2> Placeholder::outline(double x, double y, double heading) const {
    double a = length_mm / 2, b = width_mm / 2;
    std::vector<Vec2> pts;
    if (round) {
        pts.reserve(48);
        for (int i = 0; i < 48; ++i) {
            // 48 steps of 7.5 degrees make the full 360, so the last point lies at 352.5 degrees
            // and the first is not repeated.
            double t = deg_to_rad(i * 7.5);
            pts.push_back({a * std::cos(t), b * std::sin(t)});
        }
    } else {
        pts = {{-a, -b}, {a, -b}, {a, b}, {-a, b}};
    }
    double h = deg_to_rad(heading), c = std::cos(h), s = std::sin(h);
    // Turns about the centre before moving: at heading 90 the corner (a, -b) becomes (b, a), and
    // only then are x and y added.
    for (Vec2 &p : pts)
        p = {p.x * c - p.y * s + x, p.x * s + p.y * c + y};
    return pts;
}

namespace {

// Rounded to 0.1 mm, in the shortest form that reads back ("100", "12.5").
std::string tenth(double v) {
    double r = std::round(v * 10.0) / 10.0;
    if (r == 0)
        r = 0; // no "-0"
    return fmt::format("{}", r);
}

std::optional<double> parse_number(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    double v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up: "12.5mm" stops at the "m" and gives nothing.
    if (ec != std::errc{} || ptr != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace

std::string Placeholder::code() const {
    return fmt::format("{} {}x{}x{}", round ? "round" : "box", tenth(length_mm), tenth(width_mm),
                       tenth(height_mm));
}

std::optional<Placeholder> Placeholder::parse_code(std::string_view text) {
    auto blank = text.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    std::string_view kind = text.substr(0, blank), rest = text.substr(blank + 1);
    if (kind != "round" && kind != "box")
        return std::nullopt;
    double v[3];
    std::size_t n = 0;
    // "100x50x12.5" is read as 100, 50 and 12.5. A trailing "x" leaves an empty last piece, which
    // `parse_number` refuses.
    while (true) {
        auto x = rest.find('x');
        std::string_view piece = rest.substr(0, x);
        auto num = parse_number(piece);
        // The count is tested before the store, so a fourth number never writes past `v`. The
        // negated comparison refuses NaN along with zero and negative sizes.
        if (!num || n == 3 || !(*num > 0))
            return std::nullopt;
        v[n++] = *num;
        if (x == std::string_view::npos)
            break;
        rest = rest.substr(x + 1);
    }
    if (n != 3)
        return std::nullopt;
    Placeholder p;
    p.length_mm = v[0];
    p.width_mm = v[1];
    p.height_mm = v[2];
    p.round = kind == "round";
    return p;
}

} // namespace cv
