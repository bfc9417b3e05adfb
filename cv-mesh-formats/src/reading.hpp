#pragma once
// What the readers share: the bound on the mesh a file makes, text cut
// into lines and words, numbers in words, and binary numbers.

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cv/base/result.hpp"
#include "cv/base/text.hpp"
#include "cv/base/utf8.hpp"
#include "cv/mesh/formats.hpp"

namespace cv::mesh::formats::detail {

// The bound on a reader's mesh: past `n` triangles or points it stops.
struct Limit {
    std::size_t n;
    std::string_view format; // "STL", "OBJ", ...

    Limit(std::size_t input_bytes, std::string_view format)
        : n(element_limit(input_bytes)), format(format) {}

    Error triangles() const { return fail(fmt::format("{}: more than {} triangles", format, n)); }
    Error points() const { return fail(fmt::format("{}: more than {} points", format, n)); }
    // The error when the mesh has outgrown the bound, else none.
    std::optional<Error> over(const Mesh &m) const {
        if (m.triangles.size() > n)
            return triangles();
        if (m.points.size() > n)
            return points();
        return std::nullopt;
    }
};

// A reader's look at its stop request, once every 4096 calls (a line, a
// record), so that the look costs nothing beside the parsing.
class StopCheck {
  public:
    StopCheck(std::stop_token token, std::string_view format)
        : token_(std::move(token)), format_(format) {}
    bool stopped() { return (++calls_ & 0xFFF) == 0 && token_.stop_requested(); }
    Error cancelled() const { return fail(fmt::format("{}: {}", format_, kReadCancelled)); }

  private:
    std::stop_token token_;
    std::string_view format_;
    std::uint32_t calls_ = 0;
};

// A model file's bytes: regular files only, up to `kMaxModelBytes`;
// "<path>: <reason>" on failure.
[[nodiscard]] Result<std::string> read_model_file(const std::filesystem::path &path,
                                                  std::stop_token stop = {});

// The most nodes a glTF document may list, and the most children and
// scene roots over all its nodes and scenes.
inline constexpr std::uint64_t kMaxGltfNodes = 100'000;
// Refuses a glTF JSON text whose lists (nodes, meshes, accessors, ...)
// hold more than their bound, the count in the message; counted in the
// text alone, before it is parsed.
[[nodiscard]] Status check_gltf_counts(std::string_view json);

// `scan_fbx` or `scan_collada` by the path's extension, its error after
// "<path>: ".
[[nodiscard]] Status scan_for_assimp(const std::filesystem::path &path, std::string_view bytes);

// `read_with_assimp` of the file's bytes, read already.
[[nodiscard]] Result<MeshInUnits> read_with_assimp(const std::filesystem::path &path,
                                                   std::string_view bytes);

// The length of the white-space character (Unicode's White_Space) that
// starts at s[i], 0 when none does. Bytes that are not UTF-8 are no space,
// as the U+FFFD they decode to is none.
inline std::size_t space_at(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D) ? 1 : 0;
    const utf8::Decoded d = utf8::decode(s, i);
    return d.length != 0 && is_white_space(d.code_point) ? d.length : 0;
}

// The words of a text, split at runs of white space.
class Words {
  public:
    explicit Words(std::string_view s) : s_(s) {}
    std::optional<std::string_view> next() {
        std::size_t n;
        while (i_ < s_.size() && (n = space_at(s_, i_)) != 0)
            i_ += n;
        if (i_ >= s_.size())
            return std::nullopt;
        std::size_t start = i_;
        while (i_ < s_.size() && space_at(s_, i_) == 0)
            ++i_;
        return s_.substr(start, i_ - start);
    }
    std::size_t position() const { return i_; }

  private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// The lines of a text at each "\n", a "\r" before it dropped.
class Lines {
  public:
    explicit Lines(std::string_view s) : s_(s) {}
    std::optional<std::string_view> next() {
        if (i_ >= s_.size())
            return std::nullopt;
        std::size_t end = s_.find('\n', i_);
        if (end == std::string_view::npos)
            end = s_.size();
        std::string_view line = s_.substr(i_, end - i_);
        i_ = end + 1;
        if (!line.empty() && line.back() == '\r' && end < s_.size())
            line.remove_suffix(1);
        return line;
    }

  private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// A line quoted in an error: the text as UTF-8, bytes that are not
// replaced by U+FFFD.
inline std::string quoted(std::string_view line) {
    return utf8::replace_invalid(line);
}

// A word that is a decimal number: an optional sign, digits with an
// optional point and exponent, or the spellings of infinity and
// not-a-number; nothing else in the word.
inline std::optional<double> number(std::string_view w) {
    if (w.empty())
        return std::nullopt;
    std::string_view s = w;
    if (s[0] == '+') {
        s.remove_prefix(1);
        if (s.empty() || s[0] == '-' || s[0] == '+')
            return std::nullopt;
    }
    if (s.find('(') != std::string_view::npos)
        return std::nullopt; // from_chars' "nan(...)", which is no number here
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (p != s.data() + s.size())
        return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // Too large, too small or subnormal: strtod rounds it to infinity,
        // zero or the subnormal (the word is a number, which it takes whole).
        std::string copy(s);
        return std::strtod(copy.c_str(), nullptr);
    }
    if (ec != std::errc())
        return std::nullopt;
    return v;
}

inline std::uint32_t le_u32(std::string_view b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}
inline std::uint16_t le_u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}
inline std::uint32_t be_u32(std::string_view b, std::size_t at) {
    return __builtin_bswap32(le_u32(b, at));
}
inline std::uint16_t be_u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) << 8 |
                                      static_cast<unsigned char>(b[at + 1]));
}
inline float le_f32(std::string_view b, std::size_t at) {
    return std::bit_cast<float>(le_u32(b, at));
}
inline float be_f32(std::string_view b, std::size_t at) {
    return std::bit_cast<float>(be_u32(b, at));
}

} // namespace cv::mesh::formats::detail
