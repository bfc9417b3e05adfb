// The editor among the writers of one plan file, as its user runs it: the
// real cv-gui under Xvfb, edited by a client on its port that saves after
// each move (History save), its changed-file question answered each way
// (Keep mine, Reload theirs, closed) as it comes, beside cv-mcp --layout,
// cv-sim serve --edit, another program's rewrites or a second editor
// whose user answers its own questions, at random moments
// and under load, on a tmpfs and on a disk. Every move answered as saved
// is in the file at the end, or its writer was told: Keep mine wrote over
// the moves the question named, Reload theirs set the editor's version
// aside. CV_SOAK=<factor> makes it a long run (plan_writers.hpp).

#include <gtest/gtest.h>

#include <thread>

#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/file_text.hpp"
#include "cv/testing/mcp_process.hpp"
#include "cv/testing/plan_writers.hpp"
#include "cv/testing/temp_dir.hpp"
#include "harness/gui_process.hpp"
#include "harness/held_zenity.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using cv::test::Axis;
using cv::test::McpAnswer;
using cv::test::Medium;
using cv::test::PlanWriter;

// The plan of the run: one straight piece laid alone by cv-mcp --layout,
// so that its first end is an open end wherever the writers move it.
constexpr std::string_view kPiece = "p1";

Status make_plan(const fs::path &plan) {
    mcp::test::McpProcess mcp({"--layout", plan.string()}, CV_MCP_EXE);
    const McpAnswer made = cv::test::mcp_call(
        mcp, 1, "new_layout", fmt::format(R"({{"path":"{}","system":"Maerklin H0 C"}})", plan.string()));
    if (made.is_error)
        return fail(made.text);
    const McpAnswer laid = cv::test::mcp_call(mcp, 2, "add_piece",
                                              R"({"part_no":"24188","x":500,"y":300,"heading":0})");
    if (laid.is_error)
        return fail(laid.text);
    return {};
}

// Where the piece's first end lies, by axis.
using Place = std::array<double, 3>;

double along(const Place &p, Axis a) { return p[static_cast<std::size_t>(a)]; }

// The place in the plan the editor shows, as its port answers: the
// piece's first open end.
std::optional<Place> place_shown(std::uint16_t port) {
    const std::string line = first_reply(port, "viewer", R"({"type":"Query","what":"open_ends"})", "QueryResult");
    auto v = json::parse(line);
    const json::Value *data = v.ok() ? v->find("data") : nullptr;
    const json::Value *ends = data ? data->find("open_ends") : nullptr;
    if (!ends || !ends->is_array())
        return std::nullopt;
    for (const json::Value &e : ends->as_array()) {
        const json::Value *edge = e.find("edge"), *end = e.find("end");
        if (edge && end && edge->as_string() == kPiece && end->as_string() == "A")
            return Place{e.find("x")->as_double(), e.find("y")->as_double(), e.find("z")->as_double()};
    }
    return std::nullopt;
}

// The real editor on the plan, its user answering each question at
// random, and a client on its port that moves the piece and saves.
class EditorWriter final : public PlanWriter {
  public:
    EditorWriter(fs::path plan, Axis axis, std::string name, const fs::path &dir, unsigned seed)
        : plan_(std::move(plan)), axis_(axis), name_(std::move(name)), zenity_(dir / "bin", dir),
          random_(seed), port_(free_port()) {
        editor_ = std::make_unique<GuiProcess>(
            std::vector<std::string>{plan_.string(), "--port", std::to_string(port_)}, dir / "config",
            path_first(dir / "bin"));
        if (!editor_->window() || !shows_plan() || !wait_until([&] { return LineClient(port_).ok(); })) {
            start_error_ = "the editor did not come up: " + editor_->stderr_text();
            return;
        }
        client_ = std::make_unique<mcp::test::McpProcess>(
            std::vector<std::string>{"--sim", "127.0.0.1:" + std::to_string(port_)}, CV_MCP_EXE);
        const std::optional<Place> shown = place_shown(port_);
        if (!shown) {
            start_error_ = "the editor's port told no place of the piece";
            return;
        }
        start_ = *shown;
    }
    ~EditorWriter() override {
        client_.reset();
        if (editor_)
            (void)editor_->terminate();
    }
    std::string name() const override { return name_; }
    Axis axis() const override { return axis_; }
    int acknowledged() const override { return saved_; }
    // The writers whose moves its Keep mine may write over.
    void writes_over(std::vector<PlanWriter *> others, bool they_rewrite) {
        others_ = std::move(others);
        others_rewrite_ = they_rewrite;
    }

