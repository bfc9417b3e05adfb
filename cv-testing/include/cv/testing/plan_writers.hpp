#pragma once
// Several programs writing one plan file at random moments, under load,
// as their users run them: each writer moves the plan's first piece along
// an axis of its own by 1 mm at a time and opens the file again when told
// that it changed. At the end every move its program answered as saved is
// in the file, or its writer was told that it is not (`PlanWriter::told`:
// the user of a program that wrote its own version over it chose so at
// that program's question, or the question set it aside), and the file
// holds no move that was not. A writer is a program behind `PlanWriter`
// (cv-mcp --layout, cv-sim serve --edit through cv-mcp, another program's
// rewrites; the editor's tests add the editor).
//
// The environment variable CV_SOAK=<factor> multiplies the moves and the
// load for a long run; CV_SOAK_SEED=<n> replays a schedule.
//
// A test using it links cv-layout and cv-json, and defines CV_MCP_EXE and
// CV_SIM_EXE for the writers that run those programs.

#include <sys/vfs.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "cv/json/parse.hpp"
#include "cv/json/value.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/layout.hpp"
#include "cv/testing/mcp_process.hpp"

namespace cv::test {

// The factor of a long run (CV_SOAK), 1 otherwise.
inline int soak_factor() {
    const char *v = std::getenv("CV_SOAK");
    const int f = v ? std::atoi(v) : 1;
    return f > 1 ? f : 1;
}

// The seed of the schedule: CV_SOAK_SEED when given, else a fresh one
// (the test names it in its failures, for CV_SOAK_SEED).
inline unsigned schedule_seed() {
    if (const char *v = std::getenv("CV_SOAK_SEED"))
        return static_cast<unsigned>(std::strtoul(v, nullptr, 10));
    return std::random_device{}();
}

// A thread per `count` that keeps a processor busy until the loops go,
// so that writers are taken off their processor at any instruction.
class BusyLoops {
  public:
    explicit BusyLoops(unsigned count) {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~BusyLoops() {
        stop_ = true;
        for (auto &t : threads_)
            t.join();
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// Where a run's plans lie: the writers' lock and renames behave apart on
// a tmpfs (no flush, times of ns) and on a disk's filesystem.
enum class Medium { disk, tmpfs };

inline const char *medium_name(Medium m) { return m == Medium::disk ? "disk" : "tmpfs"; }

// A folder on `medium` for a run's plans; none when this computer has
// none. The tmpfs is /dev/shm; the disk is the temporary folder, or the
// working folder (the build's) where the temporary folder is a tmpfs too.
inline std::optional<std::filesystem::path> folder_on(Medium medium) {
    constexpr long kTmpfsMagic = 0x01021994; // linux/magic.h
    auto is_tmpfs = [](const std::filesystem::path &p) {
        struct statfs fs {};
        return ::statfs(p.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kTmpfsMagic;
    };
    if (medium == Medium::tmpfs) {
        const std::filesystem::path shm = "/dev/shm";
        if (is_tmpfs(shm) && ::access(shm.c_str(), W_OK) == 0)
            return shm;
        return std::nullopt;
    }
    std::error_code ec;
    for (const std::filesystem::path &p :
         {std::filesystem::temp_directory_path(ec), std::filesystem::current_path(ec)})
        if (!p.empty() && !is_tmpfs(p) && ::access(p.c_str(), W_OK) == 0)
            return p;
    return std::nullopt;
}

enum class Axis { x, y, z };

inline const char *axis_name(Axis a) { return a == Axis::x ? "x" : a == Axis::y ? "y" : "z"; }

// Where the plan's first edge starts along `axis` (mm): the demo's track
// is one piece, so every writer's move carries it, each along its own axis.
inline double position_of(const Layout &plan, Axis axis) {
    if (plan.edges.empty())
        return 0;
    const Edge &e = plan.edges.front();
    if (axis == Axis::z)
        return e.height_a;
    const Pose p = e.pose_at(0);
    return axis == Axis::x ? p.pos.x : p.pos.y;
}

// One program writing the plan file.
class PlanWriter {
  public:
    virtual ~PlanWriter() = default;
    virtual std::string name() const = 0;
    // One move of 1 mm along the writer's axis, and its save. An answer
    // that the file changed makes the writer open it again; any other
    // failure is put in `problem`, which ends the run.
    virtual void move(std::string &problem) = 0;
    // What the writer's user does once every writer's moves are done (the
    // editor's user saves once more after another program's rewrites).
    virtual void finish(std::string & /*problem*/) {}
    // The moves answered as saved so far.
    virtual int acknowledged() const = 0;
    virtual Axis axis() const = 0;
    // Whether its program answers each save and takes the writers' lock.
    // Another program's rewrites do neither: their moves are counted, but
    // one that lands between a writer's compare and its rename is lost
    // without anybody's being told, which no writer can prevent.
    virtual bool answers() const { return true; }
    // Moves refused because the file had changed (the writer then opened
    // it again), for the test's log.
    int refusals = 0;
    // Of its acknowledged moves, those that are not in the file and that
    // a program said so of: the editor's user kept the editor's version
    // over them at its question, or the editor set them aside with its
    // version at Reload theirs. Counted by the writer that told, from
    // another thread.
    std::atomic<int> told{0};
};

// The tally of one writer against the file.
struct WriterTally {
    std::string name;
    int acknowledged = 0;
    double in_file = 0; // moves (mm) the file holds along the writer's axis
    int refusals = 0;
    int told = 0;
    bool answers = true;
};

// What is wrong with a tally: acknowledged moves neither in the file nor
// told of, or moves in the file that were never acknowledged; "" when
// nothing is.
inline std::string tally_problem(const WriterTally &t, unsigned seed) {
    const double kept = t.acknowledged - t.told;
    // A program that rewrites without the lock may have read the file
    // before an editor's Keep mine wrote over its moves and written after
    // it, putting back moves the editor told of: for it, only moves never
    // made are a fault.
    if (t.answers ? t.in_file == kept : t.in_file <= t.acknowledged && t.in_file >= 0)
        return {};
    return fmt::format("{}: {} moves answered as saved, {} of them told as not kept, the file holds {} mm "
                       "({} refused as changed; seed {})",
                       t.name, t.acknowledged, t.told, t.in_file, t.refusals, seed);
}

// Runs the writers at once, each on its own thread with pauses of up to
// `max_pause` drawn from `seed` between its moves, until each has made
// `moves`: one done first goes on (up to a hundred times as many) while
// another still moves, so that a slow writer (the editor, a server started again)
// meets the others to its last move. Then each one's `finish`; their
// tallies, which `count_in_file` compares with the file. `problem`
// receives the first failure that was not a refusal.
inline std::vector<WriterTally> run_writers(std::vector<std::unique_ptr<PlanWriter>> &writers, int moves,
                                            unsigned seed, std::chrono::microseconds max_pause,
                                            std::string &problem) {
    std::vector<std::thread> threads;
    std::vector<std::string> problems(writers.size());
    std::atomic<int> moving{static_cast<int>(writers.size())}; // writers short of `moves`
    for (std::size_t i = 0; i < writers.size(); ++i)
        threads.emplace_back([&, i] {
            std::mt19937 random(seed + static_cast<unsigned>(i));
            std::uniform_int_distribution<long> pause(0, max_pause.count());
            for (int m = 0; m < 100 * moves && problems[i].empty(); ++m) {
                if (m == moves)
                    --moving;
                if (m >= moves && moving <= 0)
                    break;
                std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
                writers[i]->move(problems[i]);
            }
            if (!problems[i].empty())
                moving = 0; // the run ends
        });
    for (auto &t : threads)
        t.join();
    for (std::size_t i = 0; i < writers.size(); ++i)
        if (problems[i].empty())
            writers[i]->finish(problems[i]);
    std::vector<WriterTally> out;
    for (std::size_t i = 0; i < writers.size(); ++i) {
        if (problem.empty() && !problems[i].empty())
            problem = writers[i]->name() + ": " + problems[i];
        out.push_back({writers[i]->name(), writers[i]->acknowledged(), 0, writers[i]->refusals,
                       writers[i]->told.load(), writers[i]->answers()});
    }
    return out;
}

// The tallies' moves in the file at `plan`, each from its writer's
// position in `before`.
inline void count_in_file(std::vector<WriterTally> &tallies, const std::vector<Axis> &axes,
                          const std::filesystem::path &plan, const Layout &before) {
    auto now = load_layout_file(plan);
    for (std::size_t i = 0; i < tallies.size(); ++i)
        tallies[i].in_file = now.ok() ? position_of(*now, axes[i]) - position_of(before, axes[i]) : -1;
}

// A tools/call of a cv-mcp process: whether it was an error, and its text.
struct McpAnswer {
    bool is_error = true;
    std::string text;
};

inline McpAnswer mcp_call(mcp::test::McpProcess &p, int id, const std::string &tool, const std::string &args) {
    p.send(fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{{"name":"{}","arguments":{}}}}})",
                       id, tool, args));
    auto line = p.line(std::chrono::seconds(60));
    if (!line)
        return {true, "no answer to " + tool};
    auto v = json::parse(*line);
    const json::Value *r = v.ok() ? v->find("result") : nullptr;
    const json::Value *content = r ? r->find("content") : nullptr;
    if (!content || !content->is_array() || content->as_array().empty())
        return {true, "no tool answer: " + *line};
    const json::Value *err = r->find("isError");
    const json::Value *text = content->as_array().front().find("text");
    return {err && err->as_bool(), text ? std::string(text->as_string()) : std::string()};
}

inline const char *axis_arg(Axis a) { return a == Axis::x ? "dx" : a == Axis::y ? "dy" : "dz"; }

// The move tool's arguments: the plan's first piece (`piece`, the demo's
// "e0"), on its own axis.
inline std::string move_args(Axis a, const std::string &piece = "e0") {
    const std::string dx = a == Axis::x ? "1" : "0", dy = a == Axis::y ? "1" : "0";
    std::string args = fmt::format(R"({{"edges":["{}"],"dx":{},"dy":{})", piece, dx, dy);
    if (a == Axis::z)
        args += R"(,"dz":1)";
    return args + "}";
}

inline bool says_changed(const std::string &text) {
    return text.find("was changed by another program") != std::string::npos;
}

// The plan's first piece, a straight one, moved by `d` mm along `axis`
// with its nodes, as a program that knows the file's records would.
inline Status move_first_piece(Layout &plan, Axis axis, double d) {
    if (plan.edges.empty() || !std::holds_alternative<Straight>(plan.edges.front().geometry))
        return fail("the plan's first piece is no straight piece");
    Edge &e = plan.edges.front();
    for (Node &n : plan.nodes)
        if (n.id == e.a || n.id == e.b)
            (axis == Axis::x ? n.pos.x : axis == Axis::y ? n.pos.y : n.pos.z) += d;
    if (axis == Axis::z) {
        e.height_a += d;
        e.height_b += d;
        return {};
    }
    auto &line = std::get<Straight>(e.geometry);
    const Vec2 by = axis == Axis::x ? Vec2{d, 0} : Vec2{0, d};
    line.from = line.from + by;
    line.to = line.to + by;
    return {};
}

// Another program rewriting the file now and then (a text editor, a sync
// tool, a script): it reads the file, moves the piece along its axis and
// puts its whole version in place through a temporary file, without the
// writers' lock and asking nobody. Its rewrites are what the other
// writers' next compare finds.
class RewritingProgram final : public PlanWriter {
  public:
    RewritingProgram(std::filesystem::path plan, Axis axis, std::string name)
        : plan_(std::move(plan)), axis_(axis), name_(std::move(name)) {}
    std::string name() const override { return name_; }
    Axis axis() const override { return axis_; }
    int acknowledged() const override { return written_; }
    bool answers() const override { return false; }
    void move(std::string &problem) override {
        auto plan = load_layout_file(plan_);
        if (!plan.ok()) {
            problem = plan.error();
            return;
        }
        Status moved = move_first_piece(*plan, axis_, 1);
        if (moved.ok())
            moved = save_layout_file(plan_, *plan);
        if (!moved.ok()) {
            problem = moved.error();
            return;
        }
        ++written_;
    }

