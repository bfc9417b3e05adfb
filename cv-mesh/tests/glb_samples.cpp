// Writes GLB files of the writer for the Khronos validator to check
// (validate_glb.mjs): the placeholder prisms the server sends, one
// triangle, and a model turned, stood up and moved, with degenerate
// triangles among its faces.
//
// usage: cv-mesh-glb-samples <folder>

#include <cstdio>
#include <fstream>
#include <string>

#include "cv/mesh/glb.hpp"

using namespace cv::mesh;

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: cv-mesh-glb-samples <folder>\n");
        return 2;
    }
    Mesh turned = Mesh::prism(25, 12, 80, true).stood_up().turned(30).translated({5, -7, 2});
    turned.triangles.push_back({0, 0, 0});
    turned.triangles.push_back({0, 1, 1});
    const std::pair<const char *, Mesh> samples[] = {
        {"box-40x20x10", Mesh::prism(40, 20, 10, false)},
        {"round-40x40x120", Mesh::prism(40, 40, 120, true)},
        {"triangle", Mesh{{{0, 1000, 0}, {1000, 1000, 0}, {0, 2000, 0}}, {{0, 1, 2}}}},
        {"turned", turned},
    };
    for (const auto &[name, mesh] : samples) {
        auto glb = glb::write_glb(mesh, glb::kPlaceholderGrey);
        if (!glb.ok()) {
            std::fprintf(stderr, "%s: %s\n", name, glb.error().c_str());
            return 1;
        }
        std::ofstream out(std::string(argv[1]) + "/" + name + ".glb", std::ios::binary);
        out << *glb;
        if (!out) {
            std::fprintf(stderr, "%s: not written\n", name);
            return 1;
        }
    }
    return 0;
}
