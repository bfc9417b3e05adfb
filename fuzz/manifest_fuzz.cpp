// A pack manifest either reads or fails with a message; never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cv/tracklib/system_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto m = cv::tracklib::Manifest::from_json(text);
    if (m.ok())
        (void)m->name.size();
    return 0;
}
