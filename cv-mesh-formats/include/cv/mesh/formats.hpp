#pragma once
// Reading 3D model files into one mesh: ten formats, chosen by the file's
// extension (`load_model`), each reader also callable on its own. Readers
// take the whole file as bytes (FBX and COLLADA: the path) and return the
// mesh in the file's own units and axes, or one English error text that
// begins with the format's name ("STL: ", "OBJ: ", "PLY: ", "LightWave: ",
// "3DS: ", "3MF: ", "glTF: "). Nothing is logged and nothing is kept
// between calls.
//
// Input from outside is bounded: a reader stops with "<format>: more than
// <n> triangles" (or points) at `element_limit` of its input, so that a
// small file cannot make a huge mesh; `load_model` refuses files over
// 1 GiB.
//
// A read may be given a stop token: once another thread asks it to stop,
// the read ends soon (the text readers within a few thousand lines, the
// others between their stages), its memory let go, and fails with
// "<format or path>: " and `kReadCancelled`.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "cv/base/result.hpp"
#include "cv/mesh/mesh.hpp"

namespace cv::mesh::formats {

// The most triangles, and the most points, a reader makes of input of
// this many bytes: 64 per byte, at least 1 million and at most 10 million.
std::size_t element_limit(std::size_t input_bytes);

// What a read that was asked to stop fails with, after its prefix.
inline constexpr std::string_view kReadCancelled = "the read was cancelled";

// The largest model file `load_model` reads (1 GiB); glTF buffer files
// have the same bound each.
inline constexpr std::uint64_t kMaxModelBytes = std::uint64_t{1} << 30;

// Binary STL when the length is 84 + 50 × the count at byte 80, else ASCII.
[[nodiscard]] Result<Mesh> read_stl(std::string_view bytes, std::stop_token stop = {});
// Wavefront OBJ: "v" points and "f" faces (negative indices count back).
[[nodiscard]] Result<Mesh> read_obj(std::string_view bytes, std::stop_token stop = {});

// Stanford PLY in ASCII, binary little-endian or big-endian: the "vertex"
// element's x, y, z and the "face" element's vertex_index lists.
[[nodiscard]] Result<Mesh> read_ply(std::string_view bytes, std::stop_token stop = {});
// One binary value of a PLY type name at `cursor` of `body`, widened;
// advances the cursor. Fails with "PLY: the file ends too soon".
[[nodiscard]] Result<double> ply_binary_value(std::string_view body, std::size_t &cursor,
                                              std::string_view type, bool big_endian);
// The words of an ASCII PLY body, handed out one at a time.
class PlyWords {
  public:
    explicit PlyWords(std::string_view text) : text_(text) {}
    // The next word, none at the end.
    std::optional<std::string_view> next();
    // Bytes not yet handed out.
    std::size_t left() const { return text_.size() - at_; }

