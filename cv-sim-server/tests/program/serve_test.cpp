// `cv-sim serve` as a real process on loopback ports, and its start as a
// function.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

#include "cv/server/transport.hpp"
#include "process.hpp"
#include "program/cli.hpp"
#include "cv/sim/fixtures.hpp"
#include "program/files.hpp"
#include "program/serve.hpp"

namespace cv::program::test {
namespace {

// The four groups are plan name, number of trains, port and time factor. The address is fixed, so
// a server bound elsewhere needs a pattern of its own.
const std::regex kStartLine(R"(simulating (\S+) \((\d+) trains\) on 127\.0\.0\.1:(\d+), time factor (\S+)\n)");

// A client socket reading lines. `receive_buffer` (bytes) makes a client
// that reads slowly fill up quickly.
class Client {
public:
    // A failed connection does not stop the test by itself; ok() tells. Success means that the
    // system completed the connection, which can be before the server accepts it.
    explicit Client(int port, const std::string &host = "127.0.0.1", int receive_buffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Set before connecting, since TCP settles its window scaling during the handshake and a
        // later change would not limit the window in the same way.
        if (receive_buffer > 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    bool ok() const { return ok_; }
    // False once the server no longer takes bytes.
    bool send(const std::string &s) {
        // One call may take just a part of the text, so the rest is sent again from where it
        // stopped. The call blocks while the socket buffers are full.
        for (std::size_t at = 0; at < s.size();) {
            // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
            // SIGPIPE and end the whole test program.
            ssize_t n = ::send(fd_, s.data() + at, s.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += static_cast<std::size_t>(n);
        }
        return true;
    }
    // The next line, empty at the end of the stream or after 10 s.
    std::string line() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            // The buffer is looked at before the socket: one read can bring several lines, and
            // poll would not report those already taken.
            if (auto nl = buf_.find('\n'); nl != std::string::npos) {
                std::string l = buf_.substr(0, nl);
                buf_.erase(0, nl + 1);
                return l;
            }
            pollfd p{fd_, POLLIN, 0};
            // A wait of 100 ms without data just goes round again, so the 10 s limit is checked
            // regularly.
            if (::poll(&p, 1, 100) != 1)
                continue;
            char b[65536];
            ssize_t n = ::recv(fd_, b, sizeof b, 0);
            // A reset connection counts as its end, like an orderly close. Text without a final
            // newline stays in the buffer and is not returned.
            if (n <= 0) {
                eof_ = true;
                break;
            }
            buf_.append(b, static_cast<std::size_t>(n));
        }
        return {};
    }
    // The next line that starts with `prefix`, skipping others; `skipped`
    // counts those that start with `counted`.
    std::string line_starting(std::string_view prefix, std::string_view counted = {}, int *skipped = nullptr) {
        // The 10 s limit holds for one line at a time, so a server that keeps sending other lines
        // can hold this loop longer.
        for (;;) {
            std::string l = line();
            if (l.empty() || l.starts_with(prefix))
                return l;
            if (skipped && !counted.empty() && l.starts_with(counted))
                ++*skipped;
        }
    }
    // Whether the server closed the connection (read to its end).
    bool closed() {
        // Lines still waiting are thrown away. On an open connection that stays silent this takes
        // 10 s and then gives false.
        while (!line().empty())
            ;
        return eof_;
    }

private:
    int fd_ = -1;
    bool ok_ = false;
    bool eof_ = false;
    std::string buf_;
};

struct Started {
    std::string plan, trains, port, factor;
};

// Waits for the start line on the error output and gives nothing if the process ends first or the
// rounds run out. The port has to come from here, because the tests ask for port 0 and the system
// picks a free one.
std::optional<Started> started(Process &p) {
    for (int i = 0; i < 1000; ++i) {
        std::smatch m;
        // A named copy, because the matches point into this string and are read after the search.
        std::string e = p.err();
        if (std::regex_search(e, m, kStartLine))
            return Started{m[1], m[2], m[3], m[4]};
        if (!p.running_after(20))
            return std::nullopt;
    }
    return std::nullopt;
}

TEST(ServeCommand, ViewerMeetsTheDemoWithPowerOff) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    EXPECT_EQ(s->plan, "loop_with_siding");
    EXPECT_EQ(s->trains, "1");
    EXPECT_EQ(s->factor, "1");

