// A model file by its extension: the reader, the up axis and the unit.

#include <algorithm>
#include <cmath>

#include "cv/base/file_names.hpp"
#include "cv/base/read_file.hpp"
#include "cv/base/utf8.hpp"
#include "cv/mesh/formats.hpp"
#include "reading.hpp"

namespace cv::mesh::formats {

namespace fs = std::filesystem;

std::size_t element_limit(std::size_t input_bytes) {
    constexpr std::size_t least = 1'000'000, most = 10'000'000;
    if (input_bytes >= most / 64)
        return most;
    return std::max(least, 64 * input_bytes);
}

namespace {

// The path for a message: control characters escaped, what is not UTF-8
// replaced.
std::string shown(const fs::path &p) {
    return utf8::replace_invalid(path_text(p));
}

// After the name's last dot, lower-cased; none without a dot, for a name
// whose only dot is its first character, or when it is not UTF-8.
std::optional<std::string> extension_of(const fs::path &path) {
    std::string name = path.filename().string();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    std::string ext = name.substr(dot + 1);
    if (!utf8::valid(ext))
        return std::nullopt;
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

Result<MeshInUnits> with_unit(Result<Mesh> m, double to_mm) {
    if (!m.ok())
        return m.take_error();
    return MeshInUnits{std::move(*m), to_mm};
}

} // namespace

// Only regular files, opened without waiting; the size is looked at first
// so that the message can give the bound in megabytes.
Result<std::string> detail::read_model_file(const fs::path &path, std::stop_token stop) {
    const std::string larger = shown(path) + ": larger than 1024 MB";
    std::error_code ec;
    if (const auto size = fs::file_size(path, ec); !ec && size > kMaxModelBytes)
        return fail(larger);
    auto bytes = read_regular_file(
        path, FileLimit{static_cast<std::size_t>(kMaxModelBytes), "a model file"}, std::move(stop));
    if (!bytes.ok()) {
        const ReadError &e = bytes.error();
        return fail(shown(path) + ": " +
                    (e.err ? fmt::format("{} (os error {})", e.reason, e.err) : e.reason));
    }
    return std::move(bytes).value();
}

Result<LoadedModel> load_model(const fs::path &path, std::stop_token stop) {
    auto cancelled = [&path] { return fail(shown(path) + ": " + std::string(kReadCancelled)); };
    auto read_bytes = detail::read_model_file(path, stop);
    if (stop.stop_requested())
        return cancelled();
    CV_ASSIGN_OR_RETURN(std::string bytes, std::move(read_bytes));
    const std::string ext = extension_of(path).value_or("");
    UpAxis up = UpAxis::ZUp;
    Result<MeshInUnits> read = fail("");
    if (ext == "stl") {
        read = with_unit(read_stl(bytes, stop), 1);
    } else if (ext == "obj") {
        up = UpAxis::YUp;
        read = with_unit(read_obj(bytes, stop), 1);
    } else if (ext == "ply") {
        read = with_unit(read_ply(bytes, stop), 1);
    } else if (ext == "3mf") {
        read = read_3mf(bytes);
    } else if (ext == "gltf" || ext == "glb") {
        up = UpAxis::YUp;
        std::optional<fs::path> folder;
        if (fs::path parent = path.parent_path(); !parent.empty())
            folder = parent;
        read = with_unit(read_gltf(bytes, folder), 1000);
    } else if (ext == "lwo") {
        up = UpAxis::YUpLeftHanded;
        read = with_unit(read_lwo(bytes), 1000);
    } else if (ext == "3ds") {
        read = with_unit(read_3ds(bytes), 1);
    } else if (ext == "fbx" || ext == "dae") {
        up = UpAxis::YUp;
        // The scan refuses what it knows to be hostile without starting
        // the child, which scans the file again as it reads it.
        if (Status scanned = detail::scan_for_assimp(path, bytes); !scanned.ok())
            return scanned.take_error();
        std::string().swap(bytes); // the child reads the file itself
        if (stop.stop_requested())
            return cancelled();
        read = read_with_assimp_in_child(path, {}, stop);
    } else {
        std::string list;
        for (std::string_view e : kModelExtensions)
            list += (list.empty() ? "" : ", ") + std::string(e);
        return fail("not a model file this reads (" + list + "): " + shown(path));
    }
    // A reader stopped part way says so in its format's words; the
    // loader's are the same for every format.
    if (stop.stop_requested())
        return cancelled();
    if (!read.ok())
        return read.take_error();
    if (read->mesh.triangles.empty())
        return fail("no triangles in " + shown(path));
    // A unit of no size, or a negative one that would mirror the model.
    if (!std::isfinite(read->to_mm) || read->to_mm <= 0)
        return fail(fmt::format("{}: its unit of {} mm is not a positive length", shown(path),
                                read->to_mm));
    return LoadedModel{std::move(read->mesh), up, read->to_mm};
}

} // namespace cv::mesh::formats
