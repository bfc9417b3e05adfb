#include "cv/base/base64.hpp"

#include <algorithm>

#include <openssl/evp.h>

namespace cv {

std::string base64(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    // EVP_EncodeBlock takes an int length: large inputs go in pieces that
    // are whole groups of three bytes.
    constexpr std::size_t kChunk = 3u << 20;
    std::size_t written = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        std::size_t n = std::min(kChunk, bytes.size() - at);
        int w = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data() + written),
                                reinterpret_cast<const unsigned char *>(bytes.data() + at),
                                static_cast<int>(n));
        written += static_cast<std::size_t>(w);
    }
    out.resize(written);
    return out;
}

} // namespace cv
