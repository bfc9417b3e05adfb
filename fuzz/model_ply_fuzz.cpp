// The PLY reader, in its three encodings.
#include <cstdint>
#include <string_view>

#include "model_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    cv::mesh::fuzz::check(cv::mesh::formats::read_ply(bytes), size);
    return 0;
}
