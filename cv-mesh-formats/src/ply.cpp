// Stanford PLY: the header's elements and properties, then a body in ASCII
// or binary of either byte order. Only the "vertex" element's x, y, z and
// the "face" element's index lists are kept; everything else is read past.

#include <array>
#include <limits>
#include <vector>

#include "cv/base/saturate.hpp"
#include "cv/mesh/formats.hpp"
#include "reading.hpp"

namespace cv::mesh::formats {

namespace {

// The order of these values is the index into the size table of byte_size, so a type added or
// moved here has to change there too.
enum class PlyType : std::uint8_t { I8, U8, I16, U16, I32, U32, F32, F64 };

// Unknown names (also "double") are 64-bit floats.
PlyType ply_type(std::string_view name) {
    if (name == "char" || name == "int8")
        return PlyType::I8;
    if (name == "uchar" || name == "uint8")
        return PlyType::U8;
    if (name == "short" || name == "int16")
        return PlyType::I16;
    if (name == "ushort" || name == "uint16")
        return PlyType::U16;
    if (name == "int" || name == "int32")
        return PlyType::I32;
    if (name == "uint" || name == "uint32")
        return PlyType::U32;
    if (name == "float" || name == "float32")
        return PlyType::F32;
    return PlyType::F64;
}

// No size exceeds 8, which is what lets binary_value copy a value into its 8-byte buffer.
std::size_t byte_size(PlyType t) {
    constexpr std::array<std::size_t, 8> sizes{1, 1, 2, 2, 4, 4, 4, 8};
    return sizes[static_cast<std::size_t>(t)];
}

const char *const kEndsTooSoon = "PLY: the file ends too soon";

// Takes one value at `cursor` and moves the cursor past it; on failure the cursor stays. The
// cursor must not lie beyond the body, or the subtraction in the length test would wrap.
Result<double> binary_value(std::string_view body, std::size_t &cursor, PlyType t, bool big) {
    const std::size_t n = byte_size(t);
    if (n > body.size() - cursor)
        return fail(kEndsTooSoon);
    unsigned char b[8];
    std::memcpy(b, body.data() + cursor, n);
    cursor += n;
    // Swaps only where the file's byte order differs from the machine's. The big-endian bytes 01
    // 02 of a U16 become 02 01 on a little-endian machine and read as 258; a one-byte value takes
    // no swap.
    if (big != (std::endian::native == std::endian::big))
        for (std::size_t i = 0; i < n / 2; ++i)
            std::swap(b[i], b[n - 1 - i]);
    // Copied with memcpy because `b` is only bytes, not an object of type T. The integers have at
    // most 32 bits, so a double holds them exactly.
    auto as = [&b]<class T>(T) {
        T v;
        std::memcpy(&v, b, sizeof v);
        return static_cast<double>(v);
    };
    switch (t) {
    case PlyType::I8:
        return as(std::int8_t{});
    case PlyType::U8:
        return as(std::uint8_t{});
    case PlyType::I16:
        return as(std::int16_t{});
    case PlyType::U16:
        return as(std::uint16_t{});
    case PlyType::I32:
        return as(std::int32_t{});
    case PlyType::U32:
        return as(std::uint32_t{});
    case PlyType::F32:
        return as(float{});
    case PlyType::F64:
        break;
    }
    return as(double{});
}

// X, Y and Z must stay 1, 2 and 3: read_ply takes the role less one as the index into its
// coordinates.
enum class Role : std::uint8_t { Other, X, Y, Z, Corners };

struct Property {
    bool list = false;
    PlyType count_type = PlyType::U8; // lists only
    PlyType type = PlyType::F64;      // the value's, or the items'
    Role role = Role::Other;
};

struct Element {
    std::string name;
    std::uint64_t count = 0;
    std::vector<Property> properties;
};

// "+" and decimal digits that fit 64 bits.
std::optional<std::uint64_t> element_count(std::string_view w) {
    if (!w.empty() && w[0] == '+')
        w.remove_prefix(1);
    // The digits are tested after one "+" is dropped, so "+12" gives 12 while "", "++1", "-1" and
    // "1e3" give nothing. 18446744073709551616 passes this test but is one past 64 bits, and
    // from_chars refuses it below.
    if (w.empty() || w.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || p != w.data() + w.size())
        return std::nullopt;
    return v;
}

struct Header {
    std::string format = "ascii";
    std::vector<Element> elements;
};

// Gets the text before "end_header". A property belongs to the element named last, and the order
// of both is kept because the body is laid out in it. Lines that match no form, such as comments,
// are skipped without an error.
Result<Header> read_header(std::string_view text) {
    Header h;
    detail::Lines lines(text);
    while (auto line = lines.next()) {
        std::vector<std::string_view> w;
        detail::Words words(*line);
        while (auto word = words.next())
            w.push_back(*word);
        if (w.size() >= 2 && w[0] == "format") {
            h.format = std::string(w[1]);
        } else if (w.size() == 3 && w[0] == "element") {
            auto count = element_count(w[2]);
            if (!count)
                return fail("PLY: a bad element count");
            h.elements.push_back({std::string(w[1]), *count, {}});
        } else if (!w.empty() && w[0] == "property" && !h.elements.empty()) {
            Element &e = h.elements.back();
            if (w.size() == 3) {
                Property p{false, PlyType::U8, ply_type(w[1]), Role::Other};
                if (w[2] == "x")
                    p.role = Role::X;
                else if (w[2] == "y")
                    p.role = Role::Y;
                else if (w[2] == "z")
                    p.role = Role::Z;
                e.properties.push_back(p);
            } else if (w.size() == 5 && w[1] == "list") {
                Property p{true, ply_type(w[2]), ply_type(w[3]), Role::Other};
                // Index lists count only in "face". Any other list keeps the role Other, but is
                // still recorded, since its bytes or words have to be read past.
                if (e.name == "face" && (w[4] == "vertex_index" || w[4] == "vertex_indices"))
                    p.role = Role::Corners;
                e.properties.push_back(p);
            }
        }
    }
    return h;
}

// Values from the body, of whichever encoding.
class Values {
  public:
    Values(std::string_view body, bool ascii, bool big)
        : body_(body), words_(body), ascii_(ascii), big_(big) {}
    // In ASCII the type plays no part: a word is parsed as a double whatever the header declared.
    Result<double> next(PlyType t) {
        return ascii_ ? ply_ascii_value(words_) : binary_value(body_, cursor_, t, big_);
    }
    // The most values of these types (binary) the rest of the body can hold:
    // how many instances of `bytes` each fit, or in ASCII of `words` words,
    // each at least one byte and one space.
    std::uint64_t room(std::uint64_t bytes, std::uint64_t words) const {
        // The last word needs no space after it, hence the added one: 5 bytes left, as in "1 2 3",
        // give (5 + 1) / 2 = 3 words, which is one instance of three words. A zero size sets no
        // bound and must not reach the division.
        if (ascii_)
            return words == 0 ? std::numeric_limits<std::uint64_t>::max()
                              : (words_.left() + 1) / 2 / words;
        return bytes == 0 ? std::numeric_limits<std::uint64_t>::max()
                          : (body_.size() - cursor_) / bytes;
    }

