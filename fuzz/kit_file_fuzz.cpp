// The user's kit files: whatever reads must write and read back to the same
// file (the own kit file's round trip).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv/tracklib/kit_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto file = cv::tracklib::KitFile::from_json(text);
    if (!file.ok())
        return 0;
    auto out = file->to_pretty_json();
    if (!out.ok())
        std::abort(); // text holds no non-finite number
    auto again = cv::tracklib::KitFile::from_json(*out);
    if (!again.ok() || !(*again == *file))
        std::abort();
    return 0;
}
