// FBX and COLLADA through Assimp's C interface: the scene flattened into
// one mesh. Triangulation, joining identical vertices and applying the
// node transforms are Assimp's post-processing steps; the units are this
// file's (Assimp leaves FBX's vertices in the file's units and brings
// COLLADA's to metres).

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cv/mesh/formats.hpp"
#include "reading.hpp"

namespace cv::mesh::formats {

namespace {

struct SceneReleaser {
    void operator()(const aiScene *s) const { aiReleaseImport(s); }
};

bool is_fbx(const std::filesystem::path &path) {
    std::string ext = path.extension().string();
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext == ".fbx";
}

// FBX's centimetres per unit as mm, 10 (centimetres) when the file does
// not say.
double fbx_unit_mm(const aiScene &scene) {
    const aiMetadata *meta = scene.mMetaData;
    if (!meta)
        return 10;
    for (unsigned i = 0; i < meta->mNumProperties; ++i) {
        const aiString &key = meta->mKeys[i];
        if (std::string_view(key.data, key.length) != "UnitScaleFactor")
            continue;
        const aiMetadataEntry &e = meta->mValues[i];
        if (!e.mData)
            return 10;
        if (e.mType == AI_DOUBLE) {
            double v;
            std::memcpy(&v, e.mData, sizeof v);
            return v * 10;
        }
        if (e.mType == AI_FLOAT) {
            float v;
            std::memcpy(&v, e.mData, sizeof v);
            return static_cast<double>(v) * 10;
        }
        return 10;
    }
    return 10;
}

} // namespace

Result<MeshInUnits> read_with_assimp(const std::filesystem::path &path) {
    CV_ASSIGN_OR_RETURN(std::string bytes, detail::read_model_file(path));
    return detail::read_with_assimp(path, bytes);
}

namespace detail {

Status scan_for_assimp(const std::filesystem::path &path, std::string_view bytes) {
    if (Status scanned = is_fbx(path) ? scan_fbx(bytes) : scan_collada(bytes); !scanned.ok())
        return fail(detail::quoted(path.string()) + ": " + scanned.error());
    return {};
}

Result<MeshInUnits> read_with_assimp(const std::filesystem::path &path, std::string_view bytes) {
    constexpr unsigned kFlags =
        aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices;
    static_assert(kFlags == 0x10A);
    const bool fbx = is_fbx(path);
    const std::string shown = detail::quoted(path.string());
    CV_TRY(scan_for_assimp(path, bytes));
    const Limit limit(bytes.size(), fbx ? "FBX" : "COLLADA");

    // From the bytes scanned, so that what Assimp reads is what was looked
    // at; the hint picks its importer as the extension would.
    std::unique_ptr<const aiScene, SceneReleaser> scene(
        aiImportFileFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()), kFlags,
                               fbx ? "fbx" : "dae"));
    if (!scene)
        return fail(shown + ": " + aiGetErrorString());
    Mesh m;
    std::vector<std::uint32_t> corners;
    for (unsigned k = 0; k < scene->mNumMeshes; ++k) {
        const aiMesh *in = scene->mMeshes[k];
        const auto base = static_cast<std::uint64_t>(m.points.size());
        if (base + in->mNumVertices > limit.n)
            return limit.points();
        for (unsigned v = 0; v < in->mNumVertices; ++v) {
            const aiVector3D &p = in->mVertices[v];
            m.points.push_back({p.x, p.y, p.z});
        }
        for (unsigned f = 0; f < in->mNumFaces; ++f) {
            const aiFace &face = in->mFaces[f];
            corners.clear();
            for (unsigned i = 0; i < face.mNumIndices; ++i) {
                if (base + face.mIndices[i] > UINT32_MAX)
                    return fail(kMissingPoint);
                corners.push_back(static_cast<std::uint32_t>(base + face.mIndices[i]));
            }
            fan(corners, m.triangles);
            if (m.triangles.size() > limit.n)
                return limit.triangles();
        }
    }
    const double to_mm = fbx ? fbx_unit_mm(*scene) : 1000;
    CV_TRY(check_indices(m));
    return MeshInUnits{std::move(m), to_mm};
}

} // namespace detail

} // namespace cv::mesh::formats
