// The readers against Assimp's own importers over Debian's
// assimp-testmodels: every model file of the ten extensions read both ways,
// the triangle counts compared. Where they differ for a known reason the
// file is in the table below, with both counts; every other file must
// agree, and every file of the table must still differ as it says.

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "cv/mesh/formats.hpp"

namespace cv::mesh::formats {
namespace {

namespace fs = std::filesystem;

constexpr long kRefused = -1;

// Triangles as Assimp makes them with the reader's own flags, or refused
// when it fails or makes none.
long assimp_triangles(const fs::path &path) {
    const aiScene *scene = aiImportFile(
        path.c_str(),
        aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_PreTransformVertices);
    if (!scene)
        return kRefused;
    long n = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        for (unsigned f = 0; f < scene->mMeshes[m]->mNumFaces; ++f)
            n += scene->mMeshes[m]->mFaces[f].mNumIndices == 3;
    aiReleaseImport(scene);
    return n == 0 ? kRefused : n;
}

long our_triangles(const fs::path &path) {
    auto m = load_model(path);
    return m.ok() ? static_cast<long>(m->mesh.triangles.size()) : kRefused;
}

struct Difference {
    long ours, assimp;
    const char *why;
    bool operator==(const Difference &o) const { return ours == o.ours && assimp == o.assimp; }
};

// By path below the corpus folder.
const std::map<std::string, Difference> kDifferences = {
    // A unit of "0,010000" metres: Assimp reads it as 0 and makes every
    // point one; refused here.
    {"Collada/earthCylindrical.DAE", {kRefused, 1920, "unit with a comma"}},
    {"Collada/teapots.DAE", {kRefused, 2976, "unit with a comma"}},
    // Subdivision patches, which are no polygons here.
    {"LWO/LWO2/Subdivision.lwo", {kRefused, 48, "patches"}},
    // Assimp cuts concave and bent polygons by their shape and drops what
    // has no area; a fan here.
    {"LWO/LWO2/concave_self_intersecting.lwo", {12, 9, "fan"}},
    {"LWO/LWO2/nonplanar_polygon.lwo", {16, 11, "fan"}},
    // LWOB files that Assimp's reader refuses.
    {"LWO/LWOB/ConcavePolygon.lwo", {64, kRefused, "LWOB"}},
    {"LWO/LWOB/MappingModes/bluewithcylindrictexz.lwo", {12, kRefused, "LWOB"}},
    {"LWO/LWOB/sphere_with_mat_gloss_10pc.lwo", {528, kRefused, "LWOB"}},
    {"LWO/LWOB/sphere_with_mat_gloss_50pc.lwo", {528, kRefused, "LWOB"}},
    // "3.1+e2" is no number here.
    {"OBJ/number_formats.obj", {kRefused, 1, "number"}},
    // glTF 1.0, refused here.
    {"glTF/BoxTextured-glTF/BoxTextured.gltf", {kRefused, 12, "glTF 1.0"}},
    {"glTF/BoxTextured-glTF-Embedded/BoxTextured.gltf", {kRefused, 12, "glTF 1.0"}},
    {"glTF/BoxTextured-glTF-MaterialsCommon/BoxTextured.gltf", {kRefused, 12, "glTF 1.0"}},
    {"glTF/CesiumMilkTruck/CesiumMilkTruck.gltf", {kRefused, 3624, "glTF 1.0"}},
    {"glTF/IncorrectVertexArrays/Cube_v1.gltf", {kRefused, 46, "glTF 1.0"}},
    {"glTF/TwoBoxes/TwoBoxes.gltf", {kRefused, 24, "glTF 1.0"}},
    // Required extensions that are not read here.
    {"glTF2/BoxTextured-glTF-techniqueWebGL/BoxTextured.gltf",
     {kRefused, 12, "KHR_technique_webgl"}},
    {"glTF2/draco/2CylinderEngine.gltf", {kRefused, 110336, "KHR_draco_mesh_compression"}},
    // An index past the points: refused here, the triangle dropped by Assimp.
    {"glTF2/IndexOutOfRange/IndexOutOfRange.gltf", {kRefused, 11, "index"}},
    // Faults in what is not read here (texture coordinates, materials,
    // extensions' types), which Assimp refuses the file for.
    {"glTF2/issue_3269/texcoord_crash.gltf", {10, kRefused, "texture coordinates"}},
    {"glTF2/wrongTypes/badExtension.gltf", {12, kRefused, "types"}},
    {"glTF2/wrongTypes/badNumber.gltf", {12, kRefused, "types"}},
    {"glTF2/wrongTypes/badObject.gltf", {12, kRefused, "types"}},
    {"glTF2/wrongTypes/badString.gltf", {12, kRefused, "types"}},
    {"glTF2/wrongTypes/badUint.gltf", {12, kRefused, "types"}},
};

bool is_model(const fs::path &p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::any_of(std::begin(kModelExtensions), std::end(kModelExtensions),
                       [&](std::string_view e) { return ext == "." + std::string(e); });
}

TEST(ReaderCorpus, TriangleCountsAgreeWithAssimp) {
    const fs::path corpus = CV_ASSIMP_MODELS;
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << corpus << " is not installed (Debian package assimp-testmodels)";
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(corpus))
        if (e.is_regular_file() && is_model(e.path()))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    EXPECT_GT(files.size(), 150u);
    std::size_t agree = 0;
    for (const fs::path &f : files) {
        const std::string name = fs::relative(f, corpus).string();
        const Difference got{our_triangles(f), assimp_triangles(f), ""};
        auto listed = kDifferences.find(name);
        if (listed == kDifferences.end()) {
            EXPECT_EQ(got.ours, got.assimp)
                << "differs: {\"" << name << "\", {" << got.ours << ", " << got.assimp << "}}";
            agree += got.ours == got.assimp;
        } else {
            EXPECT_EQ(got, listed->second)
                << name << ": now " << got.ours << " here and " << got.assimp << " by Assimp";
        }
    }
    for (const auto &[name, d] : kDifferences)
        EXPECT_TRUE(fs::exists(corpus / name)) << name;
    EXPECT_EQ(agree + kDifferences.size(), files.size());
}

TEST(ReaderCorpus, StripsAndFansGiveAssimpsCounts) {
    const fs::path dir = fs::path(CV_ASSIMP_MODELS) / "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode";
    if (!fs::is_directory(dir))
        GTEST_SKIP() << dir << " is not installed (Debian package assimp-testmodels)";
    // 04 and 11 are strips, 05 and 12 fans, without and with indices.
    for (const char *file : {"Mesh_PrimitiveMode_04.gltf", "Mesh_PrimitiveMode_05.gltf",
                             "Mesh_PrimitiveMode_11.gltf", "Mesh_PrimitiveMode_12.gltf"}) {
        const long ours = our_triangles(dir / file);
        EXPECT_EQ(ours, 2) << file;
        EXPECT_EQ(ours, assimp_triangles(dir / file)) << file;
    }
}

} // namespace
} // namespace cv::mesh::formats
