#pragma once
// Run mode's simulated time, ticked on a thread of its own while the window
// renders, swaps and waits: the frame's panels read the simulator, then
// hand it over (`start`), and the next frame takes it back before its poll
// (`finish`), so the simulator is only ever touched by one thread at a
// time and the frame waits at most for the tick under way. The ticks are
// the server's own (`SimServer::run_owed_ticks`): the same ticks in the
// same order give the same trains and events as ticks run in the poll;
// what a frame leaves owed stays in the server's accumulator.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace cv::server {
class SimServer;
}

namespace cv::gui {

class SimSteps {
  public:
    SimSteps();
    // Ticks under way stop after the one they are in.
    ~SimSteps();
    SimSteps(const SimSteps &) = delete;
    SimSteps &operator=(const SimSteps &) = delete;

    // Ticks what `server` owes; the caller touches nothing of the server
    // until `finish`. Only while not `busy`.
    void start(server::SimServer &server);
    // The ticks stopped after the one under way, and the server handed
    // back; at once when none run.
    void finish();
    bool busy() const;

  private:
    void serve();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    server::SimServer *server_ = nullptr; // handed over, until finished
    bool stopping_ = false;
    std::atomic<bool> stop_ticks_{false};
    std::thread thread_;
};

} // namespace cv::gui