    Client c(std::stoi(s->port));
    ASSERT_TRUE(c.ok());
    c.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})"
           "\n");
    // The order Welcome, Power, SensorSnapshot is part of what is tested, and hello_editor relies
    // on it when it skips lines.
    EXPECT_EQ(c.line(), R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"loop_with_siding"})");
    EXPECT_EQ(c.line(), R"({"type":"Power","on":false,"reason":"connect"})");
    EXPECT_EQ(c.line().rfind(R"({"type":"SensorSnapshot",)", 0), 0u);

    // The port is taken now.
    Ran second = run({"serve", "--demo", "--port", s->port}, dir.path());
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("Error: binding 127.0.0.1:" + s->port + "\n\nCaused by:\n    "), std::string::npos)
        << second.err;
    // The failed second start must not have disturbed the first server.
    EXPECT_TRUE(serve.running_after(0));
}

TEST(ServeCommand, GeometryIsTheLayoutDocument) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    ASSERT_TRUE(c.ok());
    c.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})"
           "\n");
    c.send(R"({"type":"Query","what":"geometry"})"
           "\n");
    std::string answer;
    // The greeting and other messages come before the answer, so up to 20 lines are looked
    // through.
    for (int i = 0; i < 20 && answer.empty(); ++i)
        if (std::string l = c.line(); l.rfind(R"({"type":"QueryResult","what":"geometry")", 0) == 0)
            answer = l;
    ASSERT_FALSE(answer.empty());
    for (const char *part : {R"("data":{"ballast":{)", R"("name":"loop_with_siding")",
                             R"("id":"buffer n5")", R"("sleeper_mm":30.0)", R"("unit":"mm")",
                             R"("scale":87.0)"})
        EXPECT_NE(answer.find(part), std::string::npos) << part << " in " << answer.substr(0, 400);
    EXPECT_EQ(answer.find("not built"), std::string::npos);
}

