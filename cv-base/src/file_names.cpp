/*
 * Looks for control characters in file names, to refuse a name or to show it escaped. A name to be
 * opened is refused for a NUL, which would end the C string early, while a name for output is
 * refused for any control character. The refusals themselves go through path_text, so the message
 * carries the name without raw controls.
 */
#include "cv/base/file_names.hpp"

#include <fmt/format.h>

#include "cv/base/utf8.hpp"

namespace cv {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The first control character of `name`; with `nul_only`, the first NUL.
std::optional<char32_t> first_control(std::string_view name, bool nul_only) {
    for (std::size_t i = 0; i < name.size();) {
        utf8::Decoded d = utf8::decode(name, i);
        if (d.length > 0 && (nul_only ? d.code_point == 0 : is_control(d.code_point)))
            return d.code_point;
        // A byte that is not valid UTF-8 is stepped over alone, so the scan moves on and still
        // sees what follows it.
        i += d.length > 0 ? d.length : 1;
    }
    return std::nullopt;
}

std::string control_reason(char32_t c) {
    return fmt::format("a file name cannot hold the control character U+{:04X}", static_cast<unsigned>(c));
}

Status name_error(const std::filesystem::path &name, char32_t c) {
    std::string out = path_text(name);
    out.append(": ");
    out.append(control_reason(c));
    return fail(std::move(out));
}

} // namespace

std::string path_text(const std::filesystem::path &name) {
    const std::string &s = name.native();
    if (!first_control(s, false))
        return s;
    std::string out;
    out.reserve(s.size() + 16);
    for (std::size_t i = 0; i < s.size();) {
        utf8::Decoded d = utf8::decode(s, i);
        std::size_t n = d.length > 0 ? d.length : 1;
        if (d.length > 0 && is_control(d.code_point))
            out.append(fmt::format("\\u{:04x}", static_cast<unsigned>(d.code_point)));
        else
            out.append(s, i, n);
        i += n;
    }
    return out;
}

std::optional<std::string> unopenable_reason(const std::filesystem::path &name) {
    if (auto c = first_control(name.native(), true))
        return control_reason(*c);
    return std::nullopt;
}

Status check_openable(const std::filesystem::path &name) {
    if (auto c = first_control(name.native(), true))
        return name_error(name, *c);
    return {};
}

Status check_output_name(const std::filesystem::path &name) {
    if (auto c = first_control(name.native(), false))
        return name_error(name, *c);
    return {};
}

} // namespace cv
