#pragma once
// Plan queries that outlast a frame (the picture of the plan, the
// substructure, the checks and the grade runs) answered on threads of their
// own, so that the editor's frame never waits for them. Each works on a
// copy of the plan taken when its request came: its answer is that copy's,
// whatever the plan became meanwhile. A client has at most one such query
// at a time; another of its asks is refused with a "busy: ..." text until
// the answer of the first was taken.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cv/edit/extensions.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/trains.hpp"
#include "cv/server/host.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

// What a plan query reads of the open plan. `folder` is the layout file's
// folder, where reports are written; none before the plan was saved.
struct QueryPlan {
    const Layout &layout;
    const TrainsFile &trains;
    const std::optional<std::filesystem::path> &folder;
};

// The answer's `data` of the plan query `what` ("longest_train" or one of
// the edit library's queries).
json::Value answer_plan_query(const tracklib::Library &lib, const edit::Extensions &ext,
                              const server::Services &services, std::string_view what,
                              const json::Value &args, const QueryPlan &plan);

// Whether the query goes to the worker.
bool is_long_query(std::string_view what);
// The refusal of a client's ask while its `running` query is not answered
// yet: "busy: a render is already running".
std::string busy_text(std::string_view running);

class QueryWorker {
  public:
    // Starts `threads` threads (at least one). The library and the services
    // outlive the worker; `wake` is called on a worker thread once an
    // answer is ready, to bring the next frame.
    QueryWorker(const tracklib::Library &lib, const server::Services &services, unsigned threads,
                std::function<void()> wake);
    // Queries still waiting are dropped; those running are finished first.
    ~QueryWorker();
    QueryWorker(const QueryWorker &) = delete;
    QueryWorker &operator=(const QueryWorker &) = delete;

    struct Answer {
        std::uint64_t client = 0;
        std::string what;
        json::Value data;
    };

    // The `what` of the client's query that waits, runs or whose answer
    // was not taken yet; none when it has none.
    std::optional<std::string> busy_with(std::uint64_t client) const;
    // Queues the query over the copy. False, and nothing queued, when the
    // client is busy already.
    bool start(std::uint64_t client, std::string what, json::Value args, Layout layout,
               TrainsFile trains, std::optional<std::filesystem::path> folder);
    // The answers ready, in the order they were finished; their clients are
    // free to ask again.
    std::vector<Answer> take_answers();
    // Drops the waiting queries of clients for which `gone` holds (a
    // running one still ends; its answer reaches nobody).
    void drop_waiting(const std::function<bool(std::uint64_t)> &gone);
    // Queries waiting, running or not taken yet.
    std::size_t unanswered() const;

  private:
    struct Job {
        std::uint64_t client = 0;
        std::string what;
        json::Value args;
        Layout layout;
        TrainsFile trains;
        std::optional<std::filesystem::path> folder;
    };
    void run();

    const tracklib::Library &lib_;
    const server::Services &services_;
    // The worker's own: a check may keep what it worked out between runs.
    edit::Extensions extensions_;
    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> waiting_;
    std::vector<Answer> answers_;
    std::map<std::uint64_t, std::string> busy_; // client -> what
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The worker's threads: half the processors, one to four, so that the
// frame keeps processors of its own.
unsigned query_worker_threads();

} // namespace cv::gui
