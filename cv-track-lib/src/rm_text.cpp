// The texts of RailModeller containers: unscrambling and the choice of
// character encoding.

#include "cv/tracklib/rm_library.hpp"

#include <unicode/unistr.h>

#include <fmt/format.h>

#include "cv/base/utf8.hpp"

namespace cv::tracklib::rmlib {

namespace {

std::uint8_t combined(std::uint8_t a, std::uint8_t b, KeyCombine c) {
    switch (c) {
    case KeyCombine::Xor:
        return static_cast<std::uint8_t>(a ^ b);
    case KeyCombine::Add:
        return static_cast<std::uint8_t>(a + b);
    case KeyCombine::Subtract:
        return static_cast<std::uint8_t>(a - b);
    }
    return a;
}

// The inverse of `combined` in its first argument: the plain byte.
std::uint8_t plain_byte(std::uint8_t stored, std::uint8_t key, KeyCombine c) {
    switch (c) {
    case KeyCombine::Xor:
        return static_cast<std::uint8_t>(stored ^ key);
    case KeyCombine::Add:
        return static_cast<std::uint8_t>(stored - key);
    case KeyCombine::Subtract:
        return static_cast<std::uint8_t>(stored + key);
    }
    return stored;
}

std::string converted(std::string_view bytes, const char *codepage) {
    icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), codepage);
    std::string out;
    u.toUTF8String(out);
    return out;
}

// UTF-16 up to its first zero code unit: a zero byte alone is half of most
// characters.
std::string utf16(std::string_view units, bool little_endian) {
    std::size_t end = 0;
    while (end + 1 < units.size() && (units[end] != '\0' || units[end + 1] != '\0'))
        end += 2;
    if (end + 1 >= units.size())
        end = units.size();
    return converted(units.substr(0, end), little_endian ? "UTF-16LE" : "UTF-16BE");
}

} // namespace

std::string unscrambled_text(std::string_view payload, std::uint16_t raw_tag, const TextKey &key) {
    std::string plain(payload);
    std::uint8_t k = combined(static_cast<std::uint8_t>(raw_tag & 0xFF), key.start, key.combine);
    for (char &c : plain) {
        c = static_cast<char>(plain_byte(static_cast<std::uint8_t>(c), k, key.combine));
        k = static_cast<std::uint8_t>(k + key.step);
    }
    return text_from_bytes(plain);
}

std::string text_from_bytes(std::string_view bytes) {
    // A byte-order mark is looked for first: kept, it would be an invisible
    // character at the start of an article number.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        std::string_view rest = bytes.substr(3);
        return utf8::replace_invalid(rest.substr(0, rest.find('\0')));
    }
    if (bytes.starts_with("\xFF\xFE"))
        return utf16(bytes.substr(2), true);
    if (bytes.starts_with("\xFE\xFF"))
        return utf16(bytes.substr(2), false);
    bytes = bytes.substr(0, bytes.find('\0'));
    if (utf8::valid(bytes))
        return std::string(bytes);
    return converted(bytes, "macintosh");
}

Result<std::string> decode_text(std::string_view payload, std::uint16_t raw_tag, std::uint16_t tag,
                                const std::optional<TextKey> &key) {
    if (!key)
        return fail(fmt::format(
            "library texts are scrambled with a key this build does not know (tag {})", tag));
    return unscrambled_text(payload, raw_tag, *key);
}

} // namespace cv::tracklib::rmlib