TEST(ServeCommand, StartOptions) {
    TempDir dir;
    {
        Process serve({"serve", "--demo", "--power-on", "--port", "0"}, dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        Client c(std::stoi(s->port));
        c.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})"
               "\n");
        // Skips the Welcome, so that the next line is the Power message.
        c.line();
        EXPECT_EQ(c.line(), R"({"type":"Power","on":true,"reason":"connect"})");
    }
    {
        // --trains is not read with --demo; a factor above 1000 is 1000.
        Process serve({"serve", "--demo", "--trains", "missing.json", "--time-factor", "5000", "--port", "0"},
                      dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        // The missing trains file did not prevent the start, and 5000 was cut to 1000 with a
        // warning in the log.
        EXPECT_EQ(s->factor, "1000");
        EXPECT_NE(serve.err().find("above 1000"), std::string::npos);
    }
    {
        // The demo files served as files: the same plan with one train.
        ASSERT_EQ(run({"demo", "d"}, dir.path()).status, 0);
        // A time factor of 0 is accepted and reported as 0, not replaced by the default of 1.
        Process serve({"serve", "--layout", "d/demo.cv-layout.json", "--trains", "d/demo.cv-trains.json", "--port",
                       "0", "--time-factor", "0"},
                      dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        EXPECT_EQ(s->plan, "loop_with_siding");
        EXPECT_EQ(s->trains, "1");
        EXPECT_EQ(s->factor, "0");
    }
}

TEST(ServeCommand, LayoutErrorsAreLoggedOnce) {
    TempDir dir;
    Layout l = sim::demo::layout();
    // A section without an address is an error in the plan, but one the server starts with all the
    // same.
    l.sections[0].address.reset();
    ASSERT_TRUE(save_layout(dir / "l.cv-layout.json", l).ok());
    Process serve({"serve", "--layout", "l.cv-layout.json", "--port", "0"}, dir.path());
    ASSERT_TRUE(started(serve)) << serve.err();
    // A copy taken once the start line is there, so the issue has to be logged by then to be
    // found.
    const std::string err = serve.err();
    const std::string issue = "error: s0: section without address";
    const std::size_t at = err.find(issue);
    ASSERT_NE(at, std::string::npos) << err;
    // Searching on from one character past the first hit finds a second copy if there is one.
    EXPECT_EQ(err.find(issue, at + 1), std::string::npos);
    // Searches backwards from the issue: the word "warning" must stand somewhere before it in the
    // log.
    EXPECT_NE(err.rfind("warning", at), std::string::npos);
}

TEST(ServeCommand, StartErrors) {
    TempDir dir;
    // The content does not matter: the start is refused because the file exists, before anything
    // reads it.
    std::ofstream(dir / "mine.cv-layout.json") << "{}";
    std::ofstream(dir / "bad.cv-trains.json") << "[";
    Ran demo_over_file = run({"serve", "--demo", "--edit", "--layout", "mine.cv-layout.json", "--port", "0"}, dir.path());
    EXPECT_EQ(demo_over_file.status, 1);
    EXPECT_EQ(demo_over_file.err,
              "Error: mine.cv-layout.json exists and --demo does not read it; save would replace it with the demo "
              "plan (leave out --layout or name a new file)\n");
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    Ran bad_trains =
        run({"serve", "--layout", "demo.cv-layout.json", "--trains", "bad.cv-trains.json", "--port", "0"}, dir.path());
    EXPECT_EQ(bad_trains.status, 1);
    EXPECT_NE(bad_trains.err.find("Error: reading bad.cv-trains.json\n\nCaused by:\n    json: "), std::string::npos)
        << bad_trains.err;
    // The address is repeated in the error as it was typed, together with the port 0 that was
    // asked for.
    Ran bad_bind = run({"serve", "--demo", "--bind", "not an address", "--port", "0"}, dir.path());
    EXPECT_EQ(bad_bind.status, 1);
    EXPECT_NE(bad_bind.err.find("Error: binding not an address:0"), std::string::npos) << bad_bind.err;
}

// Takes the greeting off the stream, so that later reads begin after it, and returns the Welcome
// line.
std::string hello_editor(Client &c) {
    c.send(R"({"type":"Hello","client":"mcp","version":1,"role":"editor"})"
           "\n");
    std::string first = c.line();
    c.line(); // Power
    c.line(); // SensorSnapshot
    return first;
}

// The next EditResult line of the client.
std::string edit_result(Client &c) {
    // Other messages may come between a request and its result, so up to 50 lines are passed over.
    // An empty line means silence or a closed connection and is returned for the caller's check to
    // fail on.
    for (int i = 0; i < 50; ++i) {
        std::string l = c.line();
        if (l.find(R"("type":"EditResult")") != std::string::npos || l.empty())
            return l;
    }
    return {};
}

TEST(ServeCommand, EditorsSaveThePlanAndTheTrains) {
    TempDir dir;
    {
        // The demo plan goes to a new file named with --layout.
        Process serve({"serve", "--demo", "--edit", "--layout", "new.cv-layout.json", "--port", "0"}, dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        Client c(std::stoi(s->port));
        hello_editor(c);
        c.send(R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188"},"request_id":1})"
               "\n");
        // The refused edit carries its own request id and leaves the session usable: the save that
        // follows still writes the demo plan to the new file.
        std::string refused = edit_result(c);
        EXPECT_NE(refused.find(R"("request_id":1,"ok":false)"), std::string::npos) << refused;
        c.send(R"({"type":"History","action":"save","request_id":2})"
               "\n");
        std::string saved = edit_result(c);
        EXPECT_NE(saved.find(R"("request_id":2,"ok":true)"), std::string::npos) << saved;
        // Read back from the disk, because the reply alone would not prove that the file holds the
        // plan.
        auto l = load_layout(dir / "new.cv-layout.json");
        ASSERT_TRUE(l.ok()) << l.error();
        EXPECT_EQ(l->name, "loop_with_siding");
    }
    {
        // The session holds the trains the simulator runs, with their file.
        ASSERT_EQ(run({"demo", "d"}, dir.path()).status, 0);
        Process serve({"serve", "--edit", "--layout", "d/demo.cv-layout.json", "--trains", "d/demo.cv-trains.json",
                       "--port", "0"},
                      dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        Client c(std::stoi(s->port));
        hello_editor(c);
        c.send(R"({"type":"Edit","command":{"op":"set_vehicles","ids":["C2"],"detected":true},"request_id":3})"
               "\n");
        std::string changed = edit_result(c);
        EXPECT_NE(changed.find(R"("ok":true)"), std::string::npos) << changed;
        c.send(R"({"type":"History","action":"save","request_id":4})"
               "\n");
        std::string saved = edit_result(c);
        EXPECT_NE(saved.find("trains_saved"), std::string::npos) << saved;
        auto t = load_trains(dir / "d/demo.cv-trains.json");
        ASSERT_TRUE(t.ok());
        // The edit names C2 but the check goes by position, so the demo trains must keep C2 as
        // their third vehicle.
        EXPECT_TRUE(t->vehicles[2].detected);
    }
    {
        // Demo trains have no file: their changes are not saved.
        Process serve({"serve", "--demo", "--edit", "--layout", "other.cv-layout.json", "--port", "0"}, dir.path());
        auto s = started(serve);
        ASSERT_TRUE(s) << serve.err();
        Client c(std::stoi(s->port));
        hello_editor(c);
        c.send(R"({"type":"Edit","command":{"op":"set_vehicles","ids":["C2"],"detected":true},"request_id":5})"
               "\n");
        EXPECT_NE(edit_result(c).find(R"("ok":true)"), std::string::npos);
        c.send(R"({"type":"History","action":"save","request_id":6})"
               "\n");
        // The save still writes the plan; the reply just adds that the changed vehicles have
        // nowhere to go.
        std::string saved = edit_result(c);
        EXPECT_NE(saved.find("no file for the trains: the vehicle changes are not saved"), std::string::npos) << saved;
        EXPECT_TRUE(fs::exists(dir / "other.cv-layout.json"));
    }
}

// The system ends a name at a NUL, so this report name passes the checks
// for a ".html" file in the layout's folder and would replace the layout.
TEST(ServeCommand, AReportNameWithANulLeavesThePlanAsItWas) {
    TempDir dir;
    ASSERT_EQ(run({"demo", "."}, dir.path()).status, 0);
    // Both files are kept as they were before the server starts and compared in full at the end,
    // so any change to them would show.
    const std::string layout = slurp(dir / "demo.cv-layout.json");
    const std::string trains = slurp(dir / "demo.cv-trains.json");
    Process serve({"serve", "--edit", "--layout", "demo.cv-layout.json", "--trains", "demo.cv-trains.json", "--port",
                   "0"},
                  dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    Client c(std::stoi(s->port));
    hello_editor(c);
    for (const char *name : {"demo.cv-layout.json", "demo.cv-trains.json"}) {
        c.send(fmt::format(R"({{"type":"Query","what":"rules","args":{{"html":"{}\u0000.html","replace":true}}}})"
                           "\n",
                           name));
        std::string reply;
        for (int i = 0; i < 50; ++i) {
            reply = c.line(); // empty after 10 s without a line
            if (reply.empty() || reply.find(R"("type":"QueryResult")") != std::string::npos)
                break;
        }
        // The backslash is doubled in the reply: the message spells the character out as visible
        // text and holds no NUL itself.
        EXPECT_NE(reply.find(fmt::format(
                      R"("what":"rules","data":{{"error":"{}\\u0000.html: a file name cannot hold the control )"
                      R"(character U+0000"}})",
                      name)),
                  std::string::npos)
            << reply;
    }
    EXPECT_EQ(slurp(dir / "demo.cv-layout.json"), layout);
    EXPECT_EQ(slurp(dir / "demo.cv-trains.json"), trains);
}

