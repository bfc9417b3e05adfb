// The server over real loopback sockets, as clients meet it.

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "cv/server/core_sim.hpp"
#include "cv/server/sim_server.hpp"
#include "cv/server/transport.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/line_socket.hpp"
#include "fake_sim.hpp"

namespace cv::server {
namespace {

using namespace std::chrono_literals;

// A real client socket with a line reader.
struct Client : cv::test::LineSocket {
    using LineSocket::LineSocket;
    // The LineSocket:: qualifier matters: this function hides the base's, so an unqualified call
    // would find this one again and recurse without end.
    std::optional<std::string> line(std::chrono::milliseconds wait = 3000ms) { return LineSocket::line(wait); }
    bool at_eof(std::chrono::milliseconds wait = 3000ms) { return LineSocket::at_eof(wait); }
};

// A server on a FakeSim, listening on a loopback port. Its socket threads run by themselves, but
// what clients send is handled only while the test's own thread polls, so a test must wait through
// poll_until rather than block on a client.
struct Served {
    std::unique_ptr<SimServer> server;
    std::uint16_t port = 0;
    Served() {
        server = std::make_unique<SimServer>(std::make_unique<test::FakeSim>());
        // An hour between frames keeps timed ones from mixing with the answers a test reads.
        server->frame_interval = std::chrono::hours(1);
        // Port 0 lets the system choose a free port, so the real one has to be read from the
        // result. A fatal assertion can't be used in a constructor: after a failed listen the
        // failure is recorded and port stays 0.
        auto at = server->listen("127.0.0.1:0");
        EXPECT_TRUE(at.ok()) << at.error();
        if (at.ok())
            port = at->port;
    }
    // Polls until `done` or the time is up.
    template <class F>
    bool poll_until(F done, std::chrono::milliseconds wait = 5000ms) {
        auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            server->poll(Clock::now());
            // The predicate runs after each poll and no more once it is true, so one that reads a
            // line into a captured variable leaves the last line read there. Running out of time
            // only returns false; a caller that ignores the result must check what it captured.
            if (done())
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    // Whether the server closes the client's connection while it polls.
    bool closes(Client &c, std::chrono::milliseconds wait = 10000ms) {
        // The wait for the end of the stream is kept to 5 ms because it blocks the thread that
        // polls; with the default of 3000 ms the server would stand still in between.
        return poll_until([&] { return c.at_eof(5ms); }, wait);
    }
};

TEST(Tcp, HelloOnTheDemoLayout) {
    auto s = sim::Sim::create(sim::demo::layout(), sim::SimConfig{});
    ASSERT_TRUE(s.ok()) << s.error();
    SimServer server(std::make_unique<CoreSim>(std::move(*s)));
    server.frame_interval = std::chrono::hours(1);
    auto at = server.listen("127.0.0.1:0");
    ASSERT_TRUE(at.ok()) << at.error();
    Client c(at->port);
    ASSERT_TRUE(c.ok());
    c.send(R"({"type":"Hello","client":"v","version":1,"role":"viewer"})"
           "\n");
    std::vector<std::string> got;
    auto until = std::chrono::steady_clock::now() + 5s;
    // The inner loop takes whatever has arrived, so more than three lines may be collected; hence
    // the check for at least three below.
    while (got.size() < 3 && std::chrono::steady_clock::now() < until) {
        server.poll(Clock::now());
        while (auto l = c.line(5ms))
            got.push_back(*l);
    }
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"loop_with_siding"})");
    EXPECT_TRUE(got[1].rfind(R"({"type":"Power","on":)", 0) == 0) << got[1];
    EXPECT_NE(got[1].find(R"("reason":"connect")"), std::string::npos);
    // A first frame may follow at once, read in the same poll.
    EXPECT_TRUE(got[2].rfind(R"({"type":"SensorSnapshot")", 0) == 0) << got[2];
}

TEST(Tcp, SixtyFourHeldTheNextTurnedAway) {
    Served s;
    std::vector<std::unique_ptr<Client>> held;
    for (std::size_t i = 0; i < 64; ++i) {
        held.push_back(std::make_unique<Client>(s.port));
        held.back()->send(R"({"type":"Hello","client":"c","version":1})"
                          "\n");
        // Each client must be listed and have its role before the next connects, so the count is
        // exact when the extra one arrives. The size is compared first, which keeps back() from
        // being called on an empty list.
        ASSERT_TRUE(s.poll_until([&] { return s.server->clients.size() == i + 1 && s.server->clients.back().role; }));
        while (held.back()->line(5ms))
            ;
    }
    Client extra(s.port);
    std::optional<std::string> first;
    // The extra client sends nothing: connecting alone is enough to be refused.
    s.poll_until([&] { return (first = extra.line(5ms)).has_value(); });
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, R"({"type":"Error","message":"too many connections"})");
    EXPECT_TRUE(s.closes(extra));
    // What the held client was greeted with may still be on its way on a
    // loaded machine: read, while the server polls, until nothing comes.
    s.poll_until([&] { return !held[10]->line(50ms).has_value(); });
    // A refusal must leave the held connections working. A greeting can itself contain a
    // SensorSnapshot, so one left unread could pass for the answer to this request.
    held[10]->send(R"({"type":"SensorStateRequest"})"
                   "\n");
    std::optional<std::string> answer;
    s.poll_until([&] { return (answer = held[10]->line(5ms)).has_value(); });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->rfind(R"({"type":"SensorSnapshot")", 0) == 0) << *answer;
}

