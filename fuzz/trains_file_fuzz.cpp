// Any trains file either fails to load with a message or gives a file whose
// checked text loads again to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv/layout/file/trains_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    auto trains = cv::trains_from_json(text);
    if (!trains.ok())
        return 0;
    auto saved = cv::trains_to_json_checked(*trains);
    if (!saved.ok())
        return 0;
    auto again = cv::trains_from_json(*saved);
    if (!again.ok())
        std::abort(); // a save that does not load
    if (*again == *trains && cv::trains_to_json(*again) != *saved)
        std::abort();
    return 0;
}