  private:
    std::string_view text_;
    std::size_t at_ = 0;
};
// The next word as a number: "PLY: the file ends too soon" without one,
// "PLY: not a number: <word>".
[[nodiscard]] Result<double> ply_ascii_value(PlyWords &words);

// LightWave objects, LWO2 (and its "LWO3" spelling) and LWOB.
[[nodiscard]] Result<Mesh> read_lwo(std::string_view bytes);
// 3D Studio meshes (.3ds).
[[nodiscard]] Result<Mesh> read_3ds(std::string_view bytes);
// One level of 3D Studio chunks inside `content`, appended to `mesh`;
// `base` is the point count before the latest point list, and `depth` the
// level (0 for the whole file), at most 64. `limit` bounds the mesh.
[[nodiscard]] Status read_3ds_chunks(std::string_view content, Mesh &mesh, std::uint32_t &base,
                                     int depth, std::size_t limit);

// A mesh with the millimetres in one of its units.
struct MeshInUnits {
    Mesh mesh;
    double to_mm = 1.0;
};

// 3D Manufacturing Format: a ZIP archive whose first ".model" entry is the
// XML document; every build item placed by its transform, the unit from
// the document's "unit".
[[nodiscard]] Result<MeshInUnits> read_3mf(std::string_view bytes);

// glTF 2.0, JSON or GLB: every triangle primitive of the default scene with
// the node transforms applied. Buffer files are read from `folder` (the
// model file's folder, none when its path has none), never from outside it.
[[nodiscard]] Result<Mesh> read_gltf(std::string_view bytes,
                                     const std::optional<std::filesystem::path> &folder);

// FBX and COLLADA through Assimp, from the file itself; FBX's unit from its
// "UnitScaleFactor" (cm per unit), COLLADA in metres. The file is scanned
// first (`scan_collada`, `scan_fbx`) and Assimp given the bytes scanned;
// errors are "<path>: <what>". In this process: `load_model` calls
// `read_with_assimp_in_child` instead.
[[nodiscard]] Result<MeshInUnits> read_with_assimp(const std::filesystem::path &path);

// The program that reads FBX and COLLADA files for `load_model`, in a child
// process: `read_with_assimp` under limits, its answer on its output.
inline constexpr std::string_view kModelReaderName = "cv-model-read";
// The child's limits: the memory it uses (resident) beyond what it holds
// at its start, its CPU time, and the time it is waited for.
struct ReaderLimits {
    std::uint64_t memory_mb = 2048;
    int cpu_seconds = 20;
    int wall_seconds = 30;
};
// The reader program: the one set with `set_model_reader`, else
// `kModelReaderName` beside the running executable (none when that cannot
// be told). Tests and programs whose reader lies elsewhere set it.
std::optional<std::filesystem::path> model_reader();
void set_model_reader(std::filesystem::path program);
// `read_with_assimp` in a child process of `model_reader()`, run as
// "<reader> --memory-mb=<n> <path>". A child that crashes, passes a limit
// or outlasts its time fails with "<path>: the model reader stopped
// (<signal or limit>): the file is damaged or too large"; a missing
// reader with a text that names it. The child leads a process group of its
// own; every process of the group is killed once the read ends, and on
// `stop` the child is asked to end (SIGTERM) and its group killed a moment
// later.
[[nodiscard]] Result<MeshInUnits> read_with_assimp_in_child(const std::filesystem::path &path,
                                                            const ReaderLimits &limits = {},
                                                            std::stop_token stop = {});

// The deepest nesting Assimp is given: of XML elements, FBX scopes and node
// records, and of nodes below nodes through COLLADA's instance_node or FBX's
// connections.
inline constexpr int kMaxNesting = 256;
// The most nodes a COLLADA or FBX scene may lay out, each instance of a
// shared node counted again: what a kit's model needs, many times over.
inline constexpr std::uint64_t kMaxPlacedNodes = 100'000;
// Refuses what would make Assimp recurse without bound or lay out the
// scene past the bound on a mesh: elements nested deeper than
// `kMaxNesting`, an instance_node that loops or chains too deep, a scene
// that places more than `kMaxPlacedNodes` nodes or too much geometry
// again, a unit that is not a positive finite number of metres; also a
// ZIP archive, text that is not XML, and text in UTF-16 or UTF-32 or with
// a NUL byte. An instance_node is taken to name every node and visual
// scene whose id or name it gives.
[[nodiscard]] Status scan_collada(std::string_view bytes);
// Refuses scopes (ASCII) or node records (binary) nested deeper than
// `kMaxNesting`, connections that loop or chain deeper than it, a scene
// of more than `kMaxPlacedNodes` objects laid out, and ASCII text in
// UTF-16 or UTF-32 or with a NUL byte.
[[nodiscard]] Status scan_fbx(std::string_view bytes);

// The extensions `load_model` reads, in the order its error lists them.
inline constexpr std::string_view kModelExtensions[] = {"stl", "obj", "ply", "3mf", "gltf",
                                                        "glb", "lwo", "3ds", "fbx", "dae"};

// Reads a model file by its extension (letter case ignored), with its up
// axis and unit. Fails with the read error, "not a model file this reads
// (stl, obj, ...): <path>", the reader's error, or "no triangles in <path>".
// FBX and COLLADA are scanned here and read in a child process
// (`read_with_assimp_in_child`); the other formats are read here.
[[nodiscard]] Result<LoadedModel> load_model(const std::filesystem::path &path,
                                             std::stop_token stop = {});

} // namespace cv::mesh::formats