// What a client got until the answer to its query: the errors, the answer
// (empty when none came within 30 s).
struct Answered {
    std::vector<std::string> errors;
    std::string answer;
};
// Collects errors in the order they arrive, so a test can send several commands and then a query
// and compare the whole list. Silence for 10 s also ends the wait, with an empty answer.
Answered errors_until_answer(Client &c) {
    Answered a;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < until;) {
        std::string l = c.line();
        if (l.empty() || l.starts_with(R"({"type":"QueryResult")")) {
            a.answer = l;
            return a;
        }
        if (l.starts_with(R"({"type":"Error")"))
            a.errors.push_back(l);
    }
    return a;
}

// The text is put in as it is, so quotation marks in it must already be escaped for JSON, as in
// the message about the role "editor" further down.
std::string error_line(const std::string &text) { return R"({"type":"Error","message":")" + text + "\"}"; }

// Another computer for the server: a network namespace made by the test,
// joined to this one by a veth pair. A server started inside it sees
// clients from here at an address that is not its own loopback.
class OtherComputer {
public:
    // Without root nothing is made and the name stays empty, which tells the destructor that there
    // is nothing to remove.
    OtherComputer() {
        if (::geteuid() != 0)
            return;
        const int pid = ::getpid();
        name_ = "cv-test-" + std::to_string(pid);
        // Linux allows 15 characters for an interface name; three letters and at most six digits
        // stay within that.
        here_if_ = "cvh" + std::to_string(pid % 1000000);
        there_if_ = "cvn" + std::to_string(pid % 1000000);
        // Spreads test runs over 50 × 256 networks. Process 5000 gives 5000 / 256 = 19 and a rest
        // of 136, so the second byte is 219 and the third 136.
        const int net = pid % 12800;
        const std::string prefix = "10." + std::to_string(200 + net / 256) + "." + std::to_string(net % 256) + ".";
        here_ = prefix + "1";
        there_ = prefix + "2";
        // The order matters: the namespace must exist before one end of the pair is moved into it,
        // and that end gets its address after the move, because moving it drops the addresses it
        // had. The first failing command stops the chain and leaves ok() false. Loopback in a new
        // namespace is down until it is set up.
        ok_ = ip("netns add " + name_) && ip("link add " + here_if_ + " type veth peer name " + there_if_) &&
              ip("link set " + there_if_ + " netns " + name_) && ip("addr add " + here_ + "/24 dev " + here_if_) &&
              ip("link set " + here_if_ + " up") && ip("-n " + name_ + " addr add " + there_ + "/24 dev " + there_if_) &&
              ip("-n " + name_ + " link set " + there_if_ + " up") && ip("-n " + name_ + " link set lo up");
    }
    ~OtherComputer() {
        if (name_.empty())
            return;
        // Also runs after a setup that stopped halfway, where some of this does not exist; ip()
        // just returns false then. Removing one end of a veth pair removes the other too.
        ip("link del " + here_if_);
        ip("netns del " + name_);
    }
    bool ok() const { return ok_; }
    const std::string &name() const { return name_; }
    const std::string &there() const { return there_; } // the server's address
    const std::string &here() const { return here_; }   // the clients'

private:
    // True when the shell could run the program and it ended with 0; a computer without ip gives
    // false, and the test is skipped.
    static bool ip(const std::string &args) { return std::system(("ip " + args + " >/dev/null 2>&1").c_str()) == 0; }
    std::string name_, here_if_, there_if_, here_, there_;
    bool ok_ = false;
};

