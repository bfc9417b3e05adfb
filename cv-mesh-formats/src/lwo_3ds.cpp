// LightWave objects (an IFF container, big-endian) and 3D Studio meshes (a
// tree of little-endian chunks): points and polygons only; surfaces,
// materials, maps, keyframes and names are skipped.

#include <vector>

#include "cv/mesh/formats.hpp"
#include "reading.hpp"

namespace cv::mesh::formats {

namespace {

const char *const kPolygonPastChunk = "LightWave: a polygon runs past its chunk";

// The polygons of an LWO2 "POLS" chunk of type "FACE" (after the type).
// Corner counts are the low 10 bits of their word; an index is two bytes,
// or four when its first byte is 0xFF (a 24-bit index after it).
Status lwo2_polygons(std::string_view d, std::uint32_t base, Mesh &m,
                     std::vector<std::uint32_t> &corners, const detail::Limit &limit) {
    std::size_t at = 0;
    while (d.size() - at >= 2) {
        std::size_t n = detail::be_u16(d, at) & 0x3FF;
        at += 2;
        corners.clear();
        for (std::size_t k = 0; k < n; ++k) {
            if (d.size() - at < 2)
                return fail(kPolygonPastChunk);
            std::uint32_t i;
            if (static_cast<unsigned char>(d[at]) == 0xFF) {
                if (d.size() - at < 4)
                    return fail(kPolygonPastChunk);
                i = detail::be_u32(d, at) & 0xFFFFFF;
                at += 4;
            } else {
                i = detail::be_u16(d, at);
                at += 2;
            }
            corners.push_back(base + i);
        }
        fan(corners, m.triangles);
        if (m.triangles.size() > limit.n)
            return limit.triangles();
    }
    return {};
}

// The polygons of an LWOB "POLS" chunk: count, indices, surface; a negative
// surface is followed by a count of detail polygons, which then come as
// ordinary ones.
Status lwob_polygons(std::string_view d, std::uint32_t base, Mesh &m,
                     std::vector<std::uint32_t> &corners, const detail::Limit &limit) {
    std::size_t at = 0;
    while (d.size() - at >= 2) {
        std::size_t n = detail::be_u16(d, at);
        at += 2;
        if ((d.size() - at) / 2 < n + 1)
            return fail(kPolygonPastChunk);
        corners.clear();
        for (std::size_t k = 0; k < n; ++k, at += 2)
            corners.push_back(base + detail::be_u16(d, at));
        auto surface = static_cast<std::int16_t>(detail::be_u16(d, at));
        at += 2;
        if (surface < 0) {
            if (d.size() - at < 2)
                return fail(kPolygonPastChunk);
            at += 2;
        }
        fan(corners, m.triangles);
        if (m.triangles.size() > limit.n)
            return limit.triangles();
    }
    return {};
}

} // namespace

Result<Mesh> read_lwo(std::string_view b) {
    const detail::Limit limit(b.size(), "LightWave");
    if (b.size() <= 11 || b.substr(0, 4) != "FORM")
        return fail("LightWave: not an IFF file");
    if (b.substr(8, 3) != "LWO" || (b[11] != '2' && b[11] != '3' && b[11] != 'B'))
        return fail("LightWave: neither LWO2 nor LWOB");
    const bool lwob = b[11] == 'B';
    Mesh m;
    std::vector<std::uint32_t> corners;
    std::uint32_t base = 0;
    std::size_t at = 12;
    while (b.size() - at >= 8) {
        std::string_view id = b.substr(at, 4);
        std::uint32_t length = detail::be_u32(b, at + 4);
        at += 8;
        if (length > b.size() - at)
            return fail("LightWave: the file ends too soon");
        std::string_view d = b.substr(at, length);
        at += length;
        if (length % 2 == 1 && at < b.size())
            ++at;
        if (id == "PNTS") {
            base = static_cast<std::uint32_t>(m.points.size());
            if (m.points.size() + d.size() / 12 > limit.n)
                return limit.points();
            for (std::size_t k = 0; k + 12 <= d.size(); k += 12)
                m.points.push_back(
                    {detail::be_f32(d, k), detail::be_f32(d, k + 4), detail::be_f32(d, k + 8)});
        } else if (id == "POLS") {
            if (lwob)
                CV_TRY(lwob_polygons(d, base, m, corners, limit));
            else if (d.substr(0, 4) == "FACE")
                CV_TRY(lwo2_polygons(d.substr(4), base, m, corners, limit));
        }
    }
    CV_TRY(check_indices(m));
    return m;
}

Result<Mesh> read_3ds(std::string_view b) {
    if (b.size() <= 5 || detail::le_u16(b, 0) != 0x4D4D)
        return fail("3DS: not a 3D Studio file");
    Mesh m;
    std::uint32_t base = 0;
    CV_TRY(read_3ds_chunks(b, m, base, 0, element_limit(b.size())));
    CV_TRY(check_indices(m));
    return m;
}

Status read_3ds_chunks(std::string_view c, Mesh &m, std::uint32_t &base, int depth,
                       std::size_t limit) {
    // Ordinary files hold their lists five levels deep; a file nested far
    // deeper is no model, and the recursion must not exhaust the stack.
    if (depth > 64)
        return fail("3DS: chunks nested too deep");
    std::size_t at = 0;
    while (c.size() - at >= 6) {
        std::uint16_t id = detail::le_u16(c, at);
        std::uint32_t length = detail::le_u32(c, at + 2);
        if (length <= 5 || length > c.size() - at)
            return fail("3DS: a chunk runs past the file's end");
        std::string_view content = c.substr(at + 6, length - 6);
        at += length;
        switch (id) {
        case 0x4D4D: // main
        case 0x3D3D: // editor data
        case 0x4100: // triangle mesh
            CV_TRY(read_3ds_chunks(content, m, base, depth + 1, limit));
            break;
        case 0x4000: { // named object: its name, then its chunks
            std::size_t zero = content.find('\0');
            if (zero == std::string_view::npos)
                return fail("3DS: an object without a name's end");
            CV_TRY(read_3ds_chunks(content.substr(zero + 1), m, base, depth + 1, limit));
            break;
        }
        case 0x4110: { // point list
            base = static_cast<std::uint32_t>(m.points.size());
            if (length < 8)
                return fail("3DS: no point count");
            std::size_t n = detail::le_u16(content, 0);
            if ((content.size() - 2) / 12 < n)
                return fail("3DS: the points run past their chunk");
            if (m.points.size() + n > limit)
                return fail(fmt::format("3DS: more than {} points", limit));
            for (std::size_t k = 0, p = 2; k < n; ++k, p += 12)
                m.points.push_back({detail::le_f32(content, p), detail::le_f32(content, p + 4),
                                    detail::le_f32(content, p + 8)});
            break;
        }
        case 0x4120: { // face list: three corners and a flag word each
            if (length < 8)
                return fail("3DS: no face count");
            std::size_t n = detail::le_u16(content, 0);
            if (n > 0 && 2 + 8 * (n - 1) + 6 > content.size())
                return fail("3DS: the faces run past their chunk");
            if (m.triangles.size() + n > limit)
                return fail(fmt::format("3DS: more than {} triangles", limit));
            for (std::size_t k = 0, p = 2; k < n; ++k, p += 8)
                m.triangles.push_back({base + detail::le_u16(content, p),
                                       base + detail::le_u16(content, p + 2),
                                       base + detail::le_u16(content, p + 4)});
            break;
        }
        default:
            break;
        }
    }
    return {};
}

} // namespace cv::mesh::formats
