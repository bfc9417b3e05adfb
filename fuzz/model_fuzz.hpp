#pragma once
// What the model readers' fuzz targets check of every mesh a reader makes:
// its indices name its points and it stays within the bound for its input.
// Each input must also end quickly: the targets give libFuzzer a time
// limit of their own per input, after any the caller set.

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "cv/mesh/formats.hpp"

namespace cv::mesh::fuzz {

inline void check(const Result<Mesh> &m, std::size_t input_bytes) {
    if (!m.ok())
        return;
    const std::size_t n = formats::element_limit(input_bytes);
    if (!formats::check_indices(*m).ok() || m->points.size() > n || m->triangles.size() > n)
        std::abort();
}

} // namespace cv::mesh::fuzz

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static std::vector<char *> args(*argv, *argv + *argc);
    static char limit[] = "-timeout=3";
    args.push_back(limit);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    return 0;
}