TEST(ServeCommand, ClientsOnOtherComputersWatchUnlessServeLetsThemDrive) {
    OtherComputer lan;
    if (!lan.ok())
        GTEST_SKIP() << "no network namespace can be made here (it takes root and the ip program)";
    const std::string drive =
        "only clients on this computer may drive (cv-sim serve --lan-controllers lets others drive)";
    const std::string edit = "only clients on this computer may edit (--lan-controllers lets others drive, not edit)";
    struct Case {
        bool allowed;
        std::vector<std::string> orvinta, tablet; // the errors each gets
        std::vector<std::string> state;           // parts of the state answer
    };
    // The same messages go to a server without and with --lan-controllers. Without it a remote
    // controller is made a viewer and driving is refused. With it even a viewer may set the time
    // factor, while editing is still refused, then for the role and not for the address.
    const Case cases[] = {
        {false,
         {error_line("controlling is only possible from this computer unless the server allows it; connected as "
                     "a viewer"),
          error_line(drive)},
         {error_line(drive), error_line(edit), error_line(edit)},
         {R"("power":false)", R"("time_factor":1.0)", R"("name":"orvinta","peer":")" + lan.here()}},
        {true,
         {},
         {error_line(R"(Edit is for editors (Hello with role \"editor\"))"), error_line("History is for editors")},
         {R"("power":true)", R"("time_factor":50.0)", R"("role":"controller")"}},
    };
    TempDir dir;
    for (const Case &k : cases) {
        std::vector<std::string> args{"serve", "--demo", "--bind", lan.there(), "--port", "0"};
        if (k.allowed)
            args.push_back("--lan-controllers");
        // The third argument starts the server inside the namespace; the clients below stay
        // outside it.
        Process serve(args, dir.path(), lan.name());
        auto port = serve.wait_for_err(std::regex(R"(simulating \S+ \(\d+ trains\) on [0-9.]+:(\d+))"));
        ASSERT_TRUE(port) << serve.err();

        Client orvinta(std::stoi(*port), lan.there());
        ASSERT_TRUE(orvinta.ok());
        // Sent in one piece, with the query last: the errors received before its answer belong to
        // the commands in front of it.
        orvinta.send(R"({"type":"Hello","client":"orvinta","version":1,"role":"controller"})"
                     "\n"
                     R"({"type":"Power","on":true})"
                     "\n"
                     R"({"type":"Query","what":"layout"})"
                     "\n");
        Answered o = errors_until_answer(orvinta);
        // The whole list is compared, so an extra error, a missing one or a different order fails
        // the test.
        EXPECT_EQ(o.errors, k.orvinta) << "allowed " << k.allowed;

        // The first client stays connected meanwhile, because the state answer is checked for its
        // name or role.
        Client tablet(std::stoi(*port), lan.there());
        tablet.send(R"({"type":"Hello","client":"tablet","version":1,"role":"viewer"})"
                    "\n"
                    R"({"type":"SimControl","action":{"action":"time_factor","factor":50}})"
                    "\n"
                    R"({"type":"Edit","command":{"op":"add_piece"}})"
                    "\n"
                    R"({"type":"History","action":"undo"})"
                    "\n"
                    R"({"type":"Select","ids":["t1"]})"
                    "\n"
                    R"({"type":"Query","what":"state"})"
                    "\n");
        Answered t = errors_until_answer(tablet);
        EXPECT_EQ(t.errors, k.tablet) << "allowed " << k.allowed;
        for (const std::string &part : k.state)
            EXPECT_NE(t.answer.find(part), std::string::npos) << part << " in " << t.answer.substr(0, 300);
    }
}

TEST(ServeCommand, SilentConnectionsLeaveRoomForClients) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    const int port = std::stoi(s->port);
    // Keeps the connections open while they say nothing. Pointers are used because a copied Client
    // would close the same socket twice.
    std::vector<std::unique_ptr<Client>> silent;
    // With room for 16 waiting connections, 64 silent ones push out the oldest 48, the first of
    // them included.
    for (int i = 0; i < 64; ++i)
        silent.push_back(std::make_unique<Client>(port));
    // The oldest are told why and closed as more come.
    EXPECT_EQ(silent[0]->line(),
              error_line("send Hello first: at most 16 connections may wait for their Hello"));
    EXPECT_TRUE(silent[0]->closed());

    // The remaining silent connections are still open here, and this Hello names no role; it must
    // be welcomed all the same.
    Client orvinta(port);
    ASSERT_TRUE(orvinta.ok());
    orvinta.send(R"({"type":"Hello","client":"orvinta","version":1})"
                 "\n");
    EXPECT_EQ(orvinta.line(),
              R"({"type":"Welcome","sim_version":"0.2.0","protocol_version":1,"layout_name":"loop_with_siding"})");
}

