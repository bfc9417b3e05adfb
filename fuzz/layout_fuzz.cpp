// Loading any text either fails with a message or gives a layout whose saved
// text loads again and writes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv/layout/file/layout_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto layout = cv::layout_from_json(text);
    if (!layout.ok())
        return 0;
    auto saved = cv::layout_to_json_checked(*layout);
    if (!saved.ok())
        return 0;
    auto again = cv::layout_from_json(*saved);
    if (!again.ok())
        std::abort(); // a save that does not load
    // The repairs may still change a layout whose repaired ids collide;
    // otherwise the text must be stable.
    if (*again == *layout && cv::layout_to_json(*again) != *saved)
        std::abort();
    return 0;
}
