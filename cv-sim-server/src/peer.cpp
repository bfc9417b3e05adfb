/*
 * Turns peer addresses into text and back, tells loopback from other addresses, and names the
 * account a peer counts under. IPv4 uses the first 4 of the same 16 bytes that IPv6 fills, so v6
 * decides how the bytes are read.
 */
#include "cv/server/peer.hpp"

#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <netinet/in.h>

namespace cv::server {

PeerAddr PeerAddr::v4_addr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                           std::uint16_t port) {
    PeerAddr p;
    p.bytes[0] = a;
    p.bytes[1] = b;
    p.bytes[2] = c;
    p.bytes[3] = d;
    p.port = port;
    return p;
}

std::optional<PeerAddr> PeerAddr::parse(std::string_view text) {
    // The last colon is the one before the port, as IPv6 text has colons of its own: "[::1]:80"
    // splits into "[::1]" and 80. IPv6 needs the brackets, and host names are not looked up.
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    std::string_view host = text.substr(0, colon), port = text.substr(colon + 1);
    unsigned p = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), p);
    // from_chars stops at the first character that is no digit, so the end is compared to refuse
    // "80x". An empty port is already an error.
    if (ec != std::errc() || end != port.data() + port.size() || p > 65535)
        return std::nullopt;
    PeerAddr out;
    out.port = static_cast<std::uint16_t>(p);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        // Copied because inet_pton needs a terminated string, which a string_view does not
        // promise.
        std::string h(host.substr(1, host.size() - 2));
        in6_addr a{};
        if (inet_pton(AF_INET6, h.c_str(), &a) != 1)
            return std::nullopt;
        out.v6 = true;
        std::memcpy(out.bytes.data(), &a, 16);
        return out;
    }
    std::string h(host);
    in_addr a{};
    if (inet_pton(AF_INET, h.c_str(), &a) != 1)
        return std::nullopt;
    std::memcpy(out.bytes.data(), &a, 4);
    return out;
}

std::string PeerAddr::to_string() const {
    char buf[INET6_ADDRSTRLEN] = {};
    if (v6) {
        inet_ntop(AF_INET6, bytes.data(), buf, sizeof buf);
        return "[" + std::string(buf) + "]:" + std::to_string(port);
    }
    inet_ntop(AF_INET, bytes.data(), buf, sizeof buf);
    return std::string(buf) + ":" + std::to_string(port);
}

std::string PeerAddr::account() const {
    if (on_this_computer())
        return "own";
    if (loopback())
        return owner ? "account " + std::to_string(*owner) : std::string("account ?");
    std::string addr = to_string();
    // The port is cut off at the last colon, so several connections from one host share a name.
    return "host " + addr.substr(0, addr.rfind(':'));
}

bool PeerAddr::on_this_computer() const {
    return loopback() && !other_account;
}

bool PeerAddr::loopback() const {
    if (!v6)
        return bytes[0] == 127;
    static constexpr std::array<std::uint8_t, 16> loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (bytes == loopback)
        return true;
    // ::ffff:127.x.x.x, how a dual-stack listener sees a local IPv4 client.
    for (int i = 0; i < 10; ++i)
        if (bytes[i] != 0)
            return false;
    return bytes[10] == 0xFF && bytes[11] == 0xFF && bytes[12] == 127;
}

bool PeerAddr::unspecified() const {
    std::size_t n = v6 ? 16 : 4;
    for (std::size_t i = 0; i < n; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace cv::server
