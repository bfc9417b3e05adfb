#pragma once
// The viewers' large answers, made on a thread of their own so that no
// client's query holds the editor's frame: the view document of the whole
// plan ("geometry", from a copy of the clients' simulator in the state it
// was asked of, whole or in parts as `server::GeometryParts` makes it) and
// a kit's 3D model ("model", its file read and put in base64). Each
// answer's line is the one the server would have sent; one geometry line
// serves every client that asks the same of the same simulator state.
//
// One geometry is made at a time, and the asks waiting take turns by
// account (the user's own clients, each other account of this computer,
// each other computer), so that one account's viewers asking again and
// again keep nobody else's waiting for more than one answer; an account
// has at most kMaxWaitingAsks waiting. Once nothing waits, the copy and
// what the answers were made of are let go and the freed memory is given
// back: a club plan's answer took gigabytes, and they stayed.
//
// The copy is made off the frame where it can be: a simulator built on a
// worker comes with an immutable copy of itself as it was put in place
// (`offer`), shared by pointer with every answer of that state. Only a
// state the simulator reached on the frame since (a tick, a client's
// command) is copied on the frame, when it is asked of.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cv/json/value.hpp"
#include "cv/server/geometry_answer.hpp"
#include "cv/server/host.hpp"
#include "cv/server/simulator.hpp"

namespace cv::gui {

class ViewAnswers {
  public:
    // The services outlive the worker; `wake` is called on the worker's
    // thread once an answer is ready, to bring the next frame.
    ViewAnswers(const server::Services &services, std::function<void()> wake);
    // Work waiting is dropped; the answer being made is finished first.
    ~ViewAnswers();
    ViewAnswers(const ViewAnswers &) = delete;
    ViewAnswers &operator=(const ViewAnswers &) = delete;

    // What the geometry of the clients' simulator depends on: which
    // simulator it is, its ticks and events, and the server's plan revision.
    // A line or a copy made for one state answers every later ask of an
    // equal one, so whatever `geometry()` reads that can change is told by
    // one of these: an input added here gets a step of its own in
    // `Remote.GeometryOfASimulatorMadeOffTheFrameComesFromItsCopy`
    // (tests/core/remote_test.cpp), whose answer after each change must be
    // the server's own line.
    //
    // The simulator is told by its address, which is safe because the
    // editor replaces it only in `App::put_sim_in_place`, which first offers
    // none (`offer`): that forgets every line and copy of the simulator
    // going, so one that later gets its address starts without any. Within
    // one simulator equal states give equal geometry because its const path
    // fills in only what it would compute anyway (the ground shared by
    // plan). A cache filled lazily there that answers otherwise until it is
    // filled (a ground still being built) would break that: the line made
    // before would stand for the state after.
    struct SimState {
        const void *sim = nullptr;
        std::uint64_t ticks = 0, events = 0, revision = 0;
        bool operator==(const SimState &) const = default;
    };
    // The answer to `ask` for `client` of `account`: the line of that ask
    // and state when it was made already (a document that came whole), or
    // the one being made or waiting for the same; else it waits its turn.
    // A document is made from the copy waiting (taken a little earlier),
    // or else from the offered copy when it is of that state, or from
    // `copy()` (called only then, on the caller's thread); a page of its
    // parts from the parts the worker keeps, with no copy. An account with
    // kMaxWaitingAsks asks waiting gets an error answer at once.
    void geometry(std::uint64_t client, const std::string &account, const server::GeometryAsk &ask,
                  const SimState &now,
                  const std::function<std::unique_ptr<server::Simulator>()> &copy);
    static constexpr std::size_t kMaxWaitingAsks = 64;
    // `sim`, a copy of the clients' simulator no thread changes, is in
    // state `state`: later asks of that state are answered from it. The
    // copy offered before is let go on the worker's thread. A null `sim`
    // says the clients' simulator goes: the copy is let go, and no line made
    // of it answers a later ask, though the next one may get its address.
    //
    // Why sharing it is safe: the copy is made on the thread that built
    // the simulator, before that thread hands both over (under the job's
    // or the build worker's mutex, so the frame sees them whole); from then
    // on it is only read. Only this worker's thread calls `geometry()` on
    // it, one answer at a time; the members that const calls fill in (the
    // view's lookups, the ground cache shared by plan) guard themselves with
    // their own mutexes. The simulator the frame ticks and commands is a
    // different object, so nothing the frame does touches the copy; the
    // state it was offered with only tells when it stopped being the
    // simulator's state.
    void offer(const SimState &state, std::shared_ptr<const server::Simulator> sim);
    void model(std::uint64_t client, json::Value args);

    struct Answer {
        std::uint64_t client = 0;
        std::shared_ptr<const std::string> line; // a QueryResult's line
    };
    // The answers ready, in the order they were made.
    std::vector<Answer> take();
    // Work waiting or answers not taken.
    bool idle() const;
    // The copies `geometry` made on its caller's thread so far.
    std::uint64_t copies_made() const;
    // The accounts in the order their geometries were made, the last
    // kServedKept; for tests.
    std::vector<std::string> accounts_served() const;
    static constexpr std::size_t kServedKept = 256;

  private:
    // One ask waiting or being made, with the clients that asked it of
    // the state of `sim`.
    struct Geometry {
        server::GeometryAsk ask;
        std::string account;
        SimState state;
        std::shared_ptr<const server::Simulator> sim;
        std::vector<std::uint64_t> clients;
    };
    struct Model {
        std::uint64_t client = 0;
        json::Value args;
    };
    // The waiting geometry to make next: the oldest of the account whose
    // turn lies furthest back (one without a turn first).
    std::size_t next_turn() const;
    void run();

    const server::Services &services_;
    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Geometry> geometries_waiting_; // oldest first
    std::deque<Model> models_waiting_;
    // The geometry being made.
    std::optional<Geometry> making_;
    bool busy_ = false; // the thread makes an answer
    // The turn each account with asks waiting had last.
    std::map<std::string, std::uint64_t> turns_;
    std::uint64_t turn_ = 0;
    std::vector<std::string> served_;
    // The last geometry made, for later asks of the same.
    struct Made {
        server::GeometryAsk ask;
        SimState state;
        std::shared_ptr<const std::string> line;
    };
    std::optional<Made> made_;
    // The parts of the documents answered in parts; the worker's alone.
    server::GeometryParts parts_;
    std::vector<Answer> answers_;
    // The copy offered, for asks of its state.
    std::optional<SimState> offered_state_;
    std::shared_ptr<const server::Simulator> offered_;
    // Copies the frame let go of, freed on the worker's thread.
    std::vector<std::shared_ptr<const server::Simulator>> to_free_;
    std::uint64_t copies_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace cv::gui
