// STL (binary and ASCII) and Wavefront OBJ: geometry only; normals,
// texture coordinates, materials, groups and colours are ignored.

#include <charconv>
#include <limits>
#include <vector>

#include "cv/mesh/formats.hpp"
#include "reading.hpp"

namespace cv::mesh::formats {

using detail::Limit;
using detail::Lines;
using detail::StopCheck;
using detail::Words;

namespace {

// Called only once read_stl has matched the size to the count, so the reads below stay inside b.
// Corners are not merged: triangle i owns points 3i to 3i + 2, even where neighbours touch.
Result<Mesh> read_binary_stl(std::string_view b, std::uint32_t count, const Limit &limit,
                             StopCheck &stop) {
    if (count > limit.n)
        return limit.triangles();
    // Multiplied in 64 bits, since three times a large 32-bit count would wrap and slip under the
    // limit. Both tests come before the resizes, so a count past the limit allocates nothing.
    if (3 * static_cast<std::uint64_t>(count) > limit.n)
        return limit.points();
    Mesh m;
    m.points.resize(3 * static_cast<std::size_t>(count));
    m.triangles.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (stop.stopped())
            return stop.cancelled();
        // Each record: a normal (skipped), three corners, an attribute word.
        std::size_t at = 84 + 50 * static_cast<std::size_t>(i) + 12;
        // Triangle 1 starts at byte 134; its corners are read at 146, 158 and 170, ending at 182
        // with the two attribute bytes left over.
        for (std::uint32_t k = 0; k < 3; ++k, at += 12)
            m.points[3 * i + k] = {detail::le_f32(b, at), detail::le_f32(b, at + 4),
                                   detail::le_f32(b, at + 8)};
        m.triangles[i] = {3 * i, 3 * i + 1, 3 * i + 2};
    }
    return m;
}

// Only lines starting with "vertex" or "endloop" count; all others are skipped, so text with
// neither gives an empty mesh, not an error.
Result<Mesh> read_ascii_stl(std::string_view b, const Limit &limit, StopCheck &stop) {
    Mesh m;
    // Indices of the points read since the last endloop. Points that no endloop follows stay in
    // the mesh but form no triangle.
    std::vector<std::uint32_t> loop;
    Lines lines(b);
    while (auto line = lines.next()) {
        if (stop.stopped())
            return stop.cancelled();
        Words words(*line);
        auto first = words.next();
        if (!first)
            continue;
        if (*first == "vertex") {
            double v[3];
            int n = 0;
            // Words that are no number are passed over: "vertex 1 x 2 3" gives 1, 2, 3.
            while (auto w = words.next())
                if (auto x = detail::number(*w)) {
                    // Tested before the store, as v has room for three; a fourth number is an
                    // error.
                    if (n == 3)
                        return fail("STL: a vertex without three numbers: " +
                                    detail::quoted(*line));
                    v[n++] = *x;
                }
            if (n != 3)
                return fail("STL: a vertex without three numbers: " + detail::quoted(*line));
            // Taken before the push, when the size is still the new point's index.
            loop.push_back(static_cast<std::uint32_t>(m.points.size()));
            m.points.push_back({v[0], v[1], v[2]});
            if (m.points.size() > limit.n)
                return limit.points();
        } else if (*first == "endloop") {
            fan(loop, m.triangles);
            loop.clear();
            if (m.triangles.size() > limit.n)
                return limit.triangles();
        }
    }
    return m;
}

// A corner of an OBJ face: the index before any "/", an optional sign and
// decimal digits within a signed 64-bit integer.
std::optional<std::int64_t> face_index(std::string_view word) {
    // "5/2/7" leaves "5", and a word without a slash is kept whole; "/2" leaves nothing and is
    // refused below.
    std::string_view s = word.substr(0, word.find('/'));
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        // The sign has to go, because from_chars accepts none for an unsigned value.
        s.remove_prefix(1);
    }
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    // The magnitude, which for a negative index may be one more than the
    // largest positive one.
    std::uint64_t u = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), u);
    // Digits alone can still exceed 64 bits, which from_chars reports through ec.
    if (ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (u > max + (negative ? 1 : 0))
        return std::nullopt;
    // A magnitude of 2^63 has no positive int64 counterpart to negate, so the minimum is returned
    // directly.
    if (negative)
        return u == max + 1 ? std::numeric_limits<std::int64_t>::min()
                            : -static_cast<std::int64_t>(u);
    return static_cast<std::int64_t>(u);
}

} // namespace

Result<Mesh> read_stl(std::string_view b, std::stop_token stop) {
    Limit limit(b.size(), "STL");
    StopCheck check(std::move(stop), "STL");
    if (b.size() > 83) {
        std::uint32_t count = detail::le_u32(b, 80);
        // The size alone decides, not a leading "solid": a count of 2 needs exactly 184 bytes. Any
        // other size is read as ASCII.
        if (b.size() == 84 + 50 * static_cast<std::uint64_t>(count))
            return read_binary_stl(b, count, limit, check);
    }
    return read_ascii_stl(b, limit, check);
}

Result<Mesh> read_obj(std::string_view b, std::stop_token stop) {
    Limit limit(b.size(), "OBJ");
    StopCheck check(std::move(stop), "OBJ");
    Mesh m;
    std::vector<std::uint32_t> corners;
    Lines lines(b);
    while (auto line = lines.next()) {
        if (check.stopped())
            return check.cancelled();
        Words words(*line);
        auto first = words.next();
        // One-letter keywords only, which passes over "vn" and "vt" before their first letter is
        // looked at.
        if (!first || first->size() != 1)
            continue;
        if ((*first)[0] == 'v') {
            double v[3];
            int n = 0;
            // Looks at just the first three words, so a weight or colours after them are ignored,
            // while a non-number among them is an error.
            for (int k = 0; k < 3; ++k) {
                auto w = words.next();
                if (!w)
                    break;
                if (auto x = detail::number(*w))
                    v[n++] = *x;
            }
            if (n != 3)
                return fail("OBJ: a point without three numbers: " + detail::quoted(*line));
            m.points.push_back({v[0], v[1], v[2]});
            if (m.points.size() > limit.n)
                return limit.points();
        } else if ((*first)[0] == 'f') {
            // Points read so far: a face can't name one defined further down.
            const auto n = static_cast<std::int64_t>(m.points.size());
            corners.clear();
            while (auto w = words.next()) {
                auto i = face_index(*w);
                if (!i)
                    return fail("OBJ: a bad face: " + detail::quoted(*line));
                // With n = 8, 1 gives 0, -1 gives 7 and -8 gives 0; 0, 9 and -9 fall outside and
                // are refused.
                std::int64_t at = *i > 0 ? *i - 1 : (*i < 0 ? n + *i : -1);
                if (at < 0 || at >= n)
                    return fail("OBJ: a face names a point it does not have: " +
                                detail::quoted(*line));
                corners.push_back(static_cast<std::uint32_t>(at));
            }
            fan(corners, m.triangles);
            if (m.triangles.size() > limit.n)
                return limit.triangles();
        }
    }
    return m;
}

} // namespace cv::mesh::formats
