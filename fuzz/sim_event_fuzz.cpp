// Any text that reads as an event line, or as a command, writes back to a
// line that reads as the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "cv/json/codec.hpp"
#include "cv/sim/event.hpp"
#include "cv/sim/codecs.hpp"

namespace {

template <class T> void round_trip(std::string_view text) {
    auto value = cv::json::from_text<T>(text);
    if (!value.ok())
        return;
    auto again = cv::json::from_text<T>(cv::json::to_text(*value, false));
    if (!again.ok() || !(*again == *value))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    round_trip<cv::sim::SimEvent>(text);
    round_trip<cv::sim::Command>(text);
    return 0;
}
