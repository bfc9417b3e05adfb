// The chunked binary readers, LightWave and 3D Studio, on the same bytes.
#include <cstdint>
#include <string_view>

#include "model_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    cv::mesh::fuzz::check(cv::mesh::formats::read_lwo(bytes), size);
    cv::mesh::fuzz::check(cv::mesh::formats::read_3ds(bytes), size);
    return 0;
}