TEST(Tcp, LineLimitsAndWhatEndsAConnection) {
    Served s;
    // 4,194,303 bytes and a line feed are one (undecodable) line, answered.
    Client big(s.port);
    big.send(std::string(kMaxLineBytes - 2, ' ') + "x\n");
    std::optional<std::string> answer;
    s.poll_until([&] { return (answer = big.line(5ms)).has_value(); }, 10000ms);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->rfind(R"({"type":"Error","message":"cannot parse message: )", 0) == 0) << *answer;

    Client too_long(s.port);
    // One byte more than the line above had before its line feed, and no line feed at all: the
    // limit is reached with the line still open, which ends the connection instead of giving an
    // Error answer.
    too_long.send(std::string(kMaxLineBytes, 'x'));
    EXPECT_TRUE(s.closes(too_long));

    Client not_utf8(s.port);
    // The byte FF occurs nowhere in valid UTF-8. Unlike a line that merely fails to parse, this
    // closes the connection.
    not_utf8.send("{\"type\":\"\xFF\"}\n");
    EXPECT_TRUE(s.closes(not_utf8));

    Client blank(s.port);
    // Blank lines get no answer: an Error for either of them would arrive before the snapshot and
    // be read as the first line.
    blank.send("\r\n   \n");
    blank.send(R"({"type":"SensorStateRequest"})"
               "\n");
    std::optional<std::string> first;
    s.poll_until([&] { return (first = blank.line(5ms)).has_value(); });
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->rfind(R"({"type":"SensorSnapshot")", 0) == 0) << *first;
}

TEST(Tcp, ASilentConnectionIsToldAndClosed) {
    Served s;
    // Set before either client connects, so both are held to the short limit.
    s.server->hello_timeout = 300ms;
    Client silent(s.port), greeted(s.port);
    greeted.send(R"({"type":"Hello","client":"g","version":1})"
                 "\n");
    std::optional<std::string> told;
    s.poll_until([&] { return (told = silent.line(5ms)).has_value(); });
    ASSERT_TRUE(told);
    EXPECT_EQ(*told, R"({"type":"Error","message":"send Hello first"})");
    EXPECT_TRUE(s.closes(silent));
    // The greeted client has also been quiet since its Hello, yet it stays: the limit applies to
    // the greeting only.
    ASSERT_EQ(s.server->clients.size(), 1u);
    EXPECT_EQ(s.server->clients[0].name, "g");
}

TEST(Framing, ALongLineReservesNoMoreThanTheLimit) {
    LineFramer f;
    const std::string chunk(kReadBuffer, 'x');
    std::string line;
    std::size_t fed = 0;
    // Stops while the unfinished line is still below the limit, so every call to next has to ask
    // for more. The bound checked afterwards is on memory reserved, which a buffer that grows by
    // doubling could exceed while holding less.
    for (; fed + kReadBuffer < kMaxLineBytes; fed += kReadBuffer) {
        f.feed(chunk);
        ASSERT_EQ(f.next(line), LineFramer::Next::more);
    }
    EXPECT_LE(f.reserved(), kMaxLineBytes + kReadBuffer);
    // One feed both ends the long line and brings a whole second one, so next is called twice
    // without feeding. The line feed is not part of a line: the first has exactly the bytes fed
    // before it.
    f.feed("\n{}\n");
    ASSERT_EQ(f.next(line), LineFramer::Next::line);
    EXPECT_EQ(line.size(), fed);
    ASSERT_EQ(f.next(line), LineFramer::Next::line);
    EXPECT_EQ(line, "{}");
    EXPECT_LE(f.reserved(), kMaxLineBytes + kReadBuffer);
}

