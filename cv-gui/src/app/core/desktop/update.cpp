/*
 * Asks an update address for a small JSON manifest on a background thread and offers its version
 * to the GUI when it beats the running one. start() cleans the base address and launches the
 * thread, which goes through run(), fetch() and read_manifest(), then is_newer() and
 * resolve_link(). The result crosses threads through the mutex-guarded notice in Check, which
 * poll() moves into the state on a later frame. Addresses are vetted before the request and links
 * before they are offered. Failures along the way collapse to an empty optional, so callers can't
 * tell them from "nothing newer".
 */
#include "app/core/desktop/update.hpp"

#include <pthread.h>

#include <charconv>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <vector>

#include <curl/curl.h>

#include "cv/base/check.hpp"
#include "cv/base/text.hpp"
#include "cv/json/parse.hpp"

namespace cv::gui::update {

namespace {

// More than any manifest needs; a larger answer is no manifest.
constexpr std::size_t kMaxBody = 64 * 1024;

// Lives on fetch()'s stack and is handed to both curl callbacks as their user pointer. That works
// because curl_easy_perform blocks until the transfer is over.
struct Transfer {
    std::string body;
    const std::atomic<bool> *stop = nullptr;
};

std::size_t take_bytes(char *data, std::size_t size, std::size_t n, void *user) {
    auto *t = static_cast<Transfer *>(user);
    const std::size_t bytes = size * n;
    // Checked before appending, so the body never grows past the limit: exactly 65536 bytes still
    // pass, one more fails. Curl takes a count other than the one it delivered as a write error,
    // which fetch() sees in its return code.
    if (t->body.size() + bytes > kMaxBody)
        return 0; // ends the transfer with an error
    t->body.append(data, bytes);
    return bytes;
}

// Curl calls this repeatedly during the transfer; a non-zero return aborts it. This is how the
// stop flag set in ~Check reaches a request that is still running.
int watch_stop(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto *t = static_cast<const Transfer *>(user);
    return t->stop && t->stop->load() ? 1 : 0;
}

// "scheme://host[:port]" of an absolute http(s) address, lower case; empty
// for anything else, an address with user info included (it can show one
// host and go to another).
std::string origin(std::string_view url) {
    std::string_view scheme;
    for (std::string_view s : {"http://", "https://"})
        if (lower_latin1(url.substr(0, s.size())) == s)
            scheme = s;
    if (scheme.empty())
        return {};
    std::string_view rest = url.substr(scheme.size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.empty() || rest.find('@') != std::string_view::npos)
        return {};
    return std::string(scheme) + lower_latin1(rest);
}

// A scheme reads the same in any case.
bool is_absolute(std::string_view url) {
    return !origin(url).empty() || lower_latin1(url.substr(0, 7)) == "http://" ||
           lower_latin1(url.substr(0, 8)) == "https://";
}

// Whether `address` may be fetched: https anywhere, http only on this
// computer (a test's server, a local mirror).
bool allowed(std::string_view address) {
    const std::string o = origin(address);
    if (o.starts_with("https://"))
        return true;
    if (!o.starts_with("http://"))
        return false;
    std::string_view host = std::string_view(o).substr(7);
    // The bracketed IPv6 form is handled before the cut at ':' below, which would split it inside
    // the brackets. Only a port may follow: "[::1]:8080" passes, "[::1]x" does not.
    if (host.starts_with("[::1]"))
        return host.size() == 5 || host[5] == ':';
    host = host.substr(0, host.find(':'));
    // Compared whole, not as a prefix, so "localhost.example" is refused while "localhost:8000",
    // already cut to "localhost", passes.
    return host == "127.0.0.1" || host == "localhost";
}

std::vector<std::uint64_t> release_numbers(std::string_view release) {
    std::vector<std::uint64_t> out;
    for (;;) {
        const auto dot = release.find('.');
        const std::string_view piece = release.substr(0, dot);
        std::uint64_t n = 0;
        const auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
        // A piece counts only if it is a number to its last character; "3a", an empty piece and
        // one that overflows 64 bits become 0. "1.x.12" gives {1, 0, 12}, and an empty text gives
        // {0}.
        out.push_back(ec == std::errc() && end == piece.data() + piece.size() ? n : 0);
        if (dot == std::string_view::npos)
            break;
        release.remove_prefix(dot + 1);
    }
    return out;
}

// Shared by start() and fetch(), so curl's global set-up runs once whichever of them comes first.
std::once_flag curl_ready;

} // namespace

std::string clean_base(std::string_view base) {
    std::string_view b = trim_ascii(base);
    while (b.ends_with('/'))
        b.remove_suffix(1);
    return std::string(b);
}

std::optional<Manifest> read_manifest(std::string_view body) {
    auto doc = json::parse(body);
    if (!doc.ok() || !doc->is_object())
        return std::nullopt;
    const json::Value *version = doc->find("version");
    if (!version || !version->is_string())
        return std::nullopt;
    // " v0.3.0 " becomes "0.3.0"; a text of nothing but "v" ends up empty and is rejected below.
    std::string_view v = trim_ascii(version->as_string());
    while (v.starts_with('v'))
        v.remove_prefix(1);
    if (v.empty())
        return std::nullopt;
    const json::Value *url = doc->find("url");
    return Manifest{std::string(v), url && url->is_string() ? url->as_string().str() : "./"};
}

std::optional<Manifest> fetch(const std::string &address, std::chrono::milliseconds timeout,
                              const std::atomic<bool> *stop) {
    if (!allowed(address))
        return std::nullopt;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL *c = curl_easy_init();
    if (!c)
        return std::nullopt;
    Transfer t{{}, stop};
    curl_easy_setopt(c, CURLOPT_URL, address.c_str());
    // Keeps libcurl from using signals for its timeouts, which act on the whole process and don't
    // suit a transfer on a secondary thread.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // The service may move its document, but only to another https place.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Corvane/0.2.0");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, take_bytes);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    // Curl calls the progress function only when progress is switched on; with the default setting
    // the stop flag would go unwatched.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, watch_stop);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    // The return code covers time-outs, the size limit and a stop; an HTTP error page still counts
    // as a successful transfer for curl, hence the separate status check.
    if (rc != CURLE_OK || status < 200 || status > 299)
        return std::nullopt;
    return read_manifest(t.body);
}

bool is_newer(std::string_view candidate, std::string_view current) {
    const auto split = [](std::string_view s) {
        // Everything from the first '-' on is only noted as "pre-release" and not compared, so
        // "0.2.0-rc2" is not newer than "0.2.0-rc1".
        const auto dash = s.find('-');
        return std::pair{release_numbers(s.substr(0, dash)), dash != std::string_view::npos};
    };
    auto [a, a_pre] = split(candidate);
    auto [b, b_pre] = split(current);
    const std::size_t n = std::max(a.size(), b.size());
    // Padding with zeros makes "0.3" equal to "0.3.0". Numbers are compared from the left: "0.10"
    // beats "0.9.3" because 10 > 9 decides before the third piece is reached.
    a.resize(n, 0);
    b.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return a[i] > b[i];
    return !a_pre && b_pre;
}

std::string resolve_link(std::string_view url, std::string_view base) {
    const std::string b = clean_base(base);
    if (is_absolute(url)) {
        const std::string o = origin(url);
        if (!o.empty() && o == origin(b))
            return std::string(url);
        return b + "/";
    }
    while (url.starts_with("./"))
        url.remove_prefix(2);
    return b + "/" + std::string(url);
}

std::optional<UpdateOffer> run(const std::string &manifest_address, const std::string &base,
                               std::chrono::milliseconds timeout, const std::atomic<bool> *stop) {
    auto m = fetch(manifest_address, timeout, stop);
    if (!m || !is_newer(m->version, kCurrentVersion))
        return std::nullopt;
    return UpdateOffer{m->version, resolve_link(m->url, base)};
}

// The flag is set before the join so that a running transfer aborts instead of using up its
// timeout. The join must finish before the members go, because the thread writes to them through a
// plain pointer.
Check::~Check() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

std::optional<UpdateOffer> Check::take() {
    std::lock_guard lock(mutex_);
    std::optional<UpdateOffer> n = std::move(notice_);
    // Moving out of an optional leaves it engaged with an emptied value; without the reset a
    // second take() would return a blank offer.
    notice_.reset();
    return n;
}

void start(UpdateState &state, std::string_view base, std::function<void()> wake,
           std::chrono::milliseconds timeout) {
    const std::string b = clean_base(base);
    // The check pointer doubles as the "already started" mark and isn't cleared when the thread
    // ends, so a later call does nothing.
    if (b.empty() || state.check)
        return;
    state.base = b;
    auto check = std::make_shared<Check>();
    // Curl's set-up is not safe to race with other threads; done here.
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    try {
        // The thread gets a plain pointer, not a shared one: if it held the last reference, ~Check
        // would run on the thread itself and try to join it.
        check->thread_ = std::thread([c = check.get(), b, timeout, wake = std::move(wake)] {
            pthread_setname_np(pthread_self(), "cv-update");
            std::optional<UpdateOffer> notice = run(b + "/latest.json", b, timeout, &c->stop_);
            {
                std::lock_guard lock(c->mutex_);
                c->notice_ = std::move(notice);
            }
            // Set after the notice is stored, so whoever sees finished() return true can already
            // take the notice; wake comes last for the same reason.
            c->done_ = true;
            if (wake)
                wake();
        });
    } catch (const std::system_error &) {
        CV_CHECK(false, "failed to spawn thread");
    }
    state.check = std::move(check);
}

void poll(UpdateState &state) {
    // Once an offer is there it is kept and the mutex is no longer touched, so calling this each
    // frame stays cheap.
    if (!state.check || state.available)
        return;
    if (auto n = state.check->take())
        state.available = std::move(n);
}

} // namespace cv::gui::update
