#pragma once
// The update check: once per start, a thread of its own ("cv-update") asks
// the update service for "<base>/latest.json", {"version": "0.3.0", "url":
// "..."}, and leaves at most one notice for the GUI thread to take. Every
// failure is silent: no notice.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace cv::gui {

// The update check's outcome: the newer version found and its link, the
// address the check asked (whose host a link must be on), and whether
// the user dismissed the notice.
struct UpdateOffer {
    std::string version, url;
    bool operator==(const UpdateOffer &) const = default;
};
namespace update {
class Check;
}
struct UpdateState {
    std::string base;
    std::optional<UpdateOffer> available;
    bool dismissed = false;
    // The check once started (it runs once per start); ended with the state.
    std::shared_ptr<update::Check> check;
};

namespace update {

inline constexpr std::string_view kCurrentVersion = "0.2.0";
inline constexpr auto kTimeout = std::chrono::seconds(8);

// The manifest's version (trimmed, leading "v"s removed) and its `url`
// ("./" when missing or not a string).
struct Manifest {
    std::string version, url;
    bool operator==(const Manifest &) const = default;
};

// The manifest in a document's text; none unless it is an object whose
// `version` is a string with something left after cleaning.
std::optional<Manifest> read_manifest(std::string_view body);
// The manifest at an address: an HTTP GET by libcurl that gives up after
// `timeout`; only a 2xx answer is read. The address must be https, or http
// on this computer (127.0.0.1, ::1, localhost). `stop` (when given) is
// watched during the transfer and ends it early.
std::optional<Manifest> fetch(const std::string &address,
                              std::chrono::milliseconds timeout = kTimeout,
                              const std::atomic<bool> *stop = nullptr);
// Whether `candidate` is newer than `current`: dot-separated numbers
// (missing and unreadable pieces count as 0), then a release beats its own
// pre-release ("0.2.0" > "0.2.0-rc1").
bool is_newer(std::string_view candidate, std::string_view current);
// The download link: an absolute `url` on the base address's own scheme
// and host as it is, another one's the base's page; a relative `url`
// (leading "./" removed) below the base.
std::string resolve_link(std::string_view url, std::string_view base);
// The base address as used: white space around it and trailing "/" removed.
std::string clean_base(std::string_view base);

// One check under way: its thread, the notice it leaves (the channel
// holds one) and a stop that ends its transfer when the editor closes.
class Check {
  public:
    ~Check();
    // The notice once the thread has left one; taken once.
    std::optional<UpdateOffer> take();
    bool finished() const { return done_.load(); }

  private:
    friend void start(UpdateState &, std::string_view, std::function<void()>,
                      std::chrono::milliseconds);
    std::mutex mutex_;
    std::optional<UpdateOffer> notice_;
    std::atomic<bool> done_{false}, stop_{false};
    std::thread thread_;
};

// The thread's body: fetch, compare with the running version, leave the
// notice when newer.
std::optional<UpdateOffer> run(const std::string &manifest_address, const std::string &base,
                               std::chrono::milliseconds timeout,
                               const std::atomic<bool> *stop = nullptr);

// Starts the check once: nothing for an empty base address or when one
// was started already. `state.base` keeps the cleaned base. `wake` is
// called on the check's thread once it is done, for the next frame to
// take the notice at once; it must outlive the state.
void start(UpdateState &state, std::string_view base, std::function<void()> wake = {},
           std::chrono::milliseconds timeout = kTimeout);
// Takes the thread's notice into `state.available` when it has come.
void poll(UpdateState &state);

} // namespace update

} // namespace cv::gui
