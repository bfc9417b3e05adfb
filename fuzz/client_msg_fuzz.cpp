// Client lines from outside: whatever the bytes, decoding returns a message
// or an error, and a decoded control message written back reads the same.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "cv/protocol/client_msg.hpp"
#include "cv/protocol/codecs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view line(reinterpret_cast<const char *>(data), size);
    auto msg = cv::protocol::ClientMsg::parse(line);
    if (!msg.ok())
        return 0;
    if (const auto *c = std::get_if<cv::protocol::Control>(&msg->msg)) {
        auto again = cv::protocol::ClientMsg::parse(cv::json::to_text(*c, false));
        if (!again.ok() || !(again->msg == msg->msg))
            __builtin_trap();
    }
    return 0;
}
