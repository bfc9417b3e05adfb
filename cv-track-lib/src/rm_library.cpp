// The container of RailModeller's part libraries: the entry walk shared
// with its plan files, and the part records it fills.

#include "cv/tracklib/rm_library.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace cv::tracklib::rmlib {

namespace {

constexpr std::string_view kMagic = "RSet";
constexpr std::string_view kMarker = "RCig";
// Four bytes are compared, but a marker takes up eight; the remaining four are skipped unread.
constexpr std::size_t kMarkerBytes = 8;
// The tag that the first entry after a marker is taken to carry, from which read_library works out
// the mask.
constexpr std::uint16_t kFirstTag = 207;

// The casts stop bytes of 0x80 and up from being sign-extended and spilling into the high byte.
// The caller must make sure two bytes are there.
std::uint16_t be16(const char *p) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                      static_cast<unsigned char>(p[1]));
}

std::int32_t be32(const char *p) {
    const std::uint32_t u = (std::uint32_t{static_cast<unsigned char>(p[0])} << 24) |
                            (std::uint32_t{static_cast<unsigned char>(p[1])} << 16) |
                            (std::uint32_t{static_cast<unsigned char>(p[2])} << 8) |
                            std::uint32_t{static_cast<unsigned char>(p[3])};
    // Assembled unsigned and converted last, so the bytes ff ff ff fe read as -2.
    return static_cast<std::int32_t>(u);
}

// Numbers are stored by length: a byte, a 32-bit integer, or an integer and
// a count of ten-millionths.
double number_value(std::string_view p) {
    if (p.empty())
        return 0;
    // Of a payload of one to three bytes only the first is read.
    if (p.size() < 4)
        return static_cast<unsigned char>(p[0]);
    if (p.size() < 8)
        return be32(p.data());
    // The bytes 00 00 00 0c 00 4c 4b 40 hold 12 and 5,000,000 ten-millionths, so 12.5. Anything
    // past the eighth byte is ignored.
    return be32(p.data()) + be32(p.data() + 4) * 0.0000001;
}

// The same without the fraction.
std::int64_t integer_value(std::string_view p) {
    if (p.empty())
        return 0;
    if (p.size() < 4)
        return static_cast<unsigned char>(p[0]);
    return be32(p.data());
}

// Unlisted values become Other, and the caller keeps the number itself in raw_kind. The value 6
// does not get here, as element() handles it first.
ElementKind element_kind(std::int64_t v) {
    switch (v) {
    case 1:
        return ElementKind::Straight;
    case 2:
        return ElementKind::Arc;
    case 3:
        return ElementKind::Polygon;
    default:
        return ElementKind::Other;
    }
}

// One walk over the entries: the part record and drawing element open at
// the current position.
class Walk {
  public:
    // Only a reference to the key is kept, so the key has to outlive the walk.
    explicit Walk(const std::optional<TextKey> &key) : key_(key) {}

    void marker() {
        close_part();
        open_ = RmPart{};
        // The previous part is already stored by now, so the size is this part's position,
        // starting at 0.
        open_->ordinal = parts_.size();
    }

    Status entry(std::uint16_t raw, std::uint16_t tag, std::string_view payload) {
        // Before the first marker stand the plan files' container entries,
        // which a library has none of.
        if (!open_)
            return {};
        RmPart &part = *open_;
        switch (tag) {
        case 207:
            return text(raw, tag, payload, part.number);
        case 209:
            return text(raw, tag, payload, part.maker);
        case 210:
            return text(raw, tag, payload, part.library_name);
        case 217:
            return text(raw, tag, payload, part.fourth_text);
        case 200:
        case 201:
        case 202:
            // Tags 200 to 202 fill slots 0 to 2, and tag 218 fills slot 3 of the same array.
            part.numbers_200[tag - 200] = number_value(payload);
            return {};
        case 218:
            part.numbers_200[3] = number_value(payload);
            return {};
        case 801:
            // Properties come as a key entry followed by a value entry. A second key before any
            // value replaces the first, and a value without a key is ignored.
            pending_key_.emplace();
            return text(raw, tag, payload, *pending_key_);
        case 802: {
            if (!pending_key_)
                return {};
            std::string value;
            CV_TRY(text(raw, tag, payload, value));
            part.properties.emplace_back(std::move(*pending_key_), std::move(value));
            pending_key_.reset();
            return {};
        }
        case 300:
            element(integer_value(payload));
            return {};
        default:
            break;
        }
        if (tag >= 219 && tag <= 225) {
            part.numbers_219[tag - 219] = number_value(payload);
            return {};
        }
        // All other tags describe the open element. Before a part's first element they are
        // dropped, as are tags that element_field does not know.
        if (element_)
            element_field(*element_, tag, payload);
        return {};
    }

    // Stores the last part, which has no marker after it to close it. It empties the walk, hence
    // the call on an rvalue only.
    std::vector<RmPart> finish() && {
        close_part();
        return std::move(parts_);
    }