  private:
    std::filesystem::path plan_;
    Axis axis_;
    std::string name_;
    int written_ = 0;
};

#ifdef CV_MCP_EXE
// cv-mcp --layout on the file: each move is written at once; told that the
// file changed, it does open_layout again.
class McpFileWriter final : public PlanWriter {
  public:
    McpFileWriter(std::filesystem::path plan, Axis axis, std::string name, std::string piece = "e0")
        : plan_(std::move(plan)), axis_(axis), name_(std::move(name)), piece_(std::move(piece)),
          process_(std::vector<std::string>{"--layout", plan_.string()}) {}
    std::string name() const override { return name_; }
    Axis axis() const override { return axis_; }
    int acknowledged() const override { return saved_; }
    void move(std::string &problem) override {
        const McpAnswer a = mcp_call(process_, ++id_, "move", move_args(axis_, piece_));
        if (!a.is_error) {
            ++saved_;
            return;
        }
        if (!says_changed(a.text)) {
            problem = a.text;
            return;
        }
        ++refusals;
        const McpAnswer opened =
            mcp_call(process_, ++id_, "open_layout", fmt::format(R"({{"path":"{}"}})", plan_.string()));
        if (opened.is_error)
            problem = opened.text;
    }

  private:
    std::filesystem::path plan_;
    Axis axis_;
    std::string name_, piece_;
    mcp::test::McpProcess process_;
    int id_ = 0;
    int saved_ = 0;
};
#endif

#if defined(CV_MCP_EXE) && defined(CV_SIM_EXE)
// `cv-sim serve --edit --layout` on the file, edited through a cv-mcp on
// its port: a move stays in the server's plan until the save after it,
// and the moves up to a save answered ok are the acknowledged ones. Told
// that the file changed, the server is started again on the file, which
// is how its user opens the file again.
class ServeWriter final : public PlanWriter {
  public:
    ServeWriter(std::filesystem::path plan, Axis axis, std::string name, std::string piece = "e0")
        : plan_(std::move(plan)), axis_(axis), name_(std::move(name)), piece_(std::move(piece)) {
        start();
    }
    ~ServeWriter() override { stop(); }
    std::string name() const override { return name_; }
    Axis axis() const override { return axis_; }
    int acknowledged() const override { return earlier_ + saved_; }
    void move(std::string &problem) override {
        if (!mcp_) {
            problem = start_error_;
            return;
        }
        const McpAnswer moved = mcp_call(*mcp_, ++id_, "move", move_args(axis_, piece_));
        if (moved.is_error) {
            problem = moved.text;
            return;
        }
        ++moves_;
        const McpAnswer saved = mcp_call(*mcp_, ++id_, "save", "{}");
        if (!saved.is_error) {
            saved_ = moves_;
            return;
        }
        if (!says_changed(saved.text)) {
            problem = saved.text;
            return;
        }
        ++refusals;
        stop();
        earlier_ += saved_;
        saved_ = moves_ = 0;
        start();
    }

