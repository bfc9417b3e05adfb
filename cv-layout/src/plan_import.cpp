/*
 * Turns import arguments into specs and decides whether two open track ends fit together. A path
 * may carry trailing ":z=" and ":name=" options, which are peeled off from the right so that
 * colons inside the path survive. A bad value fails with a message quoting the argument.
 */
#include "cv/layout/plan_import.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv {

namespace {

struct Option {
    bool is_z = false;
    std::string_view value;
};

// A decimal number with optional sign, fraction and exponent, nothing else.
std::optional<double> parse_number(std::string_view s) {
    if (s.empty())
        return std::nullopt;
    std::string_view body = s;
    if (body.front() == '+' || body.front() == '-')
        body.remove_prefix(1);
    // from_chars takes neither a leading '+' nor "inf"/"nan" spelled out;
    // only digits, '.', 'e'/'E' and exponent signs may follow the sign.
    if (body.empty() ||
        !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.'))
        return std::nullopt;
    double v = 0;
    // from_chars stops quietly at the first character it cannot use, so "12x" would read as 12;
    // comparing end with the end of the text rejects it.
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec != std::errc() || end != body.data() + body.size())
        return std::nullopt;
    return s.front() == '-' ? -v : v;
}

std::string default_name(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = file.rfind('.');
    // A leading dot belongs to the name: ".plan" stays whole, while "dir/a.b.xml" gives "a.b".
    if (dot != std::string_view::npos && dot != 0)
        file = file.substr(0, dot);
    return std::string(file);
}

} // namespace

Result<ImportSpec> ImportSpec::parse(std::string_view argument) {
    std::size_t end = argument.size();
    std::vector<Option> options; // right to left
    // For "p:z=3:name=A" the first pass takes "name=A" and moves end to 5, the second takes "z=3"
    // and moves it to 1, leaving "p". The first piece that is no option stops the scan, so it and
    // all before it stay in the path.
    while (end > 0) {
        std::size_t colon = argument.rfind(':', end - 1);
        if (colon == std::string_view::npos)
            break;
        std::string_view cand = argument.substr(colon + 1, end - colon - 1);
        if (cand.size() >= 2 && cand.starts_with("z="))
            options.push_back({true, cand.substr(2)});
        else if (cand.size() >= 5 && cand.starts_with("name="))
            options.push_back({false, cand.substr(5)});
        else
            break;
        end = colon;
    }
    ImportSpec spec;
    spec.path = std::string(argument.substr(0, end));
    spec.name = default_name(spec.path);
    // Walked in written order, so a repeated option takes its last value and the leftmost bad one
    // is reported.
    for (auto it = options.rbegin(); it != options.rend(); ++it) {
        if (it->is_z) {
            auto z = parse_number(it->value);
            if (!z)
                return fail(fmt::format("bad height offset in {}", argument));
            spec.z = *z;
        } else {
            // The name becomes part of the merged layout's file name.
            if (it->value.find_first_of("/\\") != std::string_view::npos ||
                it->value.find("..") != std::string_view::npos)
                return fail(fmt::format("bad plan name in {}", argument));
            spec.name = std::string(it->value);
            spec.named = true;
        }
    }
    return spec;
}

Result<std::vector<ImportSpec>> parse_import_specs(const std::vector<std::string> &arguments) {
    std::vector<ImportSpec> out;
    out.reserve(arguments.size());
    for (const std::string &a : arguments) {
        auto s = ImportSpec::parse(a);
        // One bad argument discards the specs already parsed.
        if (!s.ok())
            return s.take_error();
        out.push_back(std::move(*s));
    }
    return out;
}

std::optional<PlanEnd> PlanEnd::at_node(const Layout &l, std::string_view node) {
    auto end = open_end_at(l, node);
    if (!end)
        return std::nullopt;
    auto pose = end_pose(l, *end);
    if (!pose)
        return std::nullopt;
    const Edge *e = edge_by_id(l, end->edge);
    if (!e)
        return std::nullopt;
    return PlanEnd{std::string(node), e->source.plan, pose->x, pose->y, pose->heading, pose->z};
}

bool ends_meet(const PlanEnd &a, const PlanEnd &b, const EndTolerance &tol) {
    double dist = std::hypot(a.x - b.x, a.y - b.y);
    // Ends that meet face opposite ways: headings 270 and 90 compare 270 with 270, a difference of
    // 0.
    double angle = std::abs(heading_diff(a.heading, b.heading + 180.0));
    double dz = std::abs(a.z - b.z);
    // The comparisons are strict, so a zero tolerance matches nothing, and a NaN in any coordinate
    // makes the ends not meet.
    return dist < tol.distance_mm && angle < tol.angle_deg && dz < tol.height_mm;
}

} // namespace cv
