// The STL and OBJ readers on the same bytes.
#include <cstdint>
#include <string_view>

#include "model_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    cv::mesh::fuzz::check(cv::mesh::formats::read_stl(bytes), size);
    cv::mesh::fuzz::check(cv::mesh::formats::read_obj(bytes), size);
    return 0;
}
