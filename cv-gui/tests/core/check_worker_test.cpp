// The check worker's runs: a plan read off the frame is checked behind the
// window's thread on two threads, and that run gives way as soon as someone
// waits (a newer plan, or its own findings wanted); an edit's run keeps the
// window's level.

#include "app/core/check_worker.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "cv/edit/session.hpp"
#include "cv/testing/parts.hpp"

namespace cv::gui::test {
namespace {

int nice_of_this_thread() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// What the checks saw: the nice level of each thread that ran one, the
// threads and how many checks ran behind; and a gate that holds the checks
// run behind the test's level while closed.
struct Seen {
    std::mutex mutex;
    std::condition_variable changed;
    int window = nice_of_this_thread();
    std::set<int> levels;
    std::set<pid_t> threads;
    int behind = 0;
    bool gate_closed = false;
    int held = 0; // checks waiting at the gate
};

class SeeingCheck : public edit::Check {
  public:
    SeeingCheck(std::shared_ptr<Seen> seen, std::string id) : seen_(std::move(seen)), id_(std::move(id)) {}
    std::string_view id() const override { return id_; }
    std::string_view title() const override { return id_; }
    std::vector<Issue> run(const Layout &l, const tracklib::Library &) const override {
        const int level = nice_of_this_thread();
        std::unique_lock lock(seen_->mutex);
        seen_->levels.insert(level);
        seen_->threads.insert(gettid());
        if (level != seen_->window)
            ++seen_->behind;
        if (level != seen_->window && seen_->gate_closed) {
            ++seen_->held;
            seen_->changed.notify_all();
            seen_->changed.wait(lock, [&] { return !seen_->gate_closed; });
            --seen_->held;
        }
        return {Issue::make(Severity::hint, id_, l.name)};
    }

  private:
    std::shared_ptr<Seen> seen_;
    std::string id_;
};

// Three checks, so that a run starts helper threads beside its own.
edit::Extensions seeing_checks(const std::shared_ptr<Seen> &seen) {
    edit::Extensions x;
    for (const char *id : {"one", "two", "three"})
        x.checks.push_back(std::make_unique<SeeingCheck>(seen, id));
    return x;
}

edit::SharedLayout plan_named(const std::string &name) {
    Layout l;
    l.name = name;
    const edit::EditSession session(cv::test::library(), std::move(l));
    return edit::shared_layout(session);
}

// The object and the plan's name of each finding.
std::set<std::string> found_in(const std::vector<Issue> &issues) {
    std::set<std::string> out;
    for (const Issue &i : issues)
        out.insert(i.object + " " + i.message);
    return out;
}

TEST(CheckWorker, ARunBehindTheWindowRunsAtAJobsLevelOnTwoThreadsAndAnEditsRunBesideIt) {
    auto seen = std::make_shared<Seen>();
    CheckWorker worker(cv::test::library(), nullptr, seeing_checks(seen));
    const int behind = std::min(seen->window + 10, 19);
    ASSERT_NE(behind, seen->window);

    worker.start(1, plan_named("opened"), CheckPace::Behind);
    worker.wait();
    std::optional<CheckWorker::Findings> f = worker.take();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->revision, 1u);
    EXPECT_EQ(found_in(f->issues), (std::set<std::string>{"one opened", "three opened", "two opened"}));
    EXPECT_EQ(seen->levels, std::set<int>{behind});
    EXPECT_LE(seen->threads.size(), 2u);

    // The worker's own thread keeps the window's level for the runs after.
    for (std::uint64_t revision : {2, 3}) {
        seen->levels.clear();
        worker.start(revision, plan_named("edited"), CheckPace::Beside);
        worker.wait();
        f = worker.take();
        ASSERT_TRUE(f);
        EXPECT_EQ(f->revision, revision);
        EXPECT_EQ(found_in(f->issues), (std::set<std::string>{"one edited", "three edited", "two edited"}));
        EXPECT_EQ(seen->levels, std::set<int>{seen->window});
    }
}

// A run behind whose checks cannot get a core (both its threads held at the
// gate) gives way: to a newer plan's run, whose findings come while it is
// held; and to its own findings wanted, which come from a run beside. Let
// go, it starts no further check.
TEST(CheckWorker, ARunBehindGivesWayToANewerPlanAndToItsFindingsWanted) {
    for (const bool newer : {true, false}) {
        SCOPED_TRACE(newer ? "a newer plan" : "its findings wanted");
        auto seen = std::make_shared<Seen>();
        seen->gate_closed = true;
        {
            CheckWorker worker(cv::test::library(), nullptr, seeing_checks(seen));
            // The gate opens before the worker's end, which waits for the
            // run held at it, whatever the test found.
            const auto open_gate = [&] {
                {
                    const std::lock_guard lock(seen->mutex);
                    seen->gate_closed = false;
                }
                seen->changed.notify_all();
            };
            const std::unique_ptr<void, std::function<void(void *)>> gate(seen.get(), [&](void *) { open_gate(); });
            worker.start(1, plan_named("opened"), CheckPace::Behind);
            {
                std::unique_lock lock(seen->mutex);
                ASSERT_TRUE(seen->changed.wait_for(lock, std::chrono::seconds(60), [&] { return seen->held == 2; }));
            }
            std::vector<Issue> found;
            if (newer) {
                worker.start(2, plan_named("edited"), CheckPace::Beside);
                ASSERT_TRUE(worker.wait_for(std::chrono::seconds(60)));
                std::optional<CheckWorker::Findings> f = worker.take();
                ASSERT_TRUE(f);
                EXPECT_EQ(f->revision, 2u);
                found = f->issues;
            } else {
                worker.want(1);
                for (int tries = 0; tries < 6000 && !worker.wanted_in(1); ++tries)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::optional<std::vector<Issue>> f = worker.wanted(1);
                ASSERT_TRUE(f);
                found = *f;
            }
            const std::string plan = newer ? "edited" : "opened";
            EXPECT_EQ(found_in(found), (std::set<std::string>{"one " + plan, "three " + plan, "two " + plan}));
            {
                const std::lock_guard lock(seen->mutex);
                EXPECT_EQ(seen->held, 2); // the run behind still waits
            }
            // The run that gave way ends by itself; the worker's end waits for it.
        }
        EXPECT_EQ(seen->held, 0);
        EXPECT_EQ(seen->behind, 2);
    }
}

} // namespace
} // namespace cv::gui::test
