// The glTF reader, JSON and GLB, without a folder: no file is read.
#include <cstdint>
#include <string_view>

#include "model_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    cv::mesh::fuzz::check(cv::mesh::formats::read_gltf(bytes, std::nullopt), size);
    return 0;
}