    void move(std::string &problem) override {
        if (!start_error_.empty()) {
            problem = start_error_;
            return;
        }
        const McpAnswer moved = cv::test::mcp_call(*client_, ++id_, "move", cv::test::move_args(axis_, std::string(kPiece)));
        if (moved.is_error) {
            if (!waits(moved.text))
                problem = "move: " + moved.text;
            return;
        }
        ++moves_;
        save(problem);
    }

    // Another program's rewrites take no lock and answer nothing: one of
    // them may have put its copy over the editor's last save, which the
    // editor finds at the user's next save. Its user saves once more.
    void finish(std::string &problem) override {
        if (!start_error_.empty() || !others_rewrite_)
            return;
        // A move first, so that the window's title tells the save.
        for (int tries = 0; tries < 50 && problem.empty(); ++tries) {
            const McpAnswer moved =
                cv::test::mcp_call(*client_, ++id_, "move", cv::test::move_args(axis_, std::string(kPiece)));
            if (moved.is_error) {
                if (!waits(moved.text))
                    problem = "move: " + moved.text;
                std::this_thread::sleep_for(50ms);
                continue;
            }
            ++moves_;
            if (save(problem, true))
                return;
        }
        if (problem.empty())
            problem = "the last save asked again and again";
    }

  private:
    // Whether the answer is a refusal that asks the client to ask again
    // (the editor opening the version Reload theirs chose).
    static bool waits(const std::string &text) { return text.find("ask again once") != std::string::npos; }

    bool shows_plan(bool unsaved = false) {
        const std::string title = plan_.filename().string() + (unsaved ? " • — Corvane" : " — Corvane");
        return wait_until([&] { return editor_->window_name() == title; });
    }

    // The client's save, and the questions it brings answered; whether
    // the editor's version was written. `keep` answers Keep mine alone.
    bool save(std::string &problem, bool keep = false) {
        const McpAnswer saved = cv::test::mcp_call(*client_, ++id_, "save", "{}");
        if (!saved.is_error) {
            saved_ = moves_;
            return true;
        }
        if (waits(saved.text))
            return false;
        if (saved.text.find("the editor asks which version to keep") == std::string::npos) {
            problem = "save: " + saved.text;
            return false;
        }
        ++refusals;
        return answer(problem, keep);
    }

    // The questions the save brought, answered until one is answered
    // without another in its place.
    bool answer(std::string &problem, bool keep) {
        for (;;) {
            if (!zenity_.wait_shown(++asked_)) {
                problem = "the editor said it asks, and asked nothing";
                return false;
            }
            // The version the question is about is the file's now, or an
            // older one that Keep mine must not take for the file's.
            auto theirs = load_layout_file(plan_);
            const std::optional<Place> mine = place_shown(port_);
            if (!theirs.ok() || !mine) {
                problem = "no plan to compare: " + (theirs.ok() ? "the editor told no place" : theirs.error());
                return false;
            }
            const int pick = keep ? 0 : static_cast<int>(random_() % 3);
            if (pick == 0) {
                if (!zenity_.answer("Keep mine") ||
                    !wait_until([&] { return zenity_.shown() > asked_ || editor_->window_name() == title(false); })) {
                    problem = "Keep mine: neither saved nor asked again; " + probed_value(*editor_, "status-line");
                    return false;
                }
                if (zenity_.shown() > asked_)
                    continue;
                for (PlanWriter *o : others_)
                    o->told += static_cast<int>(std::lround(cv::test::position_of(*theirs, o->axis()) -
                                                            along(*mine, o->axis())));
                // Another editor's Keep mine may have written over this
                // one's saved moves, and told so; this version brings
                // them back. (Another program's rewrite that put its copy
                // over a save told nothing, and takes nothing back.)
                if (!others_rewrite_)
                    told += (moves_ - saved_) - static_cast<int>(std::lround(
                                                    along(*mine, axis_) - cv::test::position_of(*theirs, axis_)));
                saved_ = moves_;
                return true;
            }
            if (pick == 1) {
                if (!zenity_.answer("Reload theirs") || !shows_plan()) {
                    problem = "Reload theirs: the editor did not show a version read; " +
                              probed_value(*editor_, "status-line");
                    return false;
                }
                reloaded(*mine, problem);
                return false;
            }
            if (!zenity_.answer("") ||
                !wait_until([&] { return probed_value(*editor_, "status-line").starts_with("Not saved: "); })) {
                problem = "the question closed: the status line says " + probed_value(*editor_, "status-line");
                return false;
            }
            return false;
        }
    }

