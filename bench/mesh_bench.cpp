// 3D models at the sizes users bring: a binary STL of 1 million triangles
// reads in 300 ms or less, an OBJ of 500,000 faces in 800 ms, a GLB of
// 1 million triangles in 300 ms; writing a GLB of 1 million triangles
// takes 300 ms, the footprint of 3 million points 400 ms, and the
// placeholder prism's GLB that the server answers 20 µs. Files made to
// take a reader's time (counts past the body, deep nesting, node cycles,
// self-naming components) end within 50 ms.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cv/mesh/formats.hpp"
#include "cv/mesh/glb.hpp"

namespace {

using namespace cv::mesh;

// A surface of `n` triangles over a grid of points, with some relief.
Mesh grid_mesh(std::size_t n) {
    const std::size_t side = static_cast<std::size_t>(std::sqrt(static_cast<double>(n / 2))) + 1;
    Mesh m;
    for (std::size_t y = 0; y <= side; ++y)
        for (std::size_t x = 0; x <= side; ++x)
            m.points.push_back({x * 1.5, y * 1.5, std::sin(x * 0.1) * std::cos(y * 0.1) * 20});
    for (std::size_t y = 0; y < side && m.triangles.size() < n; ++y)
        for (std::size_t x = 0; x < side && m.triangles.size() < n; ++x) {
            auto a = static_cast<std::uint32_t>(y * (side + 1) + x), b = a + 1,
                 c = static_cast<std::uint32_t>(a + side + 1), d = c + 1;
            m.triangles.push_back({a, b, d});
            if (m.triangles.size() < n)
                m.triangles.push_back({a, d, c});
        }
    return m;
}

void put32(std::string &s, std::uint32_t v) {
    s.append(reinterpret_cast<const char *>(&v), 4);
}
void putf(std::string &s, float f) {
    s.append(reinterpret_cast<const char *>(&f), 4);
}

std::string binary_stl(const Mesh &m) {
    std::string s(80, ' ');
    put32(s, static_cast<std::uint32_t>(m.triangles.size()));
    for (const Triangle &t : m.triangles) {
        for (int k = 0; k < 3; ++k)
            putf(s, 0);
        for (std::uint32_t i : t)
            for (double v : m.points[i])
                putf(s, static_cast<float>(v));
        s.append(2, '\0');
    }
    return s;
}

std::string obj_text(const Mesh &m) {
    std::string s = "# grid\n";
    char line[96];
    for (const Point &p : m.points)
        s.append(line, static_cast<std::size_t>(std::snprintf(
                           line, sizeof line, "v %.4f %.4f %.4f\n", p[0], p[1], p[2])));
    for (const Triangle &t : m.triangles)
        s.append(line, static_cast<std::size_t>(
                           std::snprintf(line, sizeof line, "f %u/%u %u/%u %u/%u\n", t[0] + 1,
                                         t[0] + 1, t[1] + 1, t[1] + 1, t[2] + 1, t[2] + 1)));
    return s;
}

void BM_ReadBinaryStl1M(benchmark::State &state) {
    const std::string bytes = binary_stl(grid_mesh(1'000'000));
    for (auto _ : state) {
        auto m = formats::read_stl(bytes);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_ReadBinaryStl1M)->Unit(benchmark::kMillisecond);

void BM_ReadObj500k(benchmark::State &state) {
    const std::string text = obj_text(grid_mesh(500'000));
    for (auto _ : state) {
        auto m = formats::read_obj(text);
        benchmark::DoNotOptimize(m);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadObj500k)->Unit(benchmark::kMillisecond);

void BM_ReadGlb1M(benchmark::State &state) {
    const std::string bytes = *glb::write_glb(grid_mesh(1'000'000), glb::kPlaceholderGrey);
    for (auto _ : state) {
        auto m = formats::read_gltf(bytes, std::nullopt);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_ReadGlb1M)->Unit(benchmark::kMillisecond);

void BM_WriteGlb1M(benchmark::State &state) {
    const Mesh m = grid_mesh(1'000'000);
    for (auto _ : state) {
        auto bytes = glb::write_glb(m, glb::kPlaceholderGrey);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_WriteGlb1M)->Unit(benchmark::kMillisecond);

void BM_Footprint3M(benchmark::State &state) {
    const Mesh m = grid_mesh(6'000'000); // about 3 million points
    state.counters["points"] = static_cast<double>(m.points.size());
    for (auto _ : state) {
        auto outline = m.footprint();
        benchmark::DoNotOptimize(outline);
    }
}
BENCHMARK(BM_Footprint3M)->Unit(benchmark::kMillisecond);

void BM_PlaceholderGlb(benchmark::State &state) {
    const bool round = state.range(0) != 0;
    for (auto _ : state) {
        auto bytes = glb::write_glb(Mesh::prism(40, 40, 120, round), glb::kPlaceholderGrey);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PlaceholderGlb)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- files made to take time ---------------------------------------------------

void BM_PlyPropertylessVertices(benchmark::State &state) {
    const std::string file =
        "ply\nformat ascii 1.0\nelement vertex 18446744073709551615\nend_header\n" +
        std::string(900, ' ');
    for (auto _ : state) {
        auto m = formats::read_ply(file);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_PlyPropertylessVertices)->Unit(benchmark::kMicrosecond);

void BM_ThreeDsNested20000(benchmark::State &state) {
    std::string file;
    const int levels = 20'000;
    for (int i = 0; i < levels; ++i) {
        file += "\x4d\x4d";
        put32(file, static_cast<std::uint32_t>(6 * (levels - i)));
    }
    for (auto _ : state) {
        auto m = formats::read_3ds(file);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_ThreeDsNested20000)->Unit(benchmark::kMicrosecond);

void BM_GltfNodeCycle(benchmark::State &state) {
    const std::string doc =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)"
        R"("nodes":[{"children":[1]},{"children":[2]},{"mesh":0,"children":[0]}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
        R"("bufferViews":[{"buffer":0,"byteLength":36}],)"
        R"("buffers":[{"byteLength":36,"uri":"data:;base64,AAAAAAAAAAAAAAAAAAAgQQAAAAAAAAAAAAAAAAAAIEEAAAAA"}]})";
    for (auto _ : state) {
        auto m = formats::read_gltf(doc, std::nullopt);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_GltfNodeCycle)->Unit(benchmark::kMicrosecond);

// The scans before Assimp: a COLLADA scene of 100,000 sibling nodes, each
// placing one geometry (read whole), and FBX nested 30,000 deep (refused
// at level 257).
void BM_ColladaScanWide(benchmark::State &state) {
    std::string doc = R"(<?xml version="1.0"?><COLLADA><library_geometries><geometry id="g">)"
                      R"(<mesh><float_array>0 0 0 1 0 0 0 1 0</float_array></mesh></geometry>)"
                      R"(</library_geometries><library_visual_scenes><visual_scene id="s">)";
    for (int i = 0; i < 100'000; ++i)
        doc += R"(<node id="n)" + std::to_string(i) + R"("><instance_geometry url="#g"/></node>)";
    doc += "</visual_scene></library_visual_scenes></COLLADA>";
    for (auto _ : state) {
        auto st = formats::scan_collada(doc);
        benchmark::DoNotOptimize(st);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * doc.size()));
}
BENCHMARK(BM_ColladaScanWide)->Unit(benchmark::kMillisecond);

void BM_FbxScanDeep30000(benchmark::State &state) {
    std::string doc = "; FBX 7.4.0 project file\nObjects: {\n";
    for (int i = 0; i < 30'000; ++i)
        doc += "N: {";
    doc += std::string(30'000, '}') + "\n}\n";
    for (auto _ : state) {
        auto st = formats::scan_fbx(doc);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_FbxScanDeep30000)->Unit(benchmark::kMicrosecond);

// An archive written by hand: one stored (uncompressed) entry.
std::string stored_zip(const std::string &name, const std::string &data) {
    auto crc32 = [](const std::string &s) {
        std::uint32_t c = 0xFFFFFFFF;
        for (unsigned char b : s) {
            c ^= b;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320 & (0u - (c & 1)));
        }
        return ~c;
    };
    auto put16 = [](std::string &s, unsigned v) {
        s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8);
    };
    const std::uint32_t crc = crc32(data), size = static_cast<std::uint32_t>(data.size());
    std::string z;
    put32(z, 0x04034b50), put16(z, 20), put16(z, 0), put16(z, 0), put16(z, 0), put16(z, 0);
    put32(z, crc), put32(z, size), put32(z, size), put16(z, static_cast<unsigned>(name.size())),
        put16(z, 0);
    z += name + data;
    const auto central = static_cast<std::uint32_t>(z.size());
    put32(z, 0x02014b50), put16(z, 20), put16(z, 20), put16(z, 0), put16(z, 0), put16(z, 0),
        put16(z, 0);
    put32(z, crc), put32(z, size), put32(z, size), put16(z, static_cast<unsigned>(name.size()));
    put16(z, 0), put16(z, 0), put16(z, 0), put16(z, 0), put32(z, 0), put32(z, 0);
    z += name;
    const auto central_size = static_cast<std::uint32_t>(z.size()) - central;
    put32(z, 0x06054b50), put16(z, 0), put16(z, 0), put16(z, 1), put16(z, 1);
    put32(z, central_size), put32(z, central), put16(z, 0);
    return z;
}

void BM_ThreeMfTwoSelfComponents(benchmark::State &state) {
    const std::string model =
        R"(<model unit="millimeter"><resources><object id="1"><mesh><vertices><vertex x="0" y="0" z="0"/>)"
        R"(<vertex x="1" y="0" z="0"/><vertex x="0" y="1" z="0"/></vertices><triangles>)"
        R"(<triangle v1="0" v2="1" v3="2"/></triangles></mesh><components><component objectid="1"/>)"
        R"(<component objectid="1"/></components></object></resources><build><item objectid="1"/></build></model>)";
    const std::string archive = stored_zip("3D/3dmodel.model", model);
    for (auto _ : state) {
        auto r = formats::read_3mf(archive);
        if (!r.ok() || r->mesh.triangles.size() != 131'071)
            state.SkipWithError("the archive did not read as it should");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ThreeMfTwoSelfComponents)->Unit(benchmark::kMillisecond);

} // namespace
