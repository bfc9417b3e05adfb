// 3D models at the sizes users bring: a binary STL of 1 million triangles
// reads in 300 ms or less, an OBJ of 500,000 faces in 800 ms, a GLB of
// 1 million triangles in 300 ms; writing a GLB of 1 million triangles
// takes 300 ms, the footprint of 3 million points 400 ms, and the
// placeholder prism's GLB that the server answers 20 µs. Files made to
// take a reader's time (counts past the body, deep nesting, node cycles,
// self-naming components) end within 50 ms. A small COLLADA or FBX model
// read through the model reader's child process takes at most 30 ms more
// than the same read in this process, and `load_model` of a binary STL of
// 2 million triangles, which is read in this process, stays within 1.2 ×
// of its time before the child process came (about 600 ms).

#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cv/mesh/formats.hpp"
#include "cv/mesh/glb.hpp"

namespace {

using namespace cv::mesh;

// A surface of `n` triangles over a grid of points, with some relief.
Mesh grid_mesh(std::size_t n) {
    // Half of `n` cells would do, as each cell gives two triangles; the + 1 makes up for the root
    // being cut to a whole number. For 1,000,000 triangles the root of 500,000 is 707.1, so `side`
    // is 708, with room for 1,002,528 triangles.
    const std::size_t side = static_cast<std::size_t>(std::sqrt(static_cast<double>(n / 2))) + 1;
    Mesh m;
    // Both loops include `side` itself, as a row of `side` cells needs `side` + 1 points. The
    // index sums below rely on this row length and on x running fastest. For `side` 708 that makes
    // 709 × 709 = 502,681 points.
    for (std::size_t y = 0; y <= side; ++y)
        for (std::size_t x = 0; x <= side; ++x)
            m.points.push_back({x * 1.5, y * 1.5, std::sin(x * 0.1) * std::cos(y * 0.1) * 20});
    // The grid has more cells than needed, so both loops also stop at `n`; the points of the last
    // rows may then belong to no triangle.
    for (std::size_t y = 0; y < side && m.triangles.size() < n; ++y)
        for (std::size_t x = 0; x < side && m.triangles.size() < n; ++x) {
            // The corners of one cell: `b` is next to `a` in its row, `c` and `d` are the same two
            // in the next row. With `side` 708 the first cell has a = 0, b = 1, c = 709, d = 710.
            auto a = static_cast<std::uint32_t>(y * (side + 1) + x), b = a + 1,
                 c = static_cast<std::uint32_t>(a + side + 1), d = c + 1;
            m.triangles.push_back({a, b, d});
            // Asked again inside the cell, since an odd `n` ends after the first of its two
            // triangles. Both triangles share the diagonal from `a` to `d` and turn the same way
            // round.
            if (m.triangles.size() < n)
                m.triangles.push_back({a, d, c});
        }
    return m;
}

// Appends the four bytes as they lie in memory. STL, 3DS and ZIP store numbers low byte first, so
// the files built with this rely on a little-endian machine.
void put32(std::string &s, std::uint32_t v) {
    s.append(reinterpret_cast<const char *>(&v), 4);
}
void putf(std::string &s, float f) {
    s.append(reinterpret_cast<const char *>(&f), 4);
}

// The size is 84 + 50 × triangles: 80 bytes of header, 4 of count, then 50 for each triangle. A
// mesh of 1,000,000 triangles gives 50,000,084 bytes. The header is all spaces, so it does not
// begin with the word "solid" that opens a text STL.
std::string binary_stl(const Mesh &m) {
    std::string s(80, ' ');
    put32(s, static_cast<std::uint32_t>(m.triangles.size()));
    for (const Triangle &t : m.triangles) {
        // The normal, left at zero: three floats, 12 bytes.
        for (int k = 0; k < 3; ++k)
            putf(s, 0);
        // STL has no shared points, so the three corners are written out in full, 36 bytes, and
        // narrowed from double to float.
        for (std::uint32_t i : t)
            for (double v : m.points[i])
                putf(s, static_cast<float>(v));
        // The two-byte attribute field, which brings the record to 50 bytes. Without it every
        // later triangle would be read from the wrong place.
        s.append(2, '\0');
    }
    return s;
}

std::string obj_text(const Mesh &m) {
    std::string s = "# grid\n";
    // `snprintf` returns the length the whole line needs, even when it had to cut it, and that
    // length is what gets appended. So a line must stay below 96 characters; the longest face
    // line, with six indices of ten digits, has 68.
    char line[96];
    for (const Point &p : m.points)
        s.append(line, static_cast<std::size_t>(std::snprintf(
                           line, sizeof line, "v %.4f %.4f %.4f\n", p[0], p[1], p[2])));
    // OBJ counts points from 1, hence the + 1 on each index. For 500,000 triangles a row has 502
    // points, so the first triangle {0, 1, 503} becomes "f 1/1 2/2 504/504".
    for (const Triangle &t : m.triangles)
        s.append(line, static_cast<std::size_t>(
                           std::snprintf(line, sizeof line, "f %u/%u %u/%u %u/%u\n", t[0] + 1,
                                         t[0] + 1, t[1] + 1, t[1] + 1, t[2] + 1, t[2] + 1)));
    return s;
}

void BM_ReadBinaryStl1M(benchmark::State &state) {
    // Built before the loop, so that only the reading is timed; the other readers' benchmarks do
    // the same with their input.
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
    // Set after the loop, when the number of iterations is final; it makes the report show bytes
    // per second as well as time.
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
    // A grid has about half as many points as triangles, so 6,000,000 triangles are asked for:
    // `side` is 1733, and 1734 × 1734 gives 3,006,756 points.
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
        // The prism is made inside the loop, so the time covers building the mesh as well as
        // writing it.
        auto bytes = glb::write_glb(Mesh::prism(40, 40, 120, round), glb::kPlaceholderGrey);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_PlaceholderGlb)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- files made to take time ---------------------------------------------------

void BM_PlyPropertylessVertices(benchmark::State &state) {
    // The count is 2^64 − 1, the largest a 64-bit number holds. The vertex element lists no
    // property, so a vertex takes up no data, and the length of the body alone sets no limit to
    // the count.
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
    // Each chunk is only its own header, a two-byte id and a four-byte length, with the next chunk
    // as its whole content. The length counts the header and all that is inside, so it falls from
    // 120,000 for the outermost to 6 for the innermost, and each chunk ends exactly at the end of
    // the file.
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
    // Node 0 leads to 1, 1 to 2, and 2 back to 0. The mesh hangs on node 2, so a reader has to
    // walk the whole ring before it meets any geometry, and then faces node 0 again. The mesh is
    // sound in itself: 3 points of 12 bytes fill the 36 bytes of the buffer.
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
    // With "Objects" around them this opens 30,001 levels, and the line after closes as many, so
    // the braces balance and only the depth is out of the ordinary.
    for (int i = 0; i < 30'000; ++i)
        doc += "N: {";
    doc += std::string(30'000, '}') + "\n}\n";
    for (auto _ : state) {
        auto st = formats::scan_fbx(doc);
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_FbxScanDeep30000)->Unit(benchmark::kMicrosecond);

// Scenes that lay their nodes out again and again: a 2 KB ASCII FBX of two
// models in each of 17 layers, each below both of the layer above, and
// COLLADA library nodes each placing the next twice, 30 levels down. Both
// are refused by the scan, with its bound on placed nodes.
void BM_FbxDagRefused(benchmark::State &state) {
    std::string doc = "; FBX 7.4.0 project file\nObjects:  {\n";
    // Ids 1000 to 1033, two for each layer: layer `l`, counted from 0, has 1000 + 2l and 1001 +
    // 2l.
    for (int i = 0; i < 34; ++i)
        doc += "\tModel: " + std::to_string(1000 + i) + ",\"\",\"Null\"{}\n";
    // An "OO" connection names the child first, then the parent. Both models of the first layer go
    // below 0, the root of the scene.
    doc += "}\nConnections:  {\n\tC: \"OO\",1000,0\n\tC: \"OO\",1001,0\n";
    // Ties both models of layer l + 1 to both of layer l; for l = 0 these are 1002 and 1003 below
    // 1000 and 1001. The ways down double with each layer, so 34 models and 66 connections would
    // lay out 2 + 4 + … + 131,072 = 262,142 nodes.
    for (int l = 0; l + 1 < 17; ++l)
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 2; ++j)
                doc += "\tC: \"OO\"," + std::to_string(1002 + 2 * l + k) + "," +
                       std::to_string(1000 + 2 * l + j) + "\n";
    doc += "}\n";
    for (auto _ : state) {
        auto st = formats::scan_fbx(doc);
        // Being refused is the right result here, so a scan that lets the file through is the
        // error.
        if (st.ok())
            state.SkipWithError("the DAG passed the scan");
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_FbxDagRefused)->Unit(benchmark::kMicrosecond);

void BM_ColladaDagRefused(benchmark::State &state) {
    std::string doc = R"(<?xml version="1.0"?><COLLADA><library_nodes>)";
    // Nodes l0 to l30. All but the last place the next one twice, so l30 would be placed 2^30
    // times, over a thousand million, from 31 short elements.
    for (int i = 0; i < 31; ++i) {
        doc += "<node id=\"l" + std::to_string(i) + "\">";
        for (int k = 0; k < 2 && i < 30; ++k)
            doc += "<instance_node url=\"#l" + std::to_string(i + 1) + "\"/>";
        doc += "</node>";
    }
    // The scene itself places only l0; the doubling starts from there.
    doc += R"(</library_nodes><library_visual_scenes><visual_scene id="s"><node id="top">)"
           R"(<instance_node url="#l0"/></node></visual_scene></library_visual_scenes></COLLADA>)";
    for (auto _ : state) {
        auto st = formats::scan_collada(doc);
        if (st.ok())
            state.SkipWithError("the DAG passed the scan");
        benchmark::DoNotOptimize(st);
    }
}
BENCHMARK(BM_ColladaDagRefused)->Unit(benchmark::kMicrosecond);

// An archive written by hand: one stored (uncompressed) entry.
std::string stored_zip(const std::string &name, const std::string &data) {
    auto crc32 = [](const std::string &s) {
        std::uint32_t c = 0xFFFFFFFF;
        for (unsigned char b : s) {
            c ^= b;
            // One step for each bit of the byte. The bracket with the minus is all ones when the
            // lowest bit is set and zero when it is not, so the polynomial is applied only in the
            // first case, without a branch.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320 & (0u - (c & 1)));
        }
        return ~c;
    };
    // Low byte first on any machine, unlike `put32`. Only the lower 16 bits of `v` are kept.
    auto put16 = [](std::string &s, unsigned v) {
        s += static_cast<char>(v & 0xFF), s += static_cast<char>(v >> 8);
    };
    const std::uint32_t crc = crc32(data), size = static_cast<std::uint32_t>(data.size());
    std::string z;
    // The entry's local header, 30 bytes. The third field after the signature is the method, 0 for
    // stored, which is why the same size stands for both the packed and the unpacked length.
    put32(z, 0x04034b50), put16(z, 20), put16(z, 0), put16(z, 0), put16(z, 0), put16(z, 0);
    put32(z, crc), put32(z, size), put32(z, size), put16(z, static_cast<unsigned>(name.size())),
        put16(z, 0);
    z += name + data;
    // Taken before the central directory is appended, as the end record has to give the place
    // where it starts.
    const auto central = static_cast<std::uint32_t>(z.size());
    put32(z, 0x02014b50), put16(z, 20), put16(z, 20), put16(z, 0), put16(z, 0), put16(z, 0),
        put16(z, 0);
    put32(z, crc), put32(z, size), put32(z, size), put16(z, static_cast<unsigned>(name.size()));
    // The last number is the offset of the local header, 0 because the entry is the first thing in
    // the archive.
    put16(z, 0), put16(z, 0), put16(z, 0), put16(z, 0), put32(z, 0), put32(z, 0);
    z += name;
    // Taken after the name and before the end record: 46 bytes of header and the name, so 62 for
    // the 16 characters of "3D/3dmodel.model".
    const auto central_size = static_cast<std::uint32_t>(z.size()) - central;
    put32(z, 0x06054b50), put16(z, 0), put16(z, 0), put16(z, 1), put16(z, 1);
    put32(z, central_size), put32(z, central), put16(z, 0);
    return z;
}

void BM_ThreeMfTwoSelfComponents(benchmark::State &state) {
    // Object 1 has one triangle of its own and two components that name object 1 again, so each
    // level down doubles the number of copies.
    const std::string model =
        R"(<model unit="millimeter"><resources><object id="1"><mesh><vertices><vertex x="0" y="0" z="0"/>)"
        R"(<vertex x="1" y="0" z="0"/><vertex x="0" y="1" z="0"/></vertices><triangles>)"
        R"(<triangle v1="0" v2="1" v3="2"/></triangles></mesh><components><component objectid="1"/>)"
        R"(<component objectid="1"/></components></object></resources><build><item objectid="1"/></build></model>)";
    const std::string archive = stored_zip("3D/3dmodel.model", model);
    for (auto _ : state) {
        auto r = formats::read_3mf(archive);
        // 131,071 is 1 + 2 + 4 + … + 65,536, the triangles of 17 levels. The exact count shows
        // that the reader went on to its limit and kept what it had, where a refusal or an early
        // stop would look fast.
        if (!r.ok() || r->mesh.triangles.size() != 131'071)
            state.SkipWithError("the archive did not read as it should");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ThreeMfTwoSelfComponents)->Unit(benchmark::kMillisecond);

// ---- through the model reader's child process -------------------------------

// A file in a folder of its own for the run, removed at its end.
struct BenchFile {
    std::filesystem::path path;
    BenchFile(const std::string &name, const std::string &bytes) {
        // The process id keeps two runs at the same time from writing the same file. The name
        // comes last, so the path keeps its extension.
        path = std::filesystem::temp_directory_path() /
               ("cv-mesh-bench-" + std::to_string(::getpid()) + "-" + name);
        std::FILE *f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing writes out what is still buffered, so the file is whole before the benchmark
        // opens it by its path.
        std::fclose(f);
    }
    ~BenchFile() { std::filesystem::remove(path); }
};

// A unit cube of 12 triangles, in COLLADA and in ASCII FBX.
std::string cube_collada() {
    // The 8 points are numbered by their coordinates, 4x + 2y + z, so point 6 is (1, 1, 0). The 36
    // indices make the 12 triangles that the benchmarks check for.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
<library_geometries><geometry id="g"><mesh><source id="p"><float_array id="a" count="24">0 0 0 0 0 1 0 1 0 0 1 1 1 0 0 1 0 1 1 1 0 1 1 1</float_array>)"
           R"(<technique_common><accessor source="#a" count="8" stride="3"><param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>)"
           R"(<vertices id="v"><input semantic="POSITION" source="#p"/></vertices><triangles count="12"><input semantic="VERTEX" source="#v" offset="0"/>)"
           R"(<p>0 2 6 0 6 4 1 5 7 1 7 3 0 4 5 0 5 1 2 3 7 2 7 6 0 1 3 0 3 2 4 6 7 4 7 5</p></triangles></mesh></geometry></library_geometries>
<library_visual_scenes><visual_scene id="s"><node id="n"><instance_geometry url="#g"/></node></visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#s"/></scene>
</COLLADA>
)";
}

std::string cube_fbx() {
    // Six faces of four corners; FBX marks the last corner of a face by storing −(index + 1), so
    // 0,2,6,-5 is the face 0, 2, 6, 4. The 12 triangles expected come only from splitting each
    // face in two. The connections put the geometry below the model and the model below the root,
    // 0.
    return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n"
           "\tFBXVersion: 7400\n}\nObjects:  {\n\tGeometry: 100, \"Geometry::c\", \"Mesh\" {\n"
           "\t\tVertices: *24 {\n\t\t\ta: 0,0,0,0,0,1,0,1,0,0,1,1,1,0,0,1,0,1,1,1,0,1,1,1\n\t\t}\n"
           "\t\tPolygonVertexIndex: *24 {\n\t\t\ta: 0,2,6,-5,1,5,7,-4,0,4,5,-2,2,3,7,-7,0,1,3,-3,"
           "4,6,7,-6\n\t\t}\n\t\tGeometryVersion: 124\n\t}\n"
           "\tModel: 200, \"Model::c\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n}\n"
           "Connections:  {\n\tC: \"OO\",100,200\n\tC: \"OO\",200,0\n}\n";
}

// Arg 0: COLLADA, 1: FBX.
void BM_ReadSmallModelHere(benchmark::State &state) {
    const bool fbx = state.range(0) == 1;
    const BenchFile file(fbx ? "cube.fbx" : "cube.dae", fbx ? cube_fbx() : cube_collada());
    for (auto _ : state) {
        // Calls the Assimp reader directly. The difference to `BM_LoadSmallModelInTheChild` with
        // the same argument is the cost of going through the child.
        auto r = formats::read_with_assimp(file.path);
        if (!r.ok() || r->mesh.triangles.size() != 12)
            state.SkipWithError("the cube did not read");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_ReadSmallModelHere)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadSmallModelInTheChild(benchmark::State &state) {
    // Set before the loop, as the `load_model` calls in it depend on it.
    formats::set_model_reader(CV_MODEL_READER);
    const bool fbx = state.range(0) == 1;
    const BenchFile file(fbx ? "cube.fbx" : "cube.dae", fbx ? cube_fbx() : cube_collada());
    for (auto _ : state) {
        auto r = formats::load_model(file.path);
        // `||` asks for the mesh only when the read went well, and the message below takes the
        // error text only when it did not.
        if (!r.ok() || r->mesh.triangles.size() != 12)
            state.SkipWithError(r.ok() ? "the cube did not read" : r.error().c_str());
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LoadSmallModelInTheChild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadBinaryStl2M(benchmark::State &state) {
    // The mesh and its 100,000,084 bytes of STL are temporaries, gone once the file is written, so
    // they take no memory during the loop. Unlike `BM_ReadBinaryStl1M`, the time includes reading
    // the file from disk.
    const BenchFile file("grid.stl", binary_stl(grid_mesh(2'000'000)));
    for (auto _ : state) {
        auto r = formats::load_model(file.path);
        if (!r.ok() || r->mesh.triangles.size() != 2'000'000)
            state.SkipWithError("the STL did not read");
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_LoadBinaryStl2M)->Unit(benchmark::kMillisecond);

} // namespace