    std::string title(bool unsaved) const {
        return plan_.filename().string() + (unsaved ? " • — Corvane" : " — Corvane");
    }

    // After Reload theirs: the editor's version (`mine`) waits in a kept
    // copy beside the plan, and the version read holds every saved move,
    // unless another program's rewrite had put its copy over them.
    void reloaded(const Place &mine, std::string &problem) {
        if (!kept_beside(along(mine, axis_))) {
            problem = fmt::format("Reload theirs kept no copy of the editor's version ({} mm along {})",
                                  along(mine, axis_) - along(start_, axis_), cv::test::axis_name(axis_));
            return;
        }
        const std::optional<Place> now = place_shown(port_);
        if (!now) {
            problem = "no place after Reload theirs";
            return;
        }
        const int in_theirs = static_cast<int>(std::lround(along(*now, axis_) - along(start_, axis_)));
        // The other editor's user may still be waiting to see its Keep
        // mine saved, which wrote over this one's moves, before it tells.
        if (!others_rewrite_)
            (void)wait_until([&] { return in_theirs == saved_ - told; }, 2s);
        const int saved = saved_ - told;
        if (in_theirs != saved && !(others_rewrite_ && in_theirs < saved)) {
            problem = fmt::format("Reload theirs opened a version holding {} mm of the {} moves saved", in_theirs, saved);
            return;
        }
        told += saved - in_theirs;
        moves_ = saved_;
    }

    // Whether a kept copy beside the plan holds the piece at `at` along
    // the editor's axis.
    bool kept_beside(double at) const {
        std::error_code ec;
        for (const auto &entry : fs::directory_iterator(plan_.parent_path(), ec)) {
            const std::string n = entry.path().filename().string();
            if (!n.starts_with(plan_.filename().string()) || !n.ends_with(".autosave"))
                continue;
            if (auto kept = load_layout_file(entry.path()); kept.ok() && cv::test::position_of(*kept, axis_) == at)
                return true;
        }
        return false;
    }

    fs::path plan_;
    Axis axis_;
    std::string name_;
    HeldZenity zenity_;
    std::mt19937 random_;
    std::uint16_t port_;
    std::unique_ptr<GuiProcess> editor_;
    std::unique_ptr<mcp::test::McpProcess> client_;
    std::string start_error_;
    Place start_{};
    std::vector<PlanWriter *> others_;
    bool others_rewrite_ = false;
    int id_ = 0;
    std::size_t asked_ = 0; // questions answered
    int moves_ = 0;         // in the editor's plan since it opened the file
    int saved_ = 0;         // of those, the ones up to the last save answered ok
};

enum class Kind { file, serve, rewrites, editor };

struct WritersCase {
    const char *name;
    std::vector<Kind> others; // beside the editor (along z): along x, then y
    Medium medium;
};

const char *kind_name(Kind k) {
    return k == Kind::file      ? "cv-mcp --layout"
           : k == Kind::serve   ? "serve --edit"
           : k == Kind::editor  ? "second editor"
                                : "rewrites";
}

class ConcurrentWritersWindow : public ::testing::TestWithParam<WritersCase> {};

