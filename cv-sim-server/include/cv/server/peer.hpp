#pragma once
// A peer's socket address (IPv4 or IPv6 with port), as the server keeps it
// per client and writes it in log lines and answers.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cv::server {

struct PeerAddr {
    bool v6 = false;
    std::array<std::uint8_t, 16> bytes{}; // IPv4 in the first four
    std::uint16_t port = 0;
    // A client from this computer whose socket another user account holds
    // (`loopback_peer_owner`): it counts as on another computer.
    bool other_account = false;
    // The user id that holds a loopback peer's socket, when the kernel told it.
    std::optional<std::uint32_t> owner;
    bool operator==(const PeerAddr &) const = default;

    static PeerAddr v4_addr(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                            std::uint16_t port);
    // "127.0.0.1:52114" or "[::1]:52114"; none for anything else.
    static std::optional<PeerAddr> parse(std::string_view text);
    // The same forms as parse reads.
    std::string to_string() const;
    // 127.x.x.x, ::1, or the IPv4-mapped ::ffff:127.x.x.x of a dual-stack
    // listener's local client, and not of another account: a client that
    // may edit and drive as the server's own user.
    bool on_this_computer() const;
    // The same address test alone, whoever holds the socket.
    bool loopback() const;
    bool unspecified() const; // 0.0.0.0 or ::
    // Whose client this is, for the work each may ask in turn: "own" for
    // the user's own, "account <uid>" for another account of this computer
    // ("account ?" when the kernel did not tell), "host <address>" for
    // another computer.
    std::string account() const;
};

} // namespace cv::server