TEST(Tcp, GarbageIsAnsweredAndALastLineWithoutLineFeedIsRead) {
    Served s;
    Client c(s.port);
    c.send("garbage\n");
    std::optional<std::string> err;
    s.poll_until([&] { return (err = c.line(5ms)).has_value(); });
    ASSERT_TRUE(err);
    EXPECT_TRUE(err->rfind(R"({"type":"Error","message":"cannot parse message: )", 0) == 0) << *err;
    // No line feed follows, and closing the sending side ends the stream. The name "last" can
    // reach the log only if the end of the stream completes the line.
    c.send(R"({"type":"Hello","client":"last","version":1})");
    c.close_write();
    ASSERT_TRUE(s.poll_until([&] {
        // Only the text around the port is compared, as the client's port differs from run to run.
        for (const LogEntry &e : s.server->log_entries)
            if (e.text.rfind("last (127.0.0.1:", 0) == 0 && e.text.ends_with(") disconnected"))
                return true;
        return false;
    }));
    bool greeted = false;
    for (const LogEntry &e : s.server->log_entries)
        greeted |= e.text.rfind("last connected as Controller from 127.0.0.1:", 0) == 0;
    EXPECT_TRUE(greeted);
}

// The names of this process's threads, read from Linux's /proc. Equal names merge into one, and
// the set is empty if the directory can't be opened. A thread that ends during the walk may add an
// empty name, which does no harm to a lookup by name.
std::set<std::string> thread_names() {
    std::set<std::string> out;
    DIR *d = ::opendir("/proc/self/task");
    if (!d)
        return out;
    while (dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        std::getline(f, name);
        out.insert(name);
    }
    ::closedir(d);
    return out;
}

TEST(Tcp, ThreadsAreNamedAndConnectionsNumberedFromOne) {
    Served s;
    Client c(s.port);
    ASSERT_TRUE(s.poll_until([&] { return s.server->clients.size() == 1; }));
    EXPECT_EQ(s.server->clients[0].id, 1u);
    std::set<std::string> names;
    // A client can be listed before its threads show their names, so they are looked for up to 500
    // times, 10 ms apart, about five seconds in all.
    for (int i = 0; i < 500 && !(names.count("cv-read-1") && names.count("cv-write-1")); ++i) {
        names = thread_names();
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(names.count("cv-accept"));
    EXPECT_TRUE(names.count("cv-read-1"));
    EXPECT_TRUE(names.count("cv-write-1"));
    Client second(s.port);
    ASSERT_TRUE(s.poll_until([&] { return s.server->clients.size() == 2; }));
    EXPECT_EQ(s.server->clients[1].id, 2u);
}

TEST(Tcp, StoppingFreesThePortForTheNextListen) {
    Served s;
    std::uint16_t port = s.port;
    s.server->stop_listening();
    EXPECT_FALSE(s.server->listen_addr);
    EXPECT_FALSE(s.server->accept_thread);
    // Listening on the very same port succeeds only if stopping has really released it.
    auto again = s.server->listen("127.0.0.1:" + std::to_string(port));
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->port, port);
    // An IPv6 listener is woken through ::1 where the machine has it.
    SimServer v6(std::make_unique<test::FakeSim>());
    if (auto at = v6.listen("[::1]:0"); at.ok()) {
        v6.stop_listening();
        EXPECT_FALSE(v6.accept_thread);
    }
    // Names under .invalid are reserved never to resolve, so this fails on any machine, and as an
    // error result rather than an exception.
    auto none = s.server->listen("no-such-host.invalid:0");
    EXPECT_FALSE(none.ok());
}

TEST(Tcp, AFloodingClientWaitsOthersGoOn) {
    Served s;
    Client flood(s.port), calm(s.port);
    ASSERT_TRUE(s.poll_until([&] { return s.server->clients.size() == 2; }));
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += "{\"type\":\"SensorStateRequest\"}\n";
    flood.send(many);
    // Time for the reader to take in what it will, with no poll to handle any of it.
    std::this_thread::sleep_for(200ms);
    // Without a poll the reader holds at most its credits in the inbox.
    std::vector<NetEvent> held;
    // Taking events out is not handling them: the bound below relies on the reader staying stopped
    // while this loop empties the inbox.
    while (auto ev = s.server->inbox.try_recv())
        held.push_back(std::move(*ev));
    EXPECT_LE(held.size(), static_cast<std::size_t>(kMaxUnhandled) + 2);
    // Events taken out by hand won't be seen by a later poll, so they are handed on here, in the
    // order they came.
    for (NetEvent &ev : held)
        s.server->handle(std::move(ev));
    calm.send(R"({"type":"SensorStateRequest"})"
              "\n");
    std::optional<std::string> answer;
    // The calm client asked last, behind the flood of 2000 requests, and must still be answered
    // within the wait.
    s.poll_until([&] { return (answer = calm.line(5ms)).has_value(); });
    EXPECT_TRUE(answer);
}

} // namespace
} // namespace cv::server