TEST(ServeCommand, NoClientGetsAnotherDropped) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    const int port = std::stoi(s->port);

    // Names of 4 MiB would make every state answer too large to send.
    std::vector<std::unique_ptr<Client>> named;
    for (int i = 0; i < 5; ++i) {
        named.push_back(std::make_unique<Client>(port));
        // The name leaves 64 bytes for the rest of the line, which needs 41. The line therefore
        // stays within the limit for lines, and it is the length of the name, 4194240 bytes, that
        // gets it refused.
        named.back()->send(R"({"type":"Hello","version":1,"client":")" + std::string(server::kMaxLineBytes - 64, 'n') +
                           "\"}\n");
    }
    for (auto &c : named)
        EXPECT_EQ(c->line(), error_line("a client name has at most 256 bytes, this one 4194240"));

    // The small buffer makes messages pile up at the server soon after this client stops reading.
    Client slow(port, "127.0.0.1", 4096);
    slow.send(R"({"type":"Hello","client":"slow","version":1,"role":"viewer"})"
              "\n");
    // Waits until the greeting is through, so that the client is known to the server before it
    // falls silent.
    ASSERT_FALSE(slow.line_starting(R"({"type":"SensorSnapshot")").empty());
    // Six selections of 4 MiB while the slow viewer reads nothing.
    Client sel(port);
    sel.send(R"({"type":"Hello","client":"sel","version":1,"role":"viewer"})"
             "\n");
    // Builds 1000 ids of 4000 letters. With quotation marks and commas that is 4,002,999 bytes, so
    // a Select with them still fits in one line of 4 MiB.
    std::string ids;
    for (int i = 0; i < 1000; ++i)
        ids += (i ? ",\"" : "\"") + std::string(4000, 'a' + i % 26) + "\"";
    for (int i = 0; i < 6; ++i)
        sel.send(R"({"type":"Select","ids":[)" + ids + "]}\n");
    // Asked twice: a client that is dropped goes after the poll that made
    // its queue too long.
    sel.send(R"({"type":"Query","what":"layout"})"
             "\n");
    ASSERT_TRUE(errors_until_answer(sel).errors.empty());
    sel.send(R"({"type":"Query","what":"state"})"
             "\n");
    Answered a = errors_until_answer(sel);
    EXPECT_TRUE(a.errors.empty()) << a.errors.front();
    EXPECT_TRUE(a.answer.starts_with(R"({"type":"QueryResult","what":"state")")) << a.answer.substr(0, 200);
    // The slow client is still listed, although it has read nothing of the six large selections.
    EXPECT_NE(a.answer.find(R"({"name":"slow","peer":")"), std::string::npos) << a.answer.substr(0, 2000);
    // The refused names of many n's must not turn up in the state.
    EXPECT_EQ(a.answer.find("nnnn"), std::string::npos);
    // Reads again at last: the connection still works and goes on delivering frames behind what
    // was queued.
    EXPECT_FALSE(slow.line_starting(R"({"type":"Frame")").empty());
}

