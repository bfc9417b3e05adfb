// The scan that COLLADA and FBX files pass before Assimp reads them, on
// the same bytes as each: it must end quickly, on any input, without
// recursion of its own.
#include <cstdint>
#include <string_view>

#include "model_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    (void)cv::mesh::formats::scan_collada(bytes);
    (void)cv::mesh::formats::scan_fbx(bytes);
    return 0;
}
