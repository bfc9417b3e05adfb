#pragma once
// The editor clients' answers that wait for the checks and the clients'
// simulator of their plan, sent between the frame's long steps as soon as
// both are in, rather than at the end of a frame that draws something else.

#include <condition_variable>
#include <mutex>
#include <thread>

namespace cv::gui {
class App;
}

namespace cv::gui::remote {

// The waiting answers that can go, sent now. When the first waits only for
// the clients to be told of its plan and that plan's simulator is built,
// the clients are told of it here; the frame puts it in place before it
// reads a client's next message (`App::logic`), so a client that asks after
// its answer is answered from the plan with its edit. Nothing while run
// mode's ticks hold the server.
void send_ready_answers(App &ed);

// The render of a frame and its swap take 5-17 ms each on llvmpipe, and
// touch nothing of the answer path (the waiting answers, the checks' and
// the build's hand-over, the server): while they run the frame lends that
// path to a thread of this one's own, which sends the answers that become
// ready meanwhile (`send_ready_answers`), as each check run or build comes
// in, instead of after the swap.
class AnswersWhileRendering {
  public:
    explicit AnswersWhileRendering(App &ed);
    // Only while not lent.
    ~AnswersWhileRendering();
    AnswersWhileRendering(const AnswersWhileRendering &) = delete;
    AnswersWhileRendering &operator=(const AnswersWhileRendering &) = delete;

    // The path lent by the frame's thread, which then leaves it alone
    // until `take_back`; that waits for a send under way.
    void lend();
    void take_back();
    // A check run or a simulator build came in; any thread.
    void poke();

  private:
    void serve();

    App &ed_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool lent_ = false;
    bool sending_ = false;
    // Something came in since the last look: looked at once lent.
    bool poked_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace cv::gui::remote