// The simulated time in a state answer, ms.
long long time_ms(const std::string &state) {
    std::smatch m;
    // Gives -1 when the text holds no time, for instance when the answer was empty.
    return std::regex_search(state, m, std::regex(R"("time_ms":(\d+))")) ? std::stoll(m[1]) : -1;
}

TEST(ServeCommand, AClientThatStopsReadingIsDroppedWithItsWork) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    const int port = std::stoi(s->port);

    // It reads nothing: the answers to its first questions fill what the
    // sockets hold (short of its 16 MiB), so its writer runs into the
    // write time-out while its long steps are still queued.
    Client flood(port, "127.0.0.1", 4096);
    // The Hello and the questions go out as one text, so the client never has to read in between.
    std::string questions = R"({"type":"Hello","client":"flood","version":1,"role":"viewer"})"
                            "\n";
    for (int i = 0; i < 150; ++i)
        questions += R"({"type":"Query","what":"geometry"})"
                     "\n";
    // The steps stand behind the questions, so that many are still waiting when the client is
    // dropped. Run to the end, they would move the simulated time far beyond the limit checked
    // below.
    for (int i = 0; i < 300; ++i)
        questions += R"({"type":"SimControl","action":{"action":"step","ticks":360000}})"
                     "\n";
    // Sending has to succeed although nothing is read back: the server must go on taking this
    // client's lines while its answers are stuck.
    ASSERT_TRUE(flood.send(questions));

    Client watcher(port);
    watcher.send(R"({"type":"Hello","client":"watcher","version":1,"role":"viewer"})"
                 "\n");
    std::string state;
    // 240 rounds with a pause of 250 ms give the server at least a minute to drop the client, far
    // more than the 5 s it is meant to wait.
    for (int i = 0; i < 240; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        watcher.send(R"({"type":"Query","what":"state"})"
                     "\n");
        state = errors_until_answer(watcher).answer;
        // The watcher must find itself in every state answer. Otherwise an empty answer would look
        // as if the flooding client were gone.
        ASSERT_NE(state.find(R"("name":"watcher")"), std::string::npos) << state.substr(0, 300);
        if (state.find(R"("name":"flood")") == std::string::npos)
            break;
    }
    EXPECT_EQ(state.find(R"("name":"flood")"), std::string::npos);
    EXPECT_TRUE(std::regex_search(serve.err(), std::regex(R"(flood \(127\.0\.0\.1:\d+\) dropped: it read nothing for 5 s)")))
        << serve.err();
    // Its steps still queued are not run: at most the one under way ends.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    watcher.send(R"({"type":"Query","what":"state"})"
                 "\n");
    // The limit is one step, 360000 ticks at 10 ms or 3,600,000 ms, plus 60,000 ms for the
    // simulation running on by itself. Two more steps would exceed it.
    const long long before = time_ms(state), after = time_ms(errors_until_answer(watcher).answer);
    EXPECT_LT(after - before, 360000 * 10 + 60000) << before << " then " << after;
}

