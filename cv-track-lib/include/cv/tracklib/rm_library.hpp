#pragma once
// RailModeller's part-library files: the container, its part records and
// their drawing elements, as the library conversion reads them. Files are
// read whole from memory; every length in them is checked against the bytes
// that are left, so a hostile file costs no more than a small multiple of
// its size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/layout/vec.hpp"

namespace cv::tracklib::rmlib {

// How a text payload is scrambled: a running key byte per text byte. The
// first key byte comes from the low byte of the entry's raw tag (as stored,
// before the tag mask) and `start`; after each byte the key advances by
// `step` (modulo 256); `combine` says how key and byte meet, and how the
// first key byte is made from the tag byte and `start`.
enum class KeyCombine : std::uint8_t {
    Xor,      // plain = byte ^ key; first key = tag byte ^ start
    Add,      // the file holds plain + key; first key = tag byte + start
    Subtract, // the file holds plain - key; first key = tag byte - start
};
struct TextKey {
    std::uint8_t start = 0;
    std::uint8_t step = 0;
    KeyCombine combine = KeyCombine::Xor;
    bool operator==(const TextKey &) const = default;
};

// RailModeller's own key, the one place a build that learns it changes.
// Until then every library text is refused rather than read as noise.
inline constexpr std::optional<TextKey> kLibraryTextKey = std::nullopt;

// A text payload as stored, unscrambled with `key` and decoded
// (`text_from_bytes`).
std::string unscrambled_text(std::string_view payload, std::uint16_t raw_tag, const TextKey &key);

// The plain bytes of a text as text: after a byte-order mark UTF-8 (EF BB
// BF), UTF-16LE (FF FE) or UTF-16BE (FE FF), cut at the first zero code
// unit, invalid sequences replaced; without one, cut at the first zero byte
// and taken as UTF-8 when valid, else as Mac OS Roman.
std::string text_from_bytes(std::string_view bytes);

// A text payload of a scrambled container. Fails "library texts are
// scrambled with a key this build does not know (tag <tag>)" (the decoded
// tag) when `key` is none.
[[nodiscard]] Result<std::string> decode_text(std::string_view payload, std::uint16_t raw_tag,
                                              std::uint16_t tag, const std::optional<TextKey> &key);

enum class ElementKind : std::uint8_t { Straight, Arc, Polygon, Other };

// One drawing element of a part: a rail piece, an outline or decoration.
// Millimetres and degrees; x and y are the corner of its bounding box.
struct RmElement {
    ElementKind kind = ElementKind::Other;
    std::int64_t raw_kind = 0; // the value that opened it
    bool flex = false;
    double x = 0;
    double y = 0;
    double track_width = 0; // above 0: the element is track
    double rotation = 0;
    bool connect_a = false;
    bool connect_b = false;
    double bed_width = 0; // width of the drawn rail band
    double length = 0;
    double radius = 0;
    double sweep = 0; // its sign gives the turning side
    double flex_length = 0;
    std::vector<Vec2> outline;
    std::int64_t extra = 1; // the element integer of tag 322; 1 when absent
    bool operator==(const RmElement &) const = default;
};

// One part record of a library file.
struct RmPart {
    std::string number; // the article number as stored (untrimmed)
    std::string maker;
    std::string library_name;
    std::string fourth_text;
    std::array<double, 4> numbers_200{};                         // tags 200, 201, 202, 218
    std::array<double, 7> numbers_219{};                         // tags 219 to 225
    std::vector<std::pair<std::string, std::string>> properties; // in file order
    std::vector<RmElement> elements;
    std::size_t ordinal = 0; // position among the file's part records
    bool operator==(const RmPart &) const = default;
};

// The part records of one library file, in file order. Errors: "missing
// RSet magic", "library has no records", "truncated first record",
// "truncated entry at <offset>", "entry 0x<tag> at <offset> overruns file",
// and `decode_text`'s when a text cannot be read; nothing is returned with
// an error.
[[nodiscard]] Result<std::vector<RmPart>>
read_library(std::string_view bytes, const std::optional<TextKey> &key = kLibraryTextKey);

} // namespace cv::tracklib::rmlib
