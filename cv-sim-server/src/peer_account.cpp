/*
 * Finds the user id that owns the far end of a loopback TCP connection. loopback_peer_owner asks
 * the kernel through a netlink socket first, and reads the kernel's TCP tables only when that
 * query gets no usable answer. Both ways look for the peer's own socket, whose local end is the
 * peer's address and whose remote end is the server's side. Outside Linux loopback_peer_owner
 * gives nothing.
 */
#include "cv/server/peer_account.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#ifdef __linux__
#include <arpa/inet.h>
#include <cerrno>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#endif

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
    // With the colon at 8 or 32 the steps of eight below stay inside the text. A missing field has
    // no colon and is refused here.
    if (colon == std::string_view::npos || (colon != 8 && colon != 32))
        return std::nullopt;
    TableAddr a;
    for (std::size_t at = 0; at < colon; at += 8) {
        std::uint32_t w = 0;
        const auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + 8, w, 16);
        // The end is compared too, since from_chars would accept a group that stops being hex
        // halfway.
        if (ec != std::errc() || end != s.data() + at + 8)
            return std::nullopt;
        a.words.push_back(w);
    }
    const std::string_view port = s.substr(colon + 1);
    // The port is printed as a plain number, unlike the address words: 1F90 is 8080 on any
    // machine.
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

// Takes the next field off the front of `line`, with a run of spaces as one separator. When the
// line is used up the result is empty, so a short row leaves its last fields empty.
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

// Only meaningful after is_mapped_v4 has said yes; the IPv4 address is then in the last four
// bytes.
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
        // The last row may lack a newline, and remove_prefix must not go past the end.
        table.remove_prefix(std::min(nl + 1, table.size()));
        if (std::exchange(header, false))
            continue;
        // Rows join tx_queue and rx_queue with a colon, and tr and tm->when too, so uid is the
        // eighth field, index 7, though the header shows it as the tenth name.
        std::string_view fields[8];
        for (std::string_view &f : fields)
            f = next_field(line);
        const auto local = parse_addr(fields[1]);
        const auto remote = parse_addr(fields[2]);
        // The server's own socket for the same connection can be in the table as well, with the
        // two ends swapped. Asking for the peer as the local end picks the peer's row.
        if (!local || !remote || !same(*local, peer) || !same(*remote, server_side))
            continue;
        std::uint32_t uid = 0;
        const std::string_view u = fields[7];
        const auto [end, ec] = std::from_chars(u.data(), u.data() + u.size(), uid);
        // A matching row whose uid cannot be read ends the search without an owner.
        if (ec != std::errc() || end != u.data() + u.size() || u.empty())
            return std::nullopt;
        return uid;
    }
    return std::nullopt;
}

#ifdef __linux__
namespace {

// Closes the descriptor on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// Has three outcomes that callers must keep apart. An empty optional means the query could not be
// made or answered, a default DiagOwner means no such socket was found, and otherwise it holds the
// uid the kernel reported.
std::optional<DiagOwner> diag_socket_owner(const PeerAddr &peer, const PeerAddr &server_side) {
    if (peer.v6 != server_side.v6)
        return DiagOwner{};
    const Fd nl{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (nl.fd < 0)
        return std::nullopt;
    // The kernel answers at once; the bound keeps a kernel that never does
    // from holding the connection's thread.
    const timeval wait{1, 0};
    ::setsockopt(nl.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct {
        nlmsghdr head;
        inet_diag_req_v2 req;
    } ask{};
    ask.head.nlmsg_len = sizeof ask;
    ask.head.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.head.nlmsg_flags = NLM_F_REQUEST; // one socket, not a dump of the table
    ask.head.nlmsg_seq = 1;
    ask.req.sdiag_family = peer.v6 ? AF_INET6 : AF_INET;
    ask.req.sdiag_protocol = IPPROTO_TCP;
    // All state bits set, so no connection state is ruled out.
    ask.req.idiag_states = ~0u;
    // The peer's own socket: its local end is the peer's address, its remote
    // end the server's side. The kernel looks an IPv4-mapped pair up as IPv4.
    ask.req.id.idiag_sport = htons(peer.port);
    // PeerAddr keeps its port in host order but its address bytes in network order, so only the
    // ports are converted.
    ask.req.id.idiag_dport = htons(server_side.port);
    const std::size_t bytes = peer.v6 ? 16 : 4;
    std::memcpy(ask.req.id.idiag_src, peer.bytes.data(), bytes);
    std::memcpy(ask.req.id.idiag_dst, server_side.bytes.data(), bytes);
    // Tells the kernel to go by the addresses alone. The zeros left by ask{} would be compared as
    // a real cookie.
    ask.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(nl.fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel) < 0)
        return std::nullopt;
    // Aligned because the message headers are read in place through a cast pointer.
    alignas(nlmsghdr) char buf[8192];
    ssize_t n;
    // A signal only restarts the wait. A timeout is a different error, leaves the loop and returns
    // nothing, so the caller turns to the tables.
    do
        n = ::recv(nl.fd, buf, sizeof buf, 0);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return std::nullopt;
    auto left = static_cast<unsigned>(n);
    for (auto *h = reinterpret_cast<nlmsghdr *>(buf); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_seq != ask.head.nlmsg_seq)
            continue;
        if (h->nlmsg_type == NLMSG_ERROR) {
            // The length is checked before the payload is read, here and for the socket message
            // below.
            if (h->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                return std::nullopt;
            const auto *e = static_cast<const nlmsgerr *>(NLMSG_DATA(h));
            // No such socket is an answer; any other error means the query
            // is not served here (an old kernel, a sandbox).
            return e->error == -ENOENT ? std::optional<DiagOwner>(DiagOwner{}) : std::nullopt;
        }
        if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                return std::nullopt;
            const auto *m = static_cast<const inet_diag_msg *>(NLMSG_DATA(h));
            return DiagOwner{m->idiag_uid};
        }
    }
    return std::nullopt;
}
#else
std::optional<DiagOwner> diag_socket_owner(const PeerAddr &, const PeerAddr &) { return std::nullopt; }
#endif

std::optional<std::uint32_t> loopback_peer_owner(const PeerAddr &peer, const PeerAddr &server_side) {
#ifdef __linux__
    if (peer.v6 != server_side.v6)
        return std::nullopt;
    // An answer is final even when it says there is no such socket; the tables are searched only
    // when the query itself gave nothing.
    if (auto asked = diag_socket_owner(peer, server_side))
        return asked->uid;
    // Without the query: the kernel's whole table, read and searched.
    if (peer.v6) {
        if (auto owner = owner_in("/proc/net/tcp6", peer, server_side))
            return owner;
        // An IPv4 client of a dual-stack listener looks mapped from the server's side, but its own
        // socket may be plain IPv4 and so listed in the other table, without the mapping prefix.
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