TEST(ServeCommand, ANewcomerIsServedAheadOfTheOthersBacklog) {
    TempDir dir;
    Process serve({"serve", "--demo", "--port", "0"}, dir.path());
    auto s = started(serve);
    ASSERT_TRUE(s) << serve.err();
    const int port = std::stoi(s->port);
    // Connects a client and waits for the last line of its greeting, so that it is fully admitted
    // before the next one comes and no greeting is mixed into the count later.
    auto greeted = [&](const std::string &name, const std::string &role) {
        auto c = std::make_unique<Client>(port);
        c->send(R"({"type":"Hello","client":")" + name + R"(","version":1,"role":")" + role + "\"}\n");
        EXPECT_FALSE(c->line_starting(R"({"type":"SensorSnapshot")").empty()) << name;
        return c;
    };
    auto stepper = greeted("stepper", "viewer");
    std::vector<std::unique_ptr<Client>> busy;
    // Together with the stepper and the late viewer this makes 64 clients connected at once.
    for (int i = 0; i < 62; ++i)
        busy.push_back(greeted("busy", "controller"));
    auto late = greeted("late", "viewer");

    // A long step holds the server while the others' selections pile up,
    // each of them a line the late viewer receives once it is handled.
    stepper->send(R"({"type":"SimControl","action":{"action":"step","ticks":360000}})"
                  "\n");
    std::string selects;
    for (int i = 0; i < 300; ++i)
        selects += R"({"type":"Select","ids":["t1"]})"
                   "\n";
    for (auto &c : busy)
        c->send(selects);
    // Gives the selections time to reach the server, so that the late query really arrives behind
    // them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    late->send(R"({"type":"Query","what":"layout"})"
               "\n");
    int before = 0;
    // Counts the Selection lines that come before the answer, one for each selection handled ahead
    // of the query.
    std::string answer = late->line_starting(R"({"type":"QueryResult")", R"({"type":"Selection")", &before);
    ASSERT_FALSE(answer.empty());
    // At most a poll's turns of each other connection went first, not the
    // whole backlog of 62 × 256 messages.
    EXPECT_LE(before, 62 * static_cast<int>(server::kTurnsPerPoll + 1));
}

TEST(ServeStart, ServerTakesTheOptions) {
    // Starts the server inside the test program, so its settings can be read directly instead of
    // from the log. Port 0 avoids a clash with other servers.
    const char *argv[] = {"cv-sim", "serve", "--demo", "--port", "0", "--lan-controllers", "--time-factor", "0"};
    Parsed p = parse_command_line(8, argv);
    ASSERT_TRUE(p.cli);
    auto srv = start_serving(std::get<cmd::Serve>(*p.cli));
    ASSERT_TRUE(srv.ok()) << srv.error();
    EXPECT_TRUE((*srv)->allow_lan_controllers);
    EXPECT_EQ((*srv)->time_factor, 0.0);
    // Without --power-on the demo begins with the power off, which is read here from the first
    // entry of the power map.
    EXPECT_FALSE((*srv)->sim->power_map().begin()->second);

    const char *plain[] = {"cv-sim", "serve", "--demo", "--port", "0"};
    Parsed q = parse_command_line(5, plain);
    auto local = start_serving(std::get<cmd::Serve>(*q.cli));
    ASSERT_TRUE(local.ok()) << local.error();
    // Clients on other computers may not drive unless the option is given.
    EXPECT_FALSE((*local)->allow_lan_controllers);
}

} // namespace
} // namespace cv::program::test
