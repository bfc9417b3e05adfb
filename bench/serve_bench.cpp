// `cv-sim serve` in process: the CPU its idle loop takes, and a state query
// answered over loopback while the loop runs.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "once.hpp"
#include "program/cli.hpp"
#include "program/serve.hpp"

namespace {

using namespace cv;

double cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::unique_ptr<server::SimServer> start() {
    const char *argv[] = {"cv-sim", "serve", "--demo", "--port", "0"};
    program::Parsed p = program::parse_command_line(5, argv);
    auto srv = program::start_serving(std::get<program::cmd::Serve>(*p.cli));
    return srv.ok() ? std::move(*srv) : nullptr;
}

// The serve loop (poll, then 5 ms sleep) on a thread of its own.
class Loop {
public:
    explicit Loop(server::SimServer &s)
        : thread_([this, &s] {
              while (!stop_) {
                  s.poll(server::Clock::now());
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~Loop() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// CPU seconds per second of wall time with no client connected.
void BM_ServeIdleCpu(benchmark::State &state) {
    auto srv = start();
    if (!srv) {
        state.SkipWithError("serve did not start");
        return;
    }
    double share = 0;
    for (auto _ : state) {
        const double c0 = cpu_seconds();
        const auto w0 = std::chrono::steady_clock::now();
        {
            Loop loop(*srv);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        share = (cpu_seconds() - c0) / std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    state.counters["cpu_share"] = share;
}
BENCHMARK(BM_ServeIdleCpu)->Iterations(cv::bench_once::iterations(3))->Unit(benchmark::kMillisecond);

void BM_ServeStateQuery(benchmark::State &state) {
    auto srv = start();
    if (!srv || !srv->listen_addr) {
        state.SkipWithError("serve did not start");
        return;
    }
    Loop loop(*srv);
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(srv->listen_addr->port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        state.SkipWithError("connect failed");
        ::close(fd);
        return;
    }
    std::string buf;
    auto send = [&](const std::string &s) { (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL); };
    // Reads lines until one holds `what`.
    auto wait_for = [&](const std::string &what) {
        for (;;) {
            for (std::size_t nl; (nl = buf.find('\n')) != std::string::npos;) {
                const bool hit = buf.compare(0, nl, what) == 0 || buf.substr(0, nl).find(what) != std::string::npos;
                buf.erase(0, nl + 1);
                if (hit)
                    return true;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 2000) != 1)
                return false;
            char b[65536];
            ssize_t n = ::recv(fd, b, sizeof b, 0);
            if (n <= 0)
                return false;
            buf.append(b, static_cast<std::size_t>(n));
        }
    };
    send(R"({"type":"Hello","client":"bench","version":1,"role":"editor"})"
         "\n");
    wait_for("SensorSnapshot");
    for (auto _ : state) {
        send(R"({"type":"Query","what":"state"})"
             "\n");
        if (!wait_for(R"("type":"QueryResult")")) {
            state.SkipWithError("no answer");
            break;
        }
    }
    ::close(fd);
}
BENCHMARK(BM_ServeStateQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

// A connection's Hello answered while `range(0)` loopback connection pairs
// are held open elsewhere on the computer (another account's, as far as the
// kernel's socket table goes): finding a connection's owner asks the kernel
// for that one socket, so the time stays flat as the table grows.
void BM_ServeHelloWithHeldConnections(benchmark::State &state) {
    auto srv = start();
    if (!srv || !srv->listen_addr) {
        state.SkipWithError("serve did not start");
        return;
    }
    Loop loop(*srv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The pairs: connected to a listener of their own, not to the server.
    const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t len = sizeof a;
    if (::bind(other, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(other, 4096) != 0 ||
        ::getsockname(other, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        state.SkipWithError("no listener for the held pairs");
        return;
    }
    std::vector<int> held;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (c < 0 || ::connect(c, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            state.SkipWithError("could not hold the pairs (descriptor limit?)");
            break;
        }
        held.push_back(c);
        held.push_back(::accept4(other, nullptr, nullptr, SOCK_CLOEXEC));
    }
    a.sin_port = htons(srv->listen_addr->port);
    const std::string hello = R"({"type":"Hello","client":"bench","version":1,"role":"editor"})"
                              "\n";
    for (auto _ : state) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd);
            state.SkipWithError("connect failed");
            break;
        }
        (void)!::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        std::string got;
        while (got.find('\n') == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            char b[4096];
            const ssize_t n = ::poll(&p, 1, 10000) == 1 ? ::recv(fd, b, sizeof b, 0) : 0;
            if (n <= 0)
                break;
            got.append(b, static_cast<std::size_t>(n));
        }
        ::close(fd);
        if (got.find(R"("type":"Welcome")") == std::string::npos) {
            state.SkipWithError("no Welcome");
            break;
        }
    }
    for (int fd : held)
        ::close(fd);
    ::close(other);
}
BENCHMARK(BM_ServeHelloWithHeldConnections)->Arg(0)->Arg(9000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resident memory of this process, from /proc.
double rss_mb() {
    long pages = 0, resident = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A client on the server's loopback port whose answers are read and
// dropped by a thread of its own, so that the server never waits for it;
// `fd` is -1 when the connect failed.
struct DrainedClient {
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread drain;

    explicit DrainedClient(std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        drain = std::thread([this] {
            char b[65536];
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) == 1 && ::recv(fd, b, sizeof b, 0) <= 0)
                    break;
            }
        });
    }
    DrainedClient(const DrainedClient &) = delete;
    DrainedClient &operator=(const DrainedClient &) = delete;
    ~DrainedClient() {
        stop = true;
        if (drain.joinable())
            drain.join();
        if (fd >= 0)
            ::close(fd);
    }
};

// A controller sending commands for a locomotive that does not exist as
// fast as the server reads them, for 10 s; each logs two events. The
// resident memory the server gained in that time is "rss_growth_mb".
void BM_ServeCommandFlood(benchmark::State &state) {
    auto srv = start();
    if (!srv || !srv->listen_addr) {
        state.SkipWithError("serve did not start");
        return;
    }
    double growth = 0, sent = 0, logged = 0;
    for (auto _ : state) {
        const std::uint64_t events_before = srv->sim->events().size();
        auto client = std::make_unique<DrainedClient>(srv->listen_addr->port);
        const int fd = client->fd;
        if (fd < 0)
            return state.SkipWithError("connect failed");
        std::string hello = R"({"type":"Hello","client":"flood","version":1,"role":"controller"})"
                            "\n";
        (void)!::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        std::string burst;
        for (int i = 0; i < 1000; ++i)
            burst += R"({"type":"LocoSpeed","address":9999,"percent":10,"forward":true})"
                     "\n";
        {
            Loop loop(*srv);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const double before = rss_mb();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < until) {
                if (::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL) <= 0)
                    break;
                sent += 1000;
            }
            growth = rss_mb() - before;
        }
        client.reset();
        logged = static_cast<double>(srv->sim->events().size() - events_before);
    }
    state.counters["rss_growth_mb"] = growth;
    state.counters["commands_sent"] = sent;
    state.counters["events_logged"] = logged;
}
BENCHMARK(BM_ServeCommandFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A controller's 300 throttles for the demo's locomotive, each with another
// Orvinta id 3 MB long (the reader takes lines up to 4 MiB): what the
// server keeps to give a rebuild of the plan. The resident memory it
// gained ("rss_growth_mb") and what it still held after the controller
// left ("rss_left_mb").
//
// Before, the kept list was bounded in entries only: 1,001 MB after the
// 300 from 25 MB, 995 MB after the controller left (the issue's figures,
// the program). After: bench/NOTES.md.
void BM_ServeLongLocoIds(benchmark::State &state) {
    auto srv = start();
    if (!srv || !srv->listen_addr) {
        state.SkipWithError("serve did not start");
        return;
    }
    double growth = 0, left = 0;
    for (auto _ : state) {
        Loop loop(*srv);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double before = rss_mb();
        {
            DrainedClient client(srv->listen_addr->port);
            const int fd = client.fd;
            if (fd < 0)
                return state.SkipWithError("connect failed");
            std::string line = R"({"type":"Hello","client":"ov","version":1,"role":"controller"})"
                               "\n";
            (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
            std::string id(std::size_t{3} << 20, 'x');
            for (int i = 0; i < 300; ++i) {
                const std::string n = std::to_string(i);
                id.replace(0, n.size(), n);
                line = R"({"type":"LocoSpeed","address":3,"percent":50,"forward":true,"loco":")" + id + "\"}\n";
                for (std::size_t at = 0; at < line.size();) {
                    const ssize_t sent = ::send(fd, line.data() + at, line.size() - at, MSG_NOSIGNAL);
                    if (sent <= 0)
                        break;
                    at += static_cast<std::size_t>(sent);
                }
            }
            // The lines taken in meanwhile: the reader hands each on as it comes.
            line = R"({"type":"Query","what":"placements"})"
                   "\n";
            (void)!::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::seconds(2));
            growth = rss_mb() - before;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
        left = rss_mb() - before;
    }
    state.counters["rss_growth_mb"] = growth;
    state.counters["rss_left_mb"] = left;
}
BENCHMARK(BM_ServeLongLocoIds)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
