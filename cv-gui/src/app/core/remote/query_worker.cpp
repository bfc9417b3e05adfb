/*
 * Runs plan queries on a small pool of threads that share one queue under one mutex. A query moves
 * from the waiting queue to the thread that takes it, and its result then joins the finished
 * answers until the owner collects them. The client's busy entry spans that whole path: it is made
 * when the query is queued and goes when its answer is taken or its waiting job is dropped.
 * Queries that are not long can call the same answering function directly, without the pool.
 */
#include "app/core/remote/query_worker.hpp"

#include <pthread.h>

#include <algorithm>
#include <array>
#include <utility>

#include "cv/edit/queries.hpp"
#include "cv/protocol/answers.hpp"
#include "cv/sim/grade_check.hpp"

namespace cv::gui {

namespace {

// The long queries and how a refusal names them.
struct LongQuery {
    std::string_view what, noun;
};
constexpr std::array<LongQuery, 6> kLongQueries{{
    {"render", "render"},
    {"substructure", "substructure plan"},
    {"problems", "check of the plan"},
    {"rules", "rules check"},
    {"plan", "plan summary"}, // it runs every check for its problem count
    {"longest_train", "grade check"},
}};

const LongQuery *long_query(std::string_view what) {
    auto it = std::find_if(kLongQueries.begin(), kLongQueries.end(),
                           [&](const LongQuery &q) { return q.what == what; });
    return it == kLongQueries.end() ? nullptr : &*it;
}

json::Value error_data(std::string text) {
    return json::Value(json::make_object({{"error", json::Value(std::move(text))}}));
}

} // namespace

json::Value answer_plan_query(const tracklib::Library &lib, const edit::Extensions &ext,
                              const server::Services &services, std::string_view what,
                              const json::Value &args, const QueryPlan &plan) {
    if (what != "longest_train")
        return edit::query(plan.layout, plan.trains, lib, ext, what, args, plan.folder);
    const json::Value *min = args.is_object() ? args.find("min_grade_pct") : nullptr;
    // A missing or non-number threshold counts as 0.5; a given 0 or negative number is passed on
    // as it stands.
    const double least = min && min->is_number() ? min->to_double() : 0.5;
    auto runs = services.longest_train(plan.layout, plan.trains, least);
    if (!runs)
        return error_data(runs.error());
    json::Array list;
    for (const sim::GradeRun &r : *runs)
        list.push_back(protocol::to_value(r));
    return json::Value(json::make_object({{"runs", json::Value(std::move(list))}}));
}

bool is_long_query(std::string_view what) { return long_query(what) != nullptr; }

std::string busy_text(std::string_view running) {
    const LongQuery *q = long_query(running);
    // A name outside the table is shown as it is; "problems" gives "busy: a check of the plan is
    // already running".
    return "busy: a " + std::string(q ? q->noun : running) + " is already running";
}

// The processor count may be reported as 0 when unknown, which the lower bound turns into one
// thread; 6 processors give 3, and 16 give 4 rather than 8.
unsigned query_worker_threads() { return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u); }

QueryWorker::QueryWorker(const tracklib::Library &lib, const server::Services &services,
                         unsigned threads, std::function<void()> wake)
    : lib_(lib), services_(services), extensions_(edit::Extensions::make()), wake_(std::move(wake)) {
    // The thread list is the last member declared, so the mutex, queue and stop flag exist before
    // the first thread uses them.
    for (unsigned i = 0; i < std::max(threads, 1u); ++i)
        threads_.emplace_back([this] {
            pthread_setname_np(pthread_self(), "cv-query");
            run();
        });
}

QueryWorker::~QueryWorker() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex: otherwise a thread that had just found nothing to do could miss the
        // wake-up and the join would never end.
        stop_ = true;
        waiting_.clear();
    }
    ready_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

std::optional<std::string> QueryWorker::busy_with(std::uint64_t client) const {
    std::lock_guard lock(mutex_);
    auto it = busy_.find(client);
    if (it == busy_.end())
        return std::nullopt;
    return it->second;
}

bool QueryWorker::start(std::uint64_t client, std::string what, json::Value args, Layout layout,
                        TrainsFile trains, std::optional<std::filesystem::path> folder) {
    {
        std::lock_guard lock(mutex_);
        // Tests and marks the client in one step; `what` is copied here because the job takes the
        // original below.
        if (!busy_.emplace(client, what).second)
            return false;
        waiting_.push_back(Job{client, std::move(what), std::move(args), std::move(layout),
                               std::move(trains), std::move(folder)});
    }
    ready_.notify_one();
    return true;
}

std::vector<QueryWorker::Answer> QueryWorker::take_answers() {
    std::lock_guard lock(mutex_);
    std::vector<Answer> out = std::move(answers_);
    // A moved-from vector has no promised content, so it is emptied explicitly.
    answers_.clear();
    for (const Answer &a : out)
        busy_.erase(a.client);
    return out;
}

void QueryWorker::drop_waiting(const std::function<bool(std::uint64_t)> &gone) {
    std::lock_guard lock(mutex_);
    std::erase_if(waiting_, [&](const Job &j) {
        if (!gone(j.client))
            return false;
        // Without this the client would stay busy for good, as no answer would come to free it.
        busy_.erase(j.client);
        return true;
    });
}

std::size_t QueryWorker::unanswered() const {
    std::lock_guard lock(mutex_);
    return busy_.size();
}

void QueryWorker::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stop_ || !waiting_.empty(); });
            if (stop_)
                return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // Runs without the mutex, so other calls need not wait for the query. The plan passed is
        // only references into `job`, which must outlive the call.
        json::Value data = answer_plan_query(lib_, extensions_, services_, job.what, job.args,
                                             QueryPlan{job.layout, job.trains, job.folder});
        {
            std::lock_guard lock(mutex_);
            answers_.push_back(Answer{job.client, std::move(job.what), std::move(data)});
        }
        // Called after the mutex is released, so the callback may call back into the worker.
        if (wake_)
            wake_();
    }
}

} // namespace cv::gui
