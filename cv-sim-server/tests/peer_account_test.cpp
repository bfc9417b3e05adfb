// Who holds a connection from this computer: the kernel's socket tables
// read for the peer's own socket, on a sample and on real sockets.

#include "cv/server/peer_account.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstring>

#include <gtest/gtest.h>

namespace cv::server {
namespace {

// As Linux on a little-endian computer writes it: a listener on port 7250
// (1C52), a client's socket from port 50000 (C350) of account 1000, and the
// server's end of that connection, held by root.
constexpr std::string_view kTcp =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:1C52 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1 0 100 0 0 10 0\n"
    "   1: 0100007F:C350 0100007F:1C52 01 00000000:00000000 00:00000000 00000000  1000        0 2 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:1C52 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 3 1 0 20 4 30 10 -1\n"
    "   3: 0200007F:C351 0100007F:1C52 01 00000000:00000000 00:00000000 00000000  1001        0 4 1 0 20 4 30 10 -1\n";
constexpr std::string_view kTcp6 =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:C350 00000000000000000000000001000000:1C52 01 00000000:00000000 "
    "00:00000000 00000000   998        0 5 1 0 20 4 30 10 -1\n"
    "   1: 0000000000000000FFFF00000100007F:C352 0000000000000000FFFF00000100007F:1C52 01 00000000:00000000 "
    "00:00000000 00000000  1002        0 6 1 0 20 4 30 10 -1\n";

PeerAddr at(const std::string &text) { return *PeerAddr::parse(text); }

TEST(PeerAccount, ThePeersOwnSocketNamesItsAccount) {
    if constexpr (std::endian::native != std::endian::little)
        GTEST_SKIP() << "the sample is a little-endian kernel's";
    const struct {
        std::string_view table;
        std::string peer, server;
        std::optional<std::uint32_t> owner;
    } cases[] = {
        {kTcp, "127.0.0.1:50000", "127.0.0.1:7250", 1000},
        {kTcp, "127.0.0.2:50001", "127.0.0.1:7250", 1001},
        {kTcp, "127.0.0.1:50009", "127.0.0.1:7250", std::nullopt},
        {kTcp, "127.0.0.1:50000", "127.0.0.1:7251", std::nullopt},
        {kTcp6, "[::1]:50000", "[::1]:7250", 998},
        {kTcp6, "[::ffff:127.0.0.1]:50002", "[::ffff:127.0.0.1]:7250", 1002},
        // An address of the other family is in the other table.
        {kTcp, "[::1]:50000", "[::1]:7250", std::nullopt},
        {kTcp6, "127.0.0.1:50000", "127.0.0.1:7250", std::nullopt},
        // Damaged tables name nobody.
        {"header\n   1: 0100007F:C350 0100007F:1C52 01 0 0 0 x", "127.0.0.1:50000", "127.0.0.1:7250", std::nullopt},
        {"header\n   1: 0100007F:C350 0100007F:1C52", "127.0.0.1:50000", "127.0.0.1:7250", std::nullopt},
        {"", "127.0.0.1:50000", "127.0.0.1:7250", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(socket_owner(c.table, at(c.peer), at(c.server)), c.owner) << c.peer << " to " << c.server;

    // Known as the server's own account, or not at all: only the first is
    // the user's own client.
    EXPECT_FALSE(of_another_account(0u, 0));
    EXPECT_TRUE(of_another_account(1000u, 0));
    EXPECT_TRUE(of_another_account(std::nullopt, 0));
}

PeerAddr address_of(int fd, bool peer) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (peer)
        ::getpeername(fd, reinterpret_cast<sockaddr *>(&a), &len);
    else
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    PeerAddr p;
    std::memcpy(p.bytes.data(), &a.sin_addr, 4);
    p.port = ntohs(a.sin_port);
    return p;
}

// A listener on 127.0.0.1 and its port.
int loopback_listener(std::uint16_t &port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0)
        return -1;
    port = address_of(fd, false).port;
    return fd;
}

// An IPv4 client of a dual-stack listener: both ends are IPv4-mapped
// addresses of IPv6 sockets on the server's side, the client's own socket
// is IPv4.
TEST(PeerAccount, AnIpv4ClientOfADualStackListenerIsTold) {
    const int listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int off = 0;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    socklen_t len = sizeof a;
    if (listener < 0 || ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0 ||
        ::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        if (listener >= 0)
            ::close(listener);
        GTEST_SKIP() << "no IPv6 here";
    }
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = a.sin6_port;
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&to), sizeof to), 0) << std::strerror(errno);
    const int served = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(served, 0);
    auto v6_address = [](int fd, bool peer) {
        sockaddr_in6 s6{};
        socklen_t l = sizeof s6;
        if (peer)
            ::getpeername(fd, reinterpret_cast<sockaddr *>(&s6), &l);
        else
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&s6), &l);
        PeerAddr p;
        p.v6 = true;
        std::memcpy(p.bytes.data(), &s6.sin6_addr, 16);
        p.port = ntohs(s6.sin6_port);
        return p;
    };
    const PeerAddr peer = v6_address(served, true), own = v6_address(served, false);
    EXPECT_EQ(peer.to_string().rfind("[::ffff:127.0.0.1]:", 0), 0u) << peer.to_string();
    EXPECT_EQ(loopback_peer_owner(peer, own), ::geteuid());
    if (auto asked = diag_socket_owner(peer, own)) {
        EXPECT_EQ(asked->uid, ::geteuid());
    }
    ::close(served);
    ::close(client);
    ::close(listener);
}

// On real sockets: a client of this process's account, and one connected
// by a child that first became another account (only where this test may
// change its user, as root).
TEST(PeerAccount, RealSocketsAreTold) {
    std::uint16_t port = 0;
    const int listener = loopback_listener(port);
    ASSERT_GE(listener, 0) << std::strerror(errno);
    {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        const int served = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(served, 0);
        EXPECT_EQ(loopback_peer_owner(address_of(served, true), address_of(served, false)), ::geteuid());
        // Asked of the kernel for the one socket, where the query is served:
        // a socket that is not there has no owner.
        if (auto asked = diag_socket_owner(address_of(served, true), address_of(served, false))) {
            EXPECT_EQ(asked->uid, ::geteuid());
            PeerAddr gone = address_of(served, true);
            gone.port = static_cast<std::uint16_t>(gone.port == 1 ? 2 : gone.port - 1);
            auto none = diag_socket_owner(gone, address_of(served, false));
            ASSERT_TRUE(none);
            EXPECT_EQ(none->uid, std::nullopt);
        }
        ::close(served);
        ::close(client);
    }
    if (::geteuid() != 0) {
        ::close(listener);
        GTEST_SKIP() << "a client of another account needs root to be made here";
    }
    constexpr uid_t kOther = 65534;
    int hold[2];
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only system calls between the fork and the end (the user changed
        // by the kernel's own calls, for this one thread): the child holds
        // its connection until the parent closes the pipe.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, kOther, kOther, kOther) != 0 ||
            ::syscall(SYS_setresuid, kOther, kOther, kOther) != 0)
            ::_exit(2);
        const int c = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        if (c < 0 || ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
            ::_exit(3);
        char byte;
        ::close(hold[1]);
        (void)!::read(hold[0], &byte, 1);
        ::_exit(0);
    }
    ::close(hold[0]);
    const int served = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(served, 0);
    EXPECT_EQ(loopback_peer_owner(address_of(served, true), address_of(served, false)), kOther);
    ::close(hold[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(served);
    ::close(listener);
}

} // namespace
} // namespace cv::server
