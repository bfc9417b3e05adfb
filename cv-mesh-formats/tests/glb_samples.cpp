// Writes GLB files of the writer for the Khronos validator to check
// (validate_glb.mjs): the placeholder prisms the server sends, one
// triangle, a model turned, stood up and moved with degenerate triangles
// among its faces, and every model file of the folders given, read as the
// editor reads an own model.
//
// usage: cv-mesh-glb-samples <folder> [--models <dir>]... [--files <dir>]...
//   --models: every model file below <dir> must read and be written;
//   --files:  those below <dir> that read are written, the others named.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cv/mesh/formats.hpp"
#include "cv/mesh/glb.hpp"

using namespace cv::mesh;
namespace fs = std::filesystem;

namespace {

bool put(const fs::path &to, const std::string &name, const Mesh &mesh) {
    auto glb = glb::write_glb(mesh, glb::kPlaceholderGrey);
    if (!glb.ok()) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), glb.error().c_str());
        return false;
    }
    std::ofstream out(to / (name + ".glb"), std::ios::binary);
    out << *glb;
    if (!out) {
        std::fprintf(stderr, "%s: not written\n", name.c_str());
        return false;
    }
    return true;
}

bool is_model(const fs::path &p) {
    std::string ext = p.extension().string();
    for (char &c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    for (std::string_view e : formats::kModelExtensions)
        if (ext == "." + std::string(e))
            return true;
    return false;
}

// Each model below `dir` as a file named for its path there.
bool put_models(const fs::path &to, const fs::path &dir, bool every) {
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && is_model(e.path()))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    bool ok = !files.empty();
    for (const fs::path &f : files) {
        std::string name = (dir.filename() / fs::relative(f, dir)).string();
        for (char &c : name)
            if (c == '/' || c == ' ')
                c = '_';
        auto loaded = formats::load_model(f);
        if (!loaded.ok()) {
            std::fprintf(stderr, "%s %s\n", every ? "unread:" : "skipped:", loaded.error().c_str());
            ok = ok && !every;
            continue;
        }
        // A mesh with nothing to show makes no file, as the editor keeps
        // no such model.
        if (!put(to, name, loaded->mesh.to_z_up_mm(loaded->up, loaded->to_mm)) && every)
            ok = false;
    }
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr,
                     "usage: cv-mesh-glb-samples <folder> [--models <dir>]... [--files <dir>]...\n");
        return 2;
    }
    const fs::path to = argv[1];
    formats::set_model_reader(CV_MODEL_READER); // not beside this program
    Mesh turned = Mesh::prism(25, 12, 80, true).stood_up().turned(30).translated({5, -7, 2});
    turned.triangles.push_back({0, 0, 0});
    turned.triangles.push_back({0, 1, 1});
    const std::pair<const char *, Mesh> samples[] = {
        {"box-40x20x10", Mesh::prism(40, 20, 10, false)},
        {"round-40x40x120", Mesh::prism(40, 40, 120, true)},
        {"triangle", Mesh{{{0, 1000, 0}, {1000, 1000, 0}, {0, 2000, 0}}, {{0, 1, 2}}}},
        {"turned", turned},
    };
    bool ok = true;
    for (const auto &[name, mesh] : samples)
        ok = put(to, name, mesh) && ok;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag != "--models" && flag != "--files") {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
        const fs::path dir = argv[i + 1];
        if (!fs::is_directory(dir)) {
            std::fprintf(stderr, "%s: not a folder\n", argv[i + 1]);
            ok = false;
            continue;
        }
        ok = put_models(to, dir, flag == "--models") && ok;
    }
    return ok ? 0 : 1;
}