  private:
    void start() {
        serve_ = std::make_unique<mcp::test::McpProcess>(
            std::vector<std::string>{"serve", "--edit", "--layout", plan_.string(), "--port", "0"}, CV_SIM_EXE);
        // A sanitizer build's start beside a busy machine's other tests
        // has taken over 30 s.
        const std::string err = serve_->stderr_until(", time factor", std::chrono::seconds(120));
        std::smatch m;
        if (!std::regex_search(err, m, std::regex(R"(on (127\.0\.0\.1:\d+),)"))) {
            start_error_ = "cv-sim serve did not start: " + err;
            return;
        }
        mcp_ = std::make_unique<mcp::test::McpProcess>(std::vector<std::string>{"--sim", m[1].str()});
    }
    void stop() {
        mcp_.reset();
        if (serve_) {
            serve_->terminate();
            serve_->wait();
        }
        serve_.reset();
    }

    std::filesystem::path plan_;
    Axis axis_;
    std::string name_, piece_;
    std::unique_ptr<mcp::test::McpProcess> serve_, mcp_;
    std::string start_error_;
    int id_ = 0;
    int moves_ = 0;   // applied in this server's plan since it started
    int saved_ = 0;   // of those, the ones up to its last save answered ok
    int earlier_ = 0; // saved by the servers before this one
};
#endif

} // namespace cv::test
