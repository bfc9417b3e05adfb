// Any clipboard text is either no clip or a clip whose own text reads back
// as a clip with the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/core/files/clipboard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto clip = cv::gui::Clip::from_text(text);
    if (!clip)
        return 0;
    const std::string written = clip->to_text();
    auto again = cv::gui::Clip::from_text(written);
    if (!again)
        std::abort(); // a clip whose text is no clip
    if (again->to_text() != written)
        std::abort();
    return 0;
}
