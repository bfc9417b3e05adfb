// Packets from the local network: the responder's decoder and its answer
// never read past the bytes, whatever arrives.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cv/server/mdns.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::vector<std::uint8_t> packet(data, data + size);
    cv::server::ServiceInfo s{"Corvane on pc", "pc.local.", 7250, {{"v", "1"}}};
    (void)cv::server::answer_query(s, {}, packet);
    return 0;
}
