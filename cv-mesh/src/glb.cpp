/*
 * Turns a triangle mesh into the bytes of a GLB file: a header, a JSON chunk and a binary chunk of
 * positions followed by normals. write_glb converts the points, then runs face_of over the
 * triangles twice, first to count the faces it keeps and find their bounds, then to write them.
 * Both passes must drop the same triangles, because the lengths, the JSON counts and the buffer
 * offsets come from the first. The JSON is built between the passes, since its length decides
 * where the binary chunk starts.
 */
#include "cv/mesh/glb.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include <fmt/format.h>

#include "cv/base/check.hpp"
#include "cv/json/write.hpp"

namespace cv::mesh::glb {

namespace {

// The characters as little-endian words: the low byte of kMagic, 0x67, is the "g" that comes first
// in the file.
constexpr std::uint32_t kMagic = 0x46546C67;     // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A; // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;  // "BIN\0"

// Rounds up to a multiple of 4: 5 becomes 8, while 8 and 0 stay as they are.
std::size_t padded(std::size_t n) {
    return (n + 3) / 4 * 4;
}

// Writes four bytes, low byte first on any host. memcpy puts no demand on the alignment of the
// target.
void put_u32(char *at, std::uint32_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    std::memcpy(at, &v, 4);
}

void put_f32(char *at, float f) {
    put_u32(at, std::bit_cast<std::uint32_t>(f));
}

// A point in the file's axes and metres, each coordinate divided in 64
// bits, then rounded.
std::array<float, 3> to_file(const Point &p) {
    // This is a quarter turn, not a mirroring, so corners keep their order and faces their outward
    // side. (1000, 2000, 3000) mm becomes (1, 3, -2) m.
    return {static_cast<float>(p[0] / 1000.0), static_cast<float>(p[2] / 1000.0),
            static_cast<float>(-p[1] / 1000.0)};
}

// Three corners one after the other as x, y, z, and the unit normal they share, both in the file's
// axes.
struct Face {
    std::array<float, 9> c;
    std::array<float, 3> n;
};

// The face of a triangle over converted points, or none when it has no
// area to light.
std::optional<Face> face_of(const Triangle &t, const std::vector<std::array<float, 3>> &points) {
    Face f;
    for (int k = 0; k < 3; ++k) {
        CV_CHECK(t[k] < points.size(), "a triangle's corner is outside its mesh");
        const auto &p = points[t[k]];
        f.c[3 * k] = p[0], f.c[3 * k + 1] = p[1], f.c[3 * k + 2] = p[2];
    }
    const float *c = f.c.data();
    float ux = c[3] - c[0], uy = c[4] - c[1], uz = c[5] - c[2];
    float vx = c[6] - c[0], vy = c[7] - c[1], vz = c[8] - c[2];
    // The cross product of the two edges from corner 0. It points to the side from which the
    // corners run counter-clockwise, and its length is twice the area.
    float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    float l2 = nx * nx + ny * ny + nz * nz;
    // Written as a negation so that a not-a-number length is dropped too; l2 <= 0 would let it
    // through.
    if (!(l2 > 0.0f))
        return std::nullopt;
    float l = std::sqrt(l2);
    f.n = {nx / l, ny / l, nz / l};
    return f;
}

// Widening a float to double is exact, so the bounds in the JSON are the very values in the
// buffer.
void vec3(json::Writer &w, const std::array<float, 3> &v) {
    w.begin_array();
    for (float f : v)
        w.number(static_cast<double>(f));
    w.end_array();
}

// The document, compact, keys of every object in ascending byte order.
std::string document(std::size_t n, const std::array<float, 3> &lo, const std::array<float, 3> &hi,
                     const Colour &colour) {
    // n counts corners, not triangles. A corner takes 12 bytes of position and 12 of normal, so
    // one triangle (n = 3) gives p = 36 and b = 72.
    const std::uint64_t p = 12 * static_cast<std::uint64_t>(n),
                        b = 24 * static_cast<std::uint64_t>(n);
    json::Writer w(false);
    w.begin_object();
    w.plain_key("accessors");
    w.begin_array();
    w.begin_object();
    w.plain_key("bufferView");
    w.uint(0);
    w.plain_key("componentType");
    w.uint(5126);
    w.plain_key("count");
    w.uint(n);
    // glTF requires bounds for positions; the normals below do without.
    w.plain_key("max");
    vec3(w, hi);
    w.plain_key("min");
    vec3(w, lo);
    w.plain_key("type");
    w.string("VEC3");
    w.end_object();
    w.begin_object();
    w.plain_key("bufferView");
    w.uint(1);
    w.plain_key("componentType");
    w.uint(5126);
    w.plain_key("count");
    w.uint(n);
    w.plain_key("type");
    w.string("VEC3");
    w.end_object();
    w.end_array();
    w.plain_key("asset");
    w.begin_object();
    w.plain_key("generator");
    w.string("Corvane");
    w.plain_key("version");
    w.string("2.0");
    w.end_object();
    w.plain_key("bufferViews");
    w.begin_array();
    // View 0 is the positions at offset 0, view 1 the normals at offset p. The second pass of
    // write_glb must fill the buffer in this layout.
    for (int view = 0; view < 2; ++view) {
        w.begin_object();
        w.plain_key("buffer");
        w.uint(0);
        w.plain_key("byteLength");
        w.uint(view == 0 ? p : b - p);
        w.plain_key("byteOffset");
        w.uint(view == 0 ? 0 : p);
        w.plain_key("target");
        w.uint(34962);
        w.end_object();
    }
    w.end_array();
    w.plain_key("buffers");
    w.begin_array();
    w.begin_object();
    w.plain_key("byteLength");
    w.uint(b);
    w.end_object();
    w.end_array();
    w.plain_key("materials");
    w.begin_array();
    w.begin_object();
    w.plain_key("name");
    w.string("model");
    w.plain_key("pbrMetallicRoughness");
    w.begin_object();
    w.plain_key("baseColorFactor");
    w.begin_array();
    for (double c : colour)
        w.number(c);
    // The fourth factor is alpha: fully opaque.
    w.number(1.0);
    w.end_array();
    w.plain_key("metallicFactor");
    w.number(0.0);
    w.plain_key("roughnessFactor");
    w.number(0.8);
    w.end_object();
    w.end_object();
    w.end_array();
    w.plain_key("meshes");
    w.begin_array();
    w.begin_object();
    w.plain_key("primitives");
    w.begin_array();
    w.begin_object();
    w.plain_key("attributes");
    // The numbers are places in the accessors array above, so the order there and here must agree.
    // Without indices, every three corners in a row form a triangle.
    w.begin_object();
    w.plain_key("NORMAL");
    w.uint(1);
    w.plain_key("POSITION");
    w.uint(0);
    w.end_object();
    w.plain_key("material");
    w.uint(0);
    w.end_object();
    w.end_array();
    w.end_object();
    w.end_array();
    w.plain_key("nodes");
    w.begin_array();
    w.begin_object();
    w.plain_key("mesh");
    w.uint(0);
    w.plain_key("name");
    w.string("model");
    w.end_object();
    w.end_array();
    w.plain_key("scene");
    w.uint(0);
    w.plain_key("scenes");
    w.begin_array();
    w.begin_object();
    w.plain_key("nodes");
    w.begin_array();
    w.uint(0);
    w.end_array();
    w.end_object();
    w.end_array();
    w.end_object();
    return w.take();
}

} // namespace

std::array<float, 9> triangle_corners(const Triangle &t, const Mesh &mesh) {
    std::array<float, 9> out{};
    for (int k = 0; k < 3; ++k) {
        // Checked before the access, which would otherwise read outside the points.
        CV_CHECK(t[k] < mesh.points.size(), "a triangle's corner is outside its mesh");
        const auto p = to_file(mesh.points[t[k]]);
        out[3 * k] = p[0], out[3 * k + 1] = p[1], out[3 * k + 2] = p[2];
    }
    return out;
}

std::optional<std::uint32_t> container_length(std::size_t json_bytes, std::size_t bin_bytes) {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint32_t>::max();
    // Checked before padding and adding, so that the 64-bit sum below cannot wrap.
    if (json_bytes > limit || bin_bytes > limit)
        return std::nullopt;
    // 12 bytes of file header and 8 ahead of each chunk. A JSON text of 5 bytes and a buffer of 72
    // give 12 + 8 + 8 + 8 + 72 = 108.
    std::uint64_t total = 12 + 8 + padded(json_bytes) + 8 + padded(bin_bytes);
    if (total > limit)
        return std::nullopt;
    return static_cast<std::uint32_t>(total);
}

Result<std::string> write_glb(const Mesh &mesh, const Colour &colour) {
    // Each point converted once, however many triangles share it. Then one
    // pass for the count and the bounds, which the document ahead of the
    // buffer needs, and one that writes the buffer in place: the faces are
    // cheaper to compute twice than to hold.
    std::vector<std::array<float, 3>> points;
    points.reserve(mesh.points.size());
    for (const Point &p : mesh.points)
        points.push_back(to_file(p));
    constexpr float inf = std::numeric_limits<float>::infinity();
    // The bounds start inside out, so the first coordinate replaces both ends.
    std::array<float, 3> lo{inf, inf, inf}, hi{-inf, -inf, -inf};
    std::size_t kept = 0;
    for (const Triangle &t : mesh.triangles) {
        auto f = face_of(t, points);
        if (!f)
            continue;
        ++kept;
        for (int k = 0; k < 9; ++k) {
            float v = f->c[k];
            if (std::isnan(v))
                continue;
            lo[k % 3] = std::min(lo[k % 3], v);
            hi[k % 3] = std::max(hi[k % 3], v);
        }
    }
    // glTF has no accessor or buffer view of nothing.
    if (kept == 0)
        return fail(mesh.triangles.empty()
                        ? std::string("GLB: no triangles left")
                        : fmt::format("GLB: no triangles left once the {} without area are dropped",
                                      mesh.triangles.size()));
    // Corners are not shared between faces, since each carries its own face's normal.
    const std::size_t n = 3 * kept;
    for (int k = 0; k < 3; ++k)
        if (lo[k] > hi[k])
            lo[k] = hi[k] = 0.0f;

    std::string json = document(n, lo, hi, colour);
    const std::size_t p = 12 * n, b = 24 * n;
    auto total = container_length(json.size(), b);
    if (!total)
        return fail(fmt::format(
            "GLB: {} triangles make a file larger than 4 GiB, more than GLB holds", kept));
    // Spaces keep the JSON valid. This must come before the header is written, because the chunk
    // length there is the padded one that container_length counted.
    json.resize(padded(json.size()), ' ');

    std::string out(*total, '\0');
    char *o = out.data();
    put_u32(o, kMagic);
    put_u32(o + 4, 2);
    put_u32(o + 8, *total);
    put_u32(o + 12, static_cast<std::uint32_t>(json.size()));
    put_u32(o + 16, kJsonChunk);
    std::memcpy(o + 20, json.data(), json.size());
    // The 20 bytes are the file header and the JSON chunk's own length and type.
    char *bin = o + 20 + json.size();
    put_u32(bin, static_cast<std::uint32_t>(b));
    put_u32(bin + 4, kBinChunk);
    // Two cursors fill the halves of the buffer side by side. The binary part needs no padding, as
    // 24 * n is a multiple of 4.
    char *pos = bin + 8, *nor = pos + p;
    for (const Triangle &t : mesh.triangles) {
        auto f = face_of(t, points);
        if (!f)
            continue;
        for (int k = 0; k < 9; ++k, pos += 4)
            put_f32(pos, f->c[k]);
        // The same normal goes to all three corners, which is what makes the shading flat.
        for (int corner = 0; corner < 3; ++corner)
            for (int k = 0; k < 3; ++k, nor += 4)
                put_f32(nor, f->n[k]);
    }
    return out;
}

} // namespace cv::mesh::glb