  private:
    std::string_view body_;
    std::size_t cursor_ = 0;
    PlyWords words_;
    bool ascii_, big_;
};

} // namespace

Result<double> ply_binary_value(std::string_view body, std::size_t &cursor, std::string_view type,
                                bool big_endian) {
    return binary_value(body, cursor, ply_type(type), big_endian);
}

std::optional<std::string_view> PlyWords::next() {
    std::size_t n;
    // A white-space character can be several bytes long, so the position moves by its length, not
    // by one. The word returned is a view into the text, not a copy.
    while (at_ < text_.size() && (n = detail::space_at(text_, at_)) != 0)
        at_ += n;
    if (at_ >= text_.size())
        return std::nullopt;
    std::size_t start = at_;
    while (at_ < text_.size() && detail::space_at(text_, at_) == 0)
        ++at_;
    return text_.substr(start, at_ - start);
}

Result<double> ply_ascii_value(PlyWords &words) {
    auto w = words.next();
    if (!w)
        return fail(kEndsTooSoon);
    auto v = detail::number(*w);
    if (!v)
        return fail("PLY: not a number: " + detail::quoted(*w));
    return *v;
}

// The body has no marks between its parts: where a value lies follows only from reading everything
// before it. So the loops below go through elements, instances and properties strictly in header
// order and consume unwanted values as well.
Result<Mesh> read_ply(std::string_view b, std::stop_token stop) {
    const detail::Limit limit(b.size(), "PLY");
    detail::StopCheck check(std::move(stop), "PLY");
    const std::size_t end = b.find("end_header");
    if (end == std::string_view::npos)
        return fail("PLY: no end_header");
    CV_ASSIGN_OR_RETURN(Header h, read_header(b.substr(0, end)));
    // 10 is the length of "end_header". The rest of that line, such as a "\r", is dropped, and a
    // binary body starts at the very next byte. Without a newline the body is empty.
    std::size_t nl = b.find('\n', end + 10);
    std::string_view body = nl == std::string_view::npos ? std::string_view() : b.substr(nl + 1);
    const bool ascii = h.format == "ascii";
    // A format that is neither "ascii" nor "binary_big_endian" is read as little-endian binary.
    Values values(body, ascii, h.format == "binary_big_endian");

    Mesh m;
    std::vector<std::uint32_t> corners;
    for (const Element &e : h.elements) {
        // A count the rest of the body cannot hold ends the read here,
        // before anything is made of it.
        std::uint64_t bytes = 0;
        // A list adds only its count, the least it can take, since it may be empty. Three F32
        // properties make 12 bytes, so 120 bytes left admit a count of at most 10.
        for (const Property &p : e.properties)
            bytes += byte_size(p.list ? p.count_type : p.type);
        // Such an element takes nothing from the body, so `room` could not bound its count; the
        // body's size does, and keeps the loop below finite in practice.
        if (e.properties.empty()) {
            if (e.count > body.size())
                return fail("PLY: a bad element count");
        } else if (e.count > values.room(bytes, e.properties.size())) {
            return fail(kEndsTooSoon);
        }
        const bool vertex = e.name == "vertex";
        for (std::uint64_t i = 0; i < e.count; ++i) {
            if (check.stopped())
                return check.cancelled();
            // A coordinate the header does not declare stays 0.
            double xyz[3] = {0, 0, 0};
            for (const Property &p : e.properties) {
                if (!p.list) {
                    CV_ASSIGN_OR_RETURN(double v, values.next(p.type));
                    if (p.role != Role::Other)
                        xyz[static_cast<int>(p.role) - 1] = v;
                    continue;
                }
                CV_ASSIGN_OR_RETURN(double c, values.next(p.count_type));
                const auto count = saturate_cast<std::uint64_t>(c);
                // Tested before the items are read, so that a huge count fails at once. With 11
                // bytes left, I32 items have room for 2, and a count of 3 is refused.
                if (count > values.room(byte_size(p.type), 1))
                    return fail(kEndsTooSoon);
                // One vector serves all lists and keeps its capacity; without the clear, a face
                // would start with the corners of the one before.
                corners.clear();
                for (std::uint64_t k = 0; k < count; ++k) {
                    CV_ASSIGN_OR_RETURN(double v, values.next(p.type));
                    if (p.role == Role::Corners)
                        corners.push_back(saturate_cast<std::uint32_t>(v));
                }
                if (p.role == Role::Corners) {
                    fan(corners, m.triangles);
                    // Tested after each index list, so the mesh can pass its bound only by the
                    // triangles of one face before the read ends.
                    if (m.triangles.size() > limit.n)
                        return limit.triangles();
                }
            }
            // The point is added once the whole instance is read, so x, y and z may come in any
            // order and among other properties.
            if (vertex) {
                m.points.push_back({xyz[0], xyz[1], xyz[2]});
                if (m.points.size() > limit.n)
                    return limit.points();
            }
        }
    }
    // Corners can be checked only now: the header may put the faces before the vertices they name.
    CV_TRY(check_indices(m));
    return m;
}

} // namespace cv::mesh::formats