  private:
    Status text(std::uint16_t raw, std::uint16_t tag, std::string_view payload, std::string &out) {
        CV_ASSIGN_OR_RETURN(out, decode_text(payload, raw, tag, key_));
        return {};
    }

    void element(std::int64_t v) {
        // A 6 opens no element of its own: it leaves the current one open and marks the next. The
        // values 6 and then 2 give one arc with flex set.
        if (v == 6) {
            flex_next_ = true;
            return;
        }
        close_element();
        element_.emplace();
        element_->kind = element_kind(v);
        element_->raw_kind = v;
        element_->flex = flex_next_;
        flex_next_ = false;
    }

    static void element_field(RmElement &e, std::uint16_t tag, std::string_view payload) {
        const double v = number_value(payload);
        switch (tag) {
        case 301:
            e.x = v;
            break;
        case 302:
            e.y = v;
            break;
        case 303:
            e.track_width = v;
            break;
        case 304:
            e.rotation = v;
            break;
        case 305:
            e.connect_a = v != 0;
            break;
        case 306:
            e.connect_b = v != 0;
            break;
        case 307:
            e.bed_width = v;
            break;
        case 311:
            e.length = v;
            break;
        case 312:
            e.radius = v;
            break;
        case 313:
            e.sweep = v;
            break;
        case 314:
            e.flex_length = v;
            break;
        case 319:
            // An outline point arrives as two entries: 319 adds it with y at 0, then 320 sets the
            // y of the newest point. A 320 before any 319 is ignored.
            e.outline.push_back(Vec2{v, 0});
            break;
        case 320:
            if (!e.outline.empty())
                e.outline.back().y = v;
            break;
        case 322:
            e.extra = integer_value(payload);
            break;
        default:
            break;
        }
    }

    void close_element() {
        if (open_ && element_)
            open_->elements.push_back(std::move(*element_));
        element_.reset();
    }

    // The flag of a value-6 element and a pending property key belong to
    // the record they stand in.
    void close_part() {
        // The element goes first, since it is appended to the part that is moved away next.
        close_element();
        if (open_)
            parts_.push_back(std::move(*open_));
        open_.reset();
        flex_next_ = false;
        pending_key_.reset();
    }

    const std::optional<TextKey> &key_;
    std::vector<RmPart> parts_;
    std::optional<RmPart> open_;
    std::optional<RmElement> element_;
    bool flex_next_ = false;
    std::optional<std::string> pending_key_;
};

// Walks the entries from `start` to the end of `bytes`; tags are XORed with
// `mask`, texts unscrambled with `key`.
Result<std::vector<RmPart>> read_tlv(std::string_view bytes, std::size_t start, std::uint16_t mask,
                                     const std::optional<TextKey> &key) {
    Walk walk(key);
    std::size_t pos = start;
    while (pos < bytes.size()) {
        const std::size_t left = bytes.size() - pos;
        // Looked for only where an entry could start. The same letters inside a payload are
        // stepped over with it and open no part.
        if (left >= kMarker.size() && bytes.substr(pos, kMarker.size()) == kMarker) {
            walk.marker();
            pos += std::min(kMarkerBytes, left); // a marker cut short by the end ends the file
            continue;
        }
        // An entry starts with two bytes of tag and two of payload length.
        if (left < 4)
            return fail(fmt::format("truncated entry at {}", pos));
        const std::uint16_t raw = be16(bytes.data() + pos);
        const std::uint16_t tag = static_cast<std::uint16_t>(raw ^ mask);
        const std::size_t len = be16(bytes.data() + pos + 2);
        // left is at least 4 here, so the subtraction cannot wrap around.
        if (len > left - 4)
            return fail(fmt::format("entry 0x{:04x} at {} overruns file", tag, pos));
        CV_TRY(walk.entry(raw, tag, bytes.substr(pos + 4, len)));
        // Even an entry with an empty payload moves on by four bytes, so the loop always comes to
        // an end.
        pos += 4 + len;
    }
    return std::move(walk).finish();
}

} // namespace

Result<std::vector<RmPart>> read_library(std::string_view bytes,
                                         const std::optional<TextKey> &key) {
    if (bytes.size() < 8 || !bytes.starts_with(kMagic))
        return fail("missing RSet magic");
    const std::size_t m = bytes.find(kMarker, 1);
    if (m == std::string_view::npos)
        return fail("library has no records");
    // The eight marker bytes and the two-byte tag after them must be present, as the next step
    // reads that tag.
    if (m + 10 > bytes.size())
        return fail("truncated first record");
    // Since raw is tag XOR mask, XORing the raw value with the known tag gives the mask. With
    // 0x12cf stored, 207 (0xcf) yields 0x1200, and a later 0x12d1 then reads as 209.
    const auto mask = static_cast<std::uint16_t>(be16(bytes.data() + m + kMarkerBytes) ^ kFirstTag);
    // Starts at the marker itself, not after it: the walk has to meet it to open the first part,
    // and entries without an open part are ignored.
    return read_tlv(bytes, m, mask, key);
}

} // namespace cv::tracklib::rmlib