TEST_P(ConcurrentWritersWindow, EveryAcknowledgedMoveIsInTheFileOrItsWriterWasTold) {
    const WritersCase &c = GetParam();
    const std::optional<fs::path> parent = cv::test::folder_on(c.medium);
    if (!parent)
        GTEST_SKIP() << "no " << cv::test::medium_name(c.medium) << " folder here";
    const int soak = cv::test::soak_factor();
    // Each of the editor's moves brings a question at a user's pace: a
    // second or so; the others write several times meanwhile.
    const int moves = 10 * soak;
    const unsigned seed = cv::test::schedule_seed();
    cv::test::TempDir d("cv-gui-writers", *parent);
    const fs::path plan = d / "p.cv-layout.json";
    ASSERT_TRUE(make_plan(plan).ok());
    auto before = load_layout_file(plan);
    ASSERT_TRUE(before.ok()) << before.error();
    ASSERT_EQ(before->edges.front().id, kPiece);

    std::vector<std::unique_ptr<PlanWriter>> writers;
    auto editor = std::make_unique<EditorWriter>(plan, Axis::z, "editor (z)", d.path(), seed);
    EditorWriter &ed = *editor;
    writers.push_back(std::move(editor));
    constexpr Axis kAxes[] = {Axis::x, Axis::y};
    std::vector<PlanWriter *> others;
    std::vector<EditorWriter *> other_editors;
    bool rewrites = false;
    for (std::size_t w = 0; w < c.others.size(); ++w) {
        const Axis axis = kAxes[w];
        const std::string name = fmt::format("{} ({})", kind_name(c.others[w]), cv::test::axis_name(axis));
        const std::string piece(kPiece);
        if (c.others[w] == Kind::editor) {
            // Its own user, configuration and zenity.
            const fs::path own = d / fmt::format("editor-{}", w + 2);
            fs::create_directories(own);
            auto second = std::make_unique<EditorWriter>(plan, axis, name, own, seed + 101 * (w + 1));
            other_editors.push_back(second.get());
            writers.push_back(std::move(second));
        } else if (c.others[w] == Kind::file)
            writers.push_back(std::make_unique<cv::test::McpFileWriter>(plan, axis, name, piece));
        else if (c.others[w] == Kind::serve)
            writers.push_back(std::make_unique<cv::test::ServeWriter>(plan, axis, name, piece));
        else
            writers.push_back(std::make_unique<cv::test::RewritingProgram>(plan, axis, name));
        rewrites = rewrites || c.others[w] == Kind::rewrites;
        others.push_back(writers.back().get());
    }
    ed.writes_over(others, rewrites);
    // Each editor's Keep mine may write over the others' moves.
    for (EditorWriter *e : other_editors) {
        std::vector<PlanWriter *> over{&ed};
        for (PlanWriter *o : others)
            if (o != e)
                over.push_back(o);
        e->writes_over(over, rewrites);
    }

    std::string problem;
    std::vector<cv::test::WriterTally> tallies;
    {
        const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
        cv::test::BusyLoops load(soak > 1 ? cores : 2);
        // A user's pace, not a program's: a writer that edits without a
        // pause would leave the editor's user no version to keep theirs
        // over, every Keep mine being asked about a later one in turn.
        tallies = cv::test::run_writers(writers, moves, seed, 400ms, problem);
    }
    writers.clear();
    EXPECT_EQ(problem, "") << "seed " << seed;
    std::vector<Axis> axes{Axis::z};
    for (std::size_t w = 0; w < c.others.size(); ++w)
        axes.push_back(kAxes[w]);
    cv::test::count_in_file(tallies, axes, plan, *before);
    for (const cv::test::WriterTally &t : tallies) {
        EXPECT_EQ(cv::test::tally_problem(t, seed), "");
        std::cout << t.name << ": " << t.acknowledged << " saved, " << t.told << " told, " << t.refusals
                  << " refused\n";
    }
}

std::vector<WritersCase> writers_cases() {
    const struct {
        const char *name;
        std::vector<Kind> others;
    } kinds[] = {
        {"EditorAndFileSession", {Kind::file}},
        {"EditorAndRewrites", {Kind::rewrites}},
        {"EditorFileSessionAndServe", {Kind::file, Kind::serve}},
        {"TwoEditors", {Kind::editor}},
    };
    std::vector<WritersCase> out;
    for (const auto &k : kinds)
        for (Medium m : {Medium::disk, Medium::tmpfs})
            out.push_back({k.name, k.others, m});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Writers, ConcurrentWritersWindow, ::testing::ValuesIn(writers_cases()),
                         [](const auto &info) {
                             return std::string(info.param.name) + "On" +
                                    (info.param.medium == Medium::disk ? "Disk" : "Tmpfs");
                         });

} // namespace
} // namespace cv::gui::test
