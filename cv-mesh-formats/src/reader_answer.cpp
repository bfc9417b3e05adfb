/*
 * Turns the outcome of a model read into a string of bytes and back, so that it can pass between
 * two processes. Both directions share a nine-byte header whose last byte selects what follows: a
 * mesh, an error text or nothing. The encoder writes numbers byte by byte, and the decoder
 * consumes them in the same order, so a change to one side needs the same change in the other.
 * Decoding compares the stated lengths with the bytes present before it sizes or fills anything.
 */
#include "reader_answer.hpp"

#include <bit>
#include <cstring>

#include <fmt/format.h>

#include "cv/base/text.hpp"
#include "reading.hpp"

namespace cv::mesh::formats::detail {

namespace {

constexpr std::string_view kMagic = "CVMR";
// An error's text names a file and what is wrong in it: a few lines.
constexpr std::size_t kShownErrorChars = 2000;
// These values are part of the binary form, stored in byte 8 of the answer.
enum Kind : std::uint8_t { KindMesh = 0, KindFailed = 1, KindOutOfMemory = 2 };

// Shifts put the lowest byte first on any machine: 258 is written as 02 01 00 00.
void put_u32(std::string &s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
}
void put_u64(std::string &s, std::uint64_t v) {
    put_u32(s, static_cast<std::uint32_t>(v));
    put_u32(s, static_cast<std::uint32_t>(v >> 32));
}

std::string header(Kind kind) {
    std::string s(kMagic);
    put_u32(s, kAnswerVersion);
    s += static_cast<char>(kind);
    return s;
}

// The upper half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
std::uint64_t le_u64(std::string_view b, std::size_t at) {
    return le_u32(b, at) | std::uint64_t{le_u32(b, at + 4)} << 32;
}

} // namespace

std::string encode_answer(const Result<MeshInUnits> &read) {
    if (!read.ok()) {
        std::string s = header(KindFailed);
        put_u64(s, read.error().size());
        return s + read.error();
    }
    const Mesh &m = read->mesh;
    std::string s = header(KindMesh);
    put_u64(s, std::bit_cast<std::uint64_t>(read->to_mm));
    put_u64(s, m.points.size());
    put_u64(s, m.triangles.size());
    // 24 bytes are three doubles and 12 are three u32, reserved once so that the string does not
    // regrow while it is filled.
    s.reserve(s.size() + 24 * m.points.size() + 12 * m.triangles.size());
    for (const Point &p : m.points)
        for (double v : p)
            put_u64(s, std::bit_cast<std::uint64_t>(v));
    for (const Triangle &t : m.triangles)
        for (std::uint32_t i : t)
            put_u32(s, i);
    return s;
}

std::string encode_out_of_memory() {
    return header(KindOutOfMemory);
}

Result<Answer> decode_answer(std::string_view b) {
    // The length comes first: the version at byte 4 and the kind at byte 8 are read without
    // further tests.
    if (b.size() < 9 || b.substr(0, 4) != kMagic)
        return fail("the answer is not the model reader's");
    if (const std::uint32_t v = le_u32(b, 4); v != kAnswerVersion)
        return fail(fmt::format("the answer is of version {}, not {}", v, kAnswerVersion));
    const auto kind = static_cast<std::uint8_t>(b[8]);
    b.remove_prefix(9);
    Answer a;
    switch (kind) {
    case KindOutOfMemory:
        if (!b.empty())
            return fail("the answer runs on past its end");
        a.out_of_memory = true;
        return a;
    case KindFailed: {
        // The first test guards both the read of the length and the subtraction. Equality also
        // refuses text longer than stated.
        if (b.size() < 8 || le_u64(b, 0) != b.size() - 8)
            return fail("the answer's error text is cut short");
        // Shown to the user as it comes: made text, and cut to what a
        // notice can hold.
        a.read = fail(shown_text(b.substr(8), kShownErrorChars));
        return a;
    }
    case KindMesh:
        break;
    default:
        return fail(fmt::format("the answer is of an unknown kind {}", kind));
    }
    if (b.size() < 24)
        return fail("the answer's mesh is cut short");
    MeshInUnits out;
    out.to_mm = std::bit_cast<double>(le_u64(b, 0));
    const std::uint64_t points = le_u64(b, 8), triangles = le_u64(b, 16);
    // The cap comes before the product below, which then stays at 360,000,000 at most and cannot
    // wrap.
    if (points > kMaxElements || triangles > kMaxElements)
        return fail(fmt::format("the answer holds {} points and {} triangles", points, triangles));
    // Three points and one triangle need 24 * 3 + 12 = 84 bytes after the 24 of unit and counts.
    // This exact match is why the loops below read without bounds tests.
    if (b.size() - 24 != 24 * points + 12 * triangles)
        return fail("the answer's mesh is cut short");
    std::size_t at = 24;
    out.mesh.points.resize(static_cast<std::size_t>(points));
    for (Point &p : out.mesh.points)
        for (double &v : p) {
            v = std::bit_cast<double>(le_u64(b, at));
            at += 8;
        }
    out.mesh.triangles.resize(static_cast<std::size_t>(triangles));
    for (Triangle &t : out.mesh.triangles)
        for (std::uint32_t &i : t) {
            i = le_u32(b, at);
            at += 4;
        }
    if (Status st = check_indices(out.mesh); !st.ok())
        return fail("the answer's mesh is broken: " + st.error());
    a.read = std::move(out);
    return a;
}

} // namespace cv::mesh::formats::detail
