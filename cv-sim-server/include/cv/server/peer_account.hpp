#pragma once
// Whose client a connection from this computer is. Any user account of the
// computer can connect to a listener on 127.0.0.1; only the account the
// server runs as may edit and drive as its user does, the others get what a
// client on another computer gets. On Linux the kernel tells the owner of
// the peer's socket: asked for that one socket (socket diagnostics over
// netlink), else from its whole tables of TCP sockets (/proc/net/tcp,
// /proc/net/tcp6), which take long to read once another account holds
// thousands of connections.

#include <cstdint>
#include <optional>
#include <string_view>

#include "cv/server/peer.hpp"

namespace cv::server {

// The user id that owns the socket at `peer` connected to `server_side`
// (the accepted connection's own address), from the text of one such
// table: the entry whose local address is `peer` and whose remote address
// is `server_side`. Addresses are compared in the table's form, each
// 32-bit word of the address in the host's byte order, so `peer` and
// `server_side` must be of the table's family (IPv4 for tcp, IPv6 for
// tcp6). None when no entry matches or the table cannot be read.
std::optional<std::uint32_t> socket_owner(std::string_view table, const PeerAddr &peer,
                                          const PeerAddr &server_side);

// What the kernel's socket diagnostics answer for the socket at `peer`
// connected to `server_side`: its owner, or no owner when there is no such
// socket.
struct DiagOwner {
    std::optional<std::uint32_t> uid;
};
// None when the query is not served (off Linux, an old kernel, a sandbox
// without netlink). Takes microseconds, whatever the number of sockets.
std::optional<DiagOwner> diag_socket_owner(const PeerAddr &peer, const PeerAddr &server_side);

// The owner of a loopback peer's socket: `diag_socket_owner`, and only
// where that is not served, the kernel's tables, where an IPv4-mapped
// address is looked up both as IPv6 and as IPv4 (a client of either family
// reaches a dual-stack listener). None when it is not found, neither can be
// read, or off Linux.
std::optional<std::uint32_t> loopback_peer_owner(const PeerAddr &peer, const PeerAddr &server_side);

// Whether a client from this computer whose socket `owner` holds is of
// another account than `own`: so when the owner is not known, since a
// client that cannot be told apart must not edit as the user.
inline bool of_another_account(std::optional<std::uint32_t> owner, std::uint32_t own) {
    return !owner || *owner != own;
}

} // namespace cv::server
