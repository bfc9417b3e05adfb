// The update check: versions compared, links resolved, and manifests
// fetched by libcurl from a loopback HTTP server the test runs, up to the
// notice in the editor's status bar.

#include "app/core/desktop/update.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "harness/driver.hpp"

namespace cv::gui::test {
namespace {

using Bodies = std::map<std::string, std::string>;

// Serves fixed answers by path on 127.0.0.1; a path it does not know is
// 404, and "/silent/latest.json" is read but never answered.
class HttpServer {
  public:
    // Opens the listener on a free port and starts the serving thread. The thread comes last,
    // because it uses the bodies and the socket as soon as it runs.
    explicit HttpServer(Bodies bodies) : bodies_(std::move(bodies)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and the system picks a free one; tests running side by side
        // then do not compete for a number.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The order matters: only after bind has chosen the port can getsockname read it back into
        // the same structure.
        if (::bind(fd_, reinterpret_cast<sockaddr *>(&a), len) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            ADD_FAILURE() << "no loopback listener";
        // The port arrives in network byte order and is turned round before it goes into an
        // address.
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~HttpServer() {
        // The flag is set before shutdown wakes the blocked accept, so the loop and the silent
        // connections both find it. The socket is closed only after the join; closed earlier, its
        // number could be reused while serve still calls accept on it.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    // The folder has to bring its leading slash: "/good" gives the address, the port and then
    // /good.
    std::string base(std::string_view folder) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(folder);
    }

  private:
    // Answers one connection at a time on the server's own thread, one request each. Only the
    // silent path is handed on, as waiting here would hold up the requests after it.
    void serve() {
        std::vector<std::thread> silent;
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                break;
            std::string req;
            char buf[1024];
            // A request may arrive in pieces, so reading goes on to the blank line that ends its
            // headers, or until the client closes.
            while (req.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                req.append(buf, static_cast<std::size_t>(n));
            }
            // In "GET /good/latest.json HTTP/1.1" the first blank is at 3, so the path starts at 4
            // and runs to the next blank.
            const std::size_t from = req.find(' ') + 1;
            const std::string path = req.substr(from, req.find(' ', from) - from);
            if (path == "/silent/latest.json") {
                // Keeps the connection open without a word until the server stops, so the client
                // has to end the wait by its own time limit. The descriptor is captured by value,
                // since the loop goes on to other connections.
                silent.emplace_back([this, c] {
                    while (!stop_)
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    ::close(c);
                });
                // The descriptor now belongs to that thread, which closes it; closing it here as
                // well would cut the silence short.
                continue;
            }
            const auto it = bodies_.find(path);
            const std::string body = it == bodies_.end() ? "not here" : it->second;
            const std::string head = it == bodies_.end() ? "404 Not Found" : "200 OK";
            // The length tells the client where the body ends, and the connection is closed after
            // this single answer.
            const std::string answer = "HTTP/1.1 " + head + "\r\nContent-Type: application/json\r\n" +
                                       "Content-Length: " + std::to_string(body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body;
            [[maybe_unused]] auto w = ::write(c, answer.data(), answer.size());
            ::close(c);
        }
        // Destroying a thread that is still joinable ends the program, so these are waited for.
        // They finish within about 20 ms of the stop flag.
        for (std::thread &t : silent)
            t.join();
    }

    Bodies bodies_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    // Written by the destructor's thread and read by the serving and silent threads, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(Update, Versions) {
    struct Case {
        const char *candidate, *current;
        bool newer;
    };
    // Parts compare as numbers, so 0.10.0 is above 0.9.0, and a missing part counts as 0, so 0.2
    // equals 0.2.0. A pre-release is below its release, but two pre-releases of one version are
    // not ranked. Text that is no version, or a part too large for 64 bits, is never newer.
    const Case cases[] = {
        {"0.3.0", "0.2.0", true},      {"0.2", "0.2.0", false},
        {"0.2.0-rc1", "0.2.0", false}, {"0.2.0", "0.2.0-rc1", true},
        {"0.10.0", "0.9.0", true},     {"0.9.0", "0.10.0", false},
        {"1", "0.99.99", true},        {"0.2.x", "0.2.0", false},
        {"0.2.0.1", "0.2.0", true},    {"0.2.0-rc2", "0.2.0-rc1", false},
        {"", "0.2.0", false},          {"18446744073709551616", "0.2.0", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(update::is_newer(c.candidate, c.current), c.newer)
            << c.candidate << " against " << c.current;
}

TEST(Update, Links) {
    struct Case {
        const char *url, *base, *want;
    };
    // A relative link loses its leading "./", however often repeated, and joins the base with a
    // single slash: "././x.zip" on "dl//" gives "dl/x.zip". An absolute link is kept only with
    // https and the base's own host, upper or lower case alike. What stands before an @ is not the
    // host, so the last link counts as elsewhere.
    const Case cases[] = {
        {"https://get.example.org/c-0.3.zip", "https://get.example.org/dl",
         "https://get.example.org/c-0.3.zip"},
        {"HTTPS://Get.Example.org/x", "https://get.example.org/dl", "HTTPS://Get.Example.org/x"},
        {"./files/x.zip", "https://get.example.org/dl/", "https://get.example.org/dl/files/x.zip"},
        {"././x.zip", "https://get.example.org/dl//", "https://get.example.org/dl/x.zip"},
        {"./", "https://get.example.org/dl", "https://get.example.org/dl/"},
        {"", "https://get.example.org/dl", "https://get.example.org/dl/"},
        // Absolute links elsewhere lead to the download page instead.
        {"https://evil.example.com/x", "https://get.example.org/dl",
         "https://get.example.org/dl/"},
        {"http://get.example.org/x", "https://get.example.org/dl", "https://get.example.org/dl/"},
        {"https://get.example.org@evil.example.com/x", "https://get.example.org/dl",
         "https://get.example.org/dl/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(update::resolve_link(c.url, c.base), c.want) << c.url;
}

TEST(Update, Manifests) {
    struct Case {
        const char *body;
        std::optional<update::Manifest> want;
    };
    // Blanks around the version and any leading v are dropped, and a version with nothing left
    // gives no manifest. The url is optional: missing or not a string, it becomes "./", while an
    // empty string is kept.
    const Case cases[] = {
        {R"({"version": " v0.3.0 ", "url": "./x.zip"})", update::Manifest{"0.3.0", "./x.zip"}},
        {R"({"version": "vv1.0.0-beta"})", update::Manifest{"1.0.0-beta", "./"}},
        {R"({"version": "0.3.0", "url": 5})", update::Manifest{"0.3.0", "./"}},
        {R"({"version": "0.3.0", "url": ""})", update::Manifest{"0.3.0", ""}},
        {R"({"version": 0.3})", std::nullopt},
        {R"({"version": "v"})", std::nullopt},
        {R"({"url": "x"})", std::nullopt},
        {R"(["0.3.0"])", std::nullopt},
        {"<html>", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(update::read_manifest(c.body), c.want) << c.body;
}

TEST(Update, FetchedFromTheService) {
    HttpServer http(Bodies{{"/good/latest.json", R"({"version": "v0.3.0", "url": "./get/c.zip"})"},
                     {"/old/latest.json", R"({"version": "0.2.0-rc1"})"},
                     {"/numeric/latest.json", R"({"version": 3})"}});
    // Bounds the wait for /silent, which would otherwise never end.
    const auto quick = std::chrono::milliseconds(500);
    const std::string good = http.base("/good");
    // The first address is where the manifest is read, the second what its relative link is joined
    // to.
    EXPECT_EQ(update::run(good + "/latest.json", good + "/", quick),
              (UpdateOffer{"0.3.0", good + "/get/c.zip"}));
    // Four ways to no offer: a version that is not newer, one that is not a string, a 404 and a
    // server that never answers.
    for (const char *folder : {"/old", "/numeric", "/missing", "/silent"})
        EXPECT_EQ(update::run(http.base(folder) + "/latest.json", http.base(folder), quick),
                  std::nullopt)
            << folder;
    // Plain http elsewhere than this computer is never asked.
    EXPECT_EQ(update::fetch("http://example.org/latest.json", quick), std::nullopt);
}

using UpdateNotice = AppTest;

TEST_F(UpdateNotice, ShownOnceTheCheckAnswers) {
    HttpServer http(Bodies{{"/dl/latest.json", R"({"version": "v0.3.0"})"}});
    Args args = args_of({"--no-start"});
    // The blanks and the final slash have to go, as the base is checked below without them.
    args.update_address = " " + http.base("/dl") + "/ ";
    app = std::make_unique<App>(platform, args, nullptr);
    EXPECT_EQ(app->update.base, http.base("/dl"));
    Driver d(*app);
    // The check runs on a thread of its own, so frames are drawn until its answer reaches the
    // status bar.
    ASSERT_TRUE(wait_until([&] {
        d.frames(1);
        return d.shown("status-update");
    }));
    EXPECT_EQ(d.widget("status-update").value, "Version 0.3.0 is available: download");
    // The check's thread woke the window when it was done.
    EXPECT_TRUE(wait_until([&] { return platform.wakes.load() == 1; }));
    // The link is on the service's host but not https: never opened.
    d.click("status-update");
    EXPECT_TRUE(platform.urls.empty());
    d.click("status-update-dismiss");
    d.frames(1);
    EXPECT_FALSE(d.shown("status-update"));

    // Switched off, or without an address: no check at all; the settings
    // offer the switch only where there is an address.
    Storage off;
    // The switch stops the check but leaves the base in place, so the settings can still offer to
    // turn it on.
    off.set("check_updates", false);
    Args same = args_of({"--no-start"});
    same.update_address = http.base("/dl");
    App switched_off(platform, same, &off);
    EXPECT_EQ(switched_off.update.check, nullptr);
    EXPECT_EQ(switched_off.update.base, http.base("/dl"));
    // An address of blanks counts as none, so no check starts even though nothing switched it off.
    same.update_address = " ";
    App none(platform, same, nullptr);
    EXPECT_EQ(none.update.check, nullptr);
    EXPECT_EQ(none.update.base, "");
}

} // namespace
} // namespace cv::gui::test
