// The 3MF reader: archives, their model documents and components.
#include <cstdint>
#include <string_view>

#include "model_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char *>(data), size);
    auto r = cv::mesh::formats::read_3mf(bytes);
    cv::mesh::fuzz::check(r.ok() ? cv::Result<cv::mesh::Mesh>(std::move(r->mesh)) : r.take_error(),
                          size);
    return 0;
}
