#include "cv/server/peer_account.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

namespace cv::server {

namespace {

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6): each 8 digits
// one 32-bit word as the kernel holds it, printed as a number.
struct TableAddr {
    std::vector<std::uint32_t> words;
    std::uint16_t port = 0;
};

std::optional<TableAddr> parse_addr(std::string_view s) {
    const std::size_t colon = s.find(':');
    if (colon == std::string_view::npos || (colon != 8 && colon != 32))
        return std::nullopt;
    TableAddr a;
    for (std::size_t at = 0; at < colon; at += 8) {
        std::uint32_t w = 0;
        const auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + 8, w, 16);
        if (ec != std::errc() || end != s.data() + at + 8)
            return std::nullopt;
        a.words.push_back(w);
    }
    const std::string_view port = s.substr(colon + 1);
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), a.port, 16);
    if (ec != std::errc() || end != port.data() + port.size())
        return std::nullopt;
    return a;
}

bool same(const TableAddr &t, const PeerAddr &p) {
    if (t.words.size() != (p.v6 ? 4u : 1u) || t.port != p.port)
        return false;
    for (std::size_t i = 0; i < t.words.size(); ++i) {
        std::uint32_t w = 0;
        std::memcpy(&w, p.bytes.data() + 4 * i, 4);
        if (w != t.words[i])
            return false;
    }
    return true;
}

std::string_view next_field(std::string_view &line) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        line = {};
        return {};
    }
    line.remove_prefix(start);
    const std::size_t end = std::min(line.find(' '), line.size());
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end);
    return field;
}

std::optional<std::uint32_t> owner_in(const char *table_path, const PeerAddr &peer,
                                      const PeerAddr &server_side) {
    std::ifstream in(table_path);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return socket_owner(text.str(), peer, server_side);
}

bool is_mapped_v4(const PeerAddr &p) {
    if (!p.v6)
        return false;
    for (int i = 0; i < 10; ++i)
        if (p.bytes[i] != 0)
            return false;
    return p.bytes[10] == 0xFF && p.bytes[11] == 0xFF;
}

PeerAddr as_v4(const PeerAddr &p) {
    return PeerAddr::v4_addr(p.bytes[12], p.bytes[13], p.bytes[14], p.bytes[15], p.port);
}

} // namespace

std::optional<std::uint32_t> socket_owner(std::string_view table, const PeerAddr &peer,
                                          const PeerAddr &server_side) {
    // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when
    // retrnsmt   uid  timeout inode", the header first.
    bool header = true;
    while (!table.empty()) {
        const std::size_t nl = std::min(table.find('\n'), table.size());
        std::string_view line = table.substr(0, nl);
        table.remove_prefix(std::min(nl + 1, table.size()));
        if (std::exchange(header, false))
            continue;
        std::string_view fields[8];
        for (std::string_view &f : fields)
            f = next_field(line);
        const auto local = parse_addr(fields[1]);
        const auto remote = parse_addr(fields[2]);
        if (!local || !remote || !same(*local, peer) || !same(*remote, server_side))
            continue;
        std::uint32_t uid = 0;
        const std::string_view u = fields[7];
        const auto [end, ec] = std::from_chars(u.data(), u.data() + u.size(), uid);
        if (ec != std::errc() || end != u.data() + u.size() || u.empty())
            return std::nullopt;
        return uid;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> loopback_peer_owner(const PeerAddr &peer, const PeerAddr &server_side) {
#ifdef __linux__
    if (peer.v6 != server_side.v6)
        return std::nullopt;
    if (peer.v6) {
        if (auto owner = owner_in("/proc/net/tcp6", peer, server_side))
            return owner;
        if (is_mapped_v4(peer) && is_mapped_v4(server_side))
            return owner_in("/proc/net/tcp", as_v4(peer), as_v4(server_side));
        return std::nullopt;
    }
    return owner_in("/proc/net/tcp", peer, server_side);
#else
    (void)peer;
    (void)server_side;
    return std::nullopt;
#endif
}

} // namespace cv::server
