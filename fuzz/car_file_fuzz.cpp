// A car-catalogue file either reads or fails with a message; never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cv/tracklib/car_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto f = cv::tracklib::CarFile::from_json(text);
    (void)f.ok();
    return 0;
}
