// The native dialogs as the editor asks for them: the frame goes on while
// one shows, one at a time, questions and save dialogs chained, and where
// each starts. In process on the fake platform holding its dialogs open as
// a user would; under Xvfb with a zenity and an opener that scripts stand
// in for.

#include <signal.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "cv/base/read_file.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/file_text.hpp"
#include "harness/driver.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

using NativeDialogs = AppTest;

constexpr const char *kViewerHello = R"({"type":"Hello","client":"t","version":1,"role":"viewer"})";
constexpr const char *kStateQuery = R"({"type":"Query","what":"state"})";

// Frames of `d` until the client has a line with `part`; false after the deadline.
bool frames_until(Driver &d, LineClient &c, std::string_view part) {
    return wait_until([&] {
        d.frame();
        while (auto line = c.poll_line())
            if (line->find(part) != std::string::npos)
                return true;
        return false;
    });
}

TEST_F(NativeDialogs, TheFrameGoesOnWhileAQuestionShows) {
    platform.hold_dialogs = true;
    App &a = start({"--no-start"});
    a.layout_dirty_extra = true;
    Driver d(a);
    d.frames(2);

    d.key(Key::O, Mods{.ctrl = true});
    ASSERT_TRUE(a.dialog_open());
    ASSERT_EQ(platform.questions_asked.size(), 1u);

    // The server answers its clients meanwhile.
    LineClient viewer(a.sim_server->listen_addr->port);
    ASSERT_TRUE(viewer.ok());
    viewer.send(kViewerHello);
    viewer.send(kStateQuery);
    EXPECT_TRUE(frames_until(d, viewer, "\"type\":\"QueryResult\""));

    // Shortcuts rest, and a dialog asked for from the menu is refused and
    // says why.
    d.key(Key::O, Mods{.ctrl = true});
    d.key(Key::S, Mods{.ctrl = true});
    EXPECT_EQ(platform.questions_asked.size(), 1u);
    EXPECT_TRUE(platform.dialogs_shown.empty());
    a.menu_command(MenuCommand::of(MenuCommand::Kind::OpenTrains));
    EXPECT_EQ(a.status, "cannot show a dialog: another dialog is still open");
    EXPECT_TRUE(platform.dialogs_shown.empty());
    EXPECT_EQ(platform.dialogs_refused, 0);

    // Cancel: nothing follows, and the editor takes its keys again.
    platform.answers.push_back(Answer::Cancel);
    platform.answer_dialog();
    d.frame();
    EXPECT_FALSE(a.dialog_open());
    EXPECT_TRUE(platform.dialogs_shown.empty());
    d.key(Key::O, Mods{.ctrl = true});
    EXPECT_EQ(platform.questions_asked.size(), 2u);
}

// Open with unsaved changes: the question, Yes, the save dialog of the
// untitled plan in the documents folder, the save, and then the open
// dialog in the saved plan's folder, each shown only once the one before
// was answered.
TEST_F(NativeDialogs, SaveFirstThenOpenChainsItsDialogs) {
    platform.hold_dialogs = true;
    const Path documents = dir.path() / "Documents";
    fs::create_directories(documents / "plans");
    platform.documents = documents;
    const Path other = documents / "plans" / "other.cv-layout.json";
    ASSERT_TRUE(save_layout_file(other, new_layout("Other")).ok());
    App &a = start({"--no-start"});
    a.layout_dirty_extra = true;
    Driver d(a);
    d.frames(2);

    d.key(Key::O, Mods{.ctrl = true});
    platform.answers.push_back(Answer::Yes);
    platform.answer_dialog();
    ASSERT_TRUE(a.dialog_open());
    ASSERT_EQ(platform.dialogs_shown.size(), 1u);
    EXPECT_EQ(platform.dialogs_shown[0].start, documents / "Untitled layout.cv-layout.json");
    d.frames(2);
    EXPECT_TRUE(a.layout_dirty());

    const Path saved = documents / "plans" / "mine.cv-layout.json";
    platform.answers.push_back(std::optional<Path>(saved));
    platform.answer_dialog();
    EXPECT_TRUE(fs::exists(saved));
    EXPECT_FALSE(a.layout_dirty());
    ASSERT_TRUE(a.dialog_open());
    ASSERT_EQ(platform.dialogs_shown.size(), 2u);
    EXPECT_EQ(platform.dialogs_shown[1].start, documents / "plans");

    platform.answers.push_back(std::optional<Path>(other));
    platform.answer_dialog();
    EXPECT_EQ(a.layout_path(), other);
    EXPECT_EQ(a.layout().name, "Other");
    EXPECT_FALSE(a.dialog_open());
}

// A save dialog cancelled after Yes keeps the plan; closing after No closes.
TEST_F(NativeDialogs, ClosingWaitsForTheAnswer) {
    platform.hold_dialogs = true;
    App &a = start({"--no-start"});
    a.layout_dirty_extra = true;
    EXPECT_FALSE(a.allow_close());
    // A second close request while the question shows asks nothing more.
    EXPECT_FALSE(a.allow_close());
    EXPECT_EQ(platform.questions_asked.size(), 1u);

    platform.answers.push_back(Answer::Yes);
    platform.answer_dialog();
    platform.answers.push_back(std::optional<Path>());
    platform.answer_dialog();
    EXPECT_EQ(platform.windows_closed, 0);
    EXPECT_TRUE(a.layout_dirty());

    EXPECT_FALSE(a.allow_close());
    platform.answers.push_back(Answer::No);
    platform.answer_dialog();
    EXPECT_EQ(platform.windows_closed, 1);
}

// A save dialog that does not ask before it answers a file that exists:
// the editor asks, and only Yes writes over it.
TEST_F(NativeDialogs, TheEditorAsksBeforeWritingOverAFile) {
    platform.hold_dialogs = true;
    platform.asks_to_replace = false;
    const Path taken = dir.path() / "taken.cv-layout.json";
    ASSERT_TRUE(save_layout_file(taken, new_layout("Old")).ok());
    const std::string before = *read_file(taken);
    App &a = start({"--no-start"});
    a.layout_dirty_extra = true;

    for (Answer answer : {Answer::No, Answer::Cancel}) {
        a.save_layout(true);
        platform.answers.push_back(std::optional<Path>(taken));
        platform.answer_dialog();
        ASSERT_EQ(platform.questions_asked.size(), 1u);
        EXPECT_EQ(platform.questions_asked[0].title, "Replace the file?");
        EXPECT_EQ(platform.questions_asked[0].text,
                  "taken.cv-layout.json already exists in " + dir.path().string() + ". Replace it?");
        platform.answers.push_back(answer);
        platform.answer_dialog();
        EXPECT_EQ(*read_file(taken), before);
        EXPECT_TRUE(a.layout_dirty());
        platform.questions_asked.clear();
    }

    a.save_layout(true);
    platform.answers.push_back(std::optional<Path>(taken));
    platform.answer_dialog();
    platform.answers.push_back(Answer::Yes);
    platform.answer_dialog();
    EXPECT_NE(*read_file(taken), before);
    EXPECT_EQ(a.layout_path(), taken);

    // A new file is written without a question.
    const Path fresh = dir.path() / "fresh.cv-layout.json";
    a.save_layout(true);
    platform.answers.push_back(std::optional<Path>(fresh));
    platform.answer_dialog();
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(platform.questions_asked.size(), 1u);
}

TEST_F(NativeDialogs, StartWhereTheUsersFilesAre) {
    const Path documents = dir.path() / "Documents";
    const Path plan = dir.path() / "plans" / "a.cv-layout.json";
    fs::create_directories(plan.parent_path());
    ASSERT_TRUE(save_layout_file(plan, new_layout("A")).ok());
    struct Case {
        const char *what;
        bool plan_open;
        std::optional<Path> documents, start, want;
    };
    const Case cases[] = {
        {"a file name beside the open plan", true, documents, Path("a.pdf"), plan.parent_path() / "a.pdf"},
        {"no start: the plan's folder", true, documents, std::nullopt, plan.parent_path()},
        {"a full path stays", true, documents, Path("/elsewhere/x.csv"), Path("/elsewhere/x.csv")},
        {"a path with folders is the user's", false, documents, Path("sub/x.json"),
         fs::current_path() / "sub/x.json"},
        {"no plan: the documents folder", false, documents, Path("b.pdf"), documents / "b.pdf"},
        {"no plan, no start", false, documents, std::nullopt, documents},
        {"no home known: as asked", false, std::nullopt, Path("b.pdf"), Path("b.pdf")},
    };
    for (const Case &c : cases) {
        platform.documents = c.documents;
        App &a = c.plan_open ? start({plan.string()}) : start({"--no-start"});
        EXPECT_EQ(a.dialog_start(c.start), c.want) << c.what;
        app.reset();
    }
}

// ---- the real window -------------------------------------------------------------

// The children of `pid` that ended and were not reaped.
// The children of `pid`: every one, or those ended but not yet reaped.
int children(long pid, bool defunct_only) {
    int n = 0;
    for (const auto &e : fs::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == pid &&
            (!defunct_only || state == 'Z'))
            ++n;
    }
    return n;
}

int defunct_children(long pid) { return children(pid, true); }

// Written whole at once, as the stand-in reads it the moment it is there.
void write_answer(const fs::path &p, const std::string &text) {
    std::ofstream(p.string() + ".part") << text;
    fs::rename(p.string() + ".part", p);
}

class DialogWindow : public ::testing::Test {
  protected:
    TempDir dir;
    const std::uint16_t port = free_port();
    fs::path bin() const { return dir.path() / "bin"; }
    fs::path home() const { return dir.path() / "home"; }
    // The editor with the stand-ins first on PATH and a home of its own
    // whose documents folder is "Papers".
    std::unique_ptr<GuiProcess> start(std::vector<std::string> args) {
        fs::create_directories(home() / ".config");
        fs::create_directories(home() / "Papers");
        std::ofstream(home() / ".config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
        args.insert(args.end(), {"--port", std::to_string(port)});
        const char *path = std::getenv("PATH");
        return std::make_unique<GuiProcess>(
            args, dir.path() / "config",
            std::vector<std::string>{"PATH=" + bin().string() + ":" + (path ? path : "/usr/bin:/bin"),
                                     "HOME=" + home().string(), "XDG_CONFIG_HOME=" + (home() / ".config").string()});
    }
};

// zenity stays open until the test writes its answer: the editor's server
// answers a client meanwhile, the plan opens once it is answered, and each
// dialog started where the user's files are.
TEST_F(DialogWindow, TheEditorRunsWhileADialogShows) {
    const fs::path asked = dir.path() / "asked.txt", answer = dir.path() / "answer.txt";
    put_script(bin(), "zenity",
               "printf '%s\\n' \"$@\" > " + asked.string() + ".part\nmv " + asked.string() +
                   ".part " + asked.string() + "\nwhile [ ! -f " + answer.string() +
                   " ]; do sleep 0.05; done\ncat " + answer.string() + "\nrm " + answer.string() + "\n");
    const fs::path plan = dir.path() / "plans" / "b.cv-layout.json";
    fs::create_directories(plan.parent_path());
    ASSERT_TRUE(save_layout_file(plan, new_layout("B")).ok());

    auto g = start({});
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(wait_until([&] { return g->probed("start-open").has_value(); }));
    ASSERT_TRUE(g->click("start-open").ok());
    ASSERT_TRUE(wait_until([&] { return fs::exists(asked); })) << g->stderr_text();
    std::string args;
    {
        std::ifstream in(asked);
        args.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(args.find("--filename=" + (home() / "Papers").string() + "/\n"), std::string::npos) << args;

    LineClient viewer(port);
    ASSERT_TRUE(viewer.ok());
    viewer.send(kViewerHello);
    viewer.send(kStateQuery);
    bool answered = false;
    for (int i = 0; i < 10 && !answered; ++i)
        if (auto line = viewer.line(2000); line && line->find("\"type\":\"QueryResult\"") != std::string::npos)
            answered = true;
    EXPECT_TRUE(answered);
    EXPECT_FALSE(fs::exists(answer)); // the dialog is still open
    EXPECT_TRUE(g->screenshot(dir.path() / "dialog-open.png").ok());

    fs::remove(asked);
    write_answer(answer, plan.string() + "\n");
    EXPECT_TRUE(wait_until([&] { return g->window_name() == "b.cv-layout.json — Corvane"; }))
        << g->window_name();

    // With a plan open, the next dialog starts in its folder.
    ASSERT_TRUE(g->keys("ctrl+o").ok());
    ASSERT_TRUE(wait_until([&] { return fs::exists(asked); }));
    {
        std::ifstream in(asked);
        args.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_NE(args.find("--filename=" + plan.parent_path().string() + "/\n"), std::string::npos) << args;
    write_answer(answer, "");
    EXPECT_EQ(g->terminate(), 0);
}

// A PDF saved from the print window opens in the desktop's viewer, and the
// opener is reaped once it ends.
TEST_F(DialogWindow, NoDefunctOpenerAfterAPdf) {
    const fs::path pdf = dir.path() / "out.pdf", opened = dir.path() / "opened.txt";
    put_script(bin(), "zenity", "echo " + pdf.string() + "\n");
    put_script(bin(), "xdg-open", "echo \"$1\" > " + opened.string() + "\n");
    const fs::path plan = dir.path() / "p.cv-layout.json";
    ASSERT_TRUE(save_layout_file(plan, new_layout("P")).ok());

    auto g = start({plan.string()});
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(wait_until([&] { return g->window_name() == "p.cv-layout.json — Corvane"; }));
    ASSERT_TRUE(g->keys("ctrl+p").ok());
    ASSERT_TRUE(wait_until([&] { return g->probed("print-pdf").has_value(); }));
    ASSERT_TRUE(g->click("print-pdf").ok());
    ASSERT_TRUE(wait_until([&] { return fs::exists(opened); })) << g->stderr_text();
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_TRUE(wait_until([&] { return defunct_children(g->pid()) == 0; }, std::chrono::seconds(3)));
    EXPECT_EQ(g->terminate(), 0);
}

using cv::test::file_text;

// A name with a line feed in it names one file, in the folder it names,
// and never the file after the line feed; a file that exists is written
// over only after the editor asked and the user said Yes.
TEST_F(DialogWindow, AnAnswerIsOneFileAndReplacingOneIsAsked) {
    const fs::path victim = dir.path() / "victim.pdf", answer = dir.path() / "answer.txt",
                   asked = dir.path() / "asked.txt";
    std::ofstream(victim) << "keep";
    // The folder the whole answer names, so that its file can be written.
    const fs::path odd_folder = dir.path().string() + "/a\n" + dir.path().string();
    fs::create_directories(odd_folder);
    // zenity: a question is answered from answer.txt, read before the
    // question is noted in asked.txt (written aside and moved in, so the
    // test never reads it half made);
    // a file dialog answers the first line of answer.txt's neighbour.
    put_script(bin(), "zenity",
               "case \"$1\" in\n"
               "--question) a=$(cat " + answer.string() + "); printf '%s\\n' \"$@\" > " + asked.string() +
                   ".part; mv " + asked.string() + ".part " + asked.string() +
                   "; printf '%s\\n' \"$a\"; exit 1;;\n"
               "*) cat " + answer.string() + ".file;;\n"
               "esac\n");
    const fs::path plan = dir.path() / "p.cv-layout.json";
    ASSERT_TRUE(save_layout_file(plan, new_layout("P")).ok());
    put_script(bin(), "xdg-open", "true\n");

    auto g = start({plan.string()});
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(wait_until([&] { return g->window_name() == "p.cv-layout.json — Corvane"; }));
    ASSERT_TRUE(g->keys("ctrl+p").ok());
    ASSERT_TRUE(wait_until([&] { return g->probed("print-pdf").has_value(); }));

    std::ofstream(answer.string() + ".file") << dir.path().string() << "/a\n" << victim.string() << "\n";
    ASSERT_TRUE(g->click("print-pdf").ok());
    const fs::path whole = odd_folder / "victim.pdf";
    ASSERT_TRUE(wait_until([&] { return probed_value(*g, "status-line") == "Saved " + whole.string(); }))
        << probed_value(*g, "status-line");
    EXPECT_TRUE(file_text(whole).starts_with("%PDF"));
    EXPECT_EQ(file_text(victim), "keep");
    EXPECT_FALSE(fs::exists(asked));

    // The file exists: the editor asks, and No keeps it.
    std::ofstream(answer.string() + ".file") << victim.string() << "\n";
    std::ofstream(answer) << "No\n";
    ASSERT_TRUE(wait_until([&] { return g->probed("print-pdf").has_value(); }));
    ASSERT_TRUE(g->click("print-pdf").ok());
    ASSERT_TRUE(wait_until([&] { return fs::exists(asked); })) << g->stderr_text();
    EXPECT_NE(file_text(asked).find("--text=victim.pdf already exists in " + dir.path().string() +
                                    ". Replace it?\n"),
              std::string::npos)
        << file_text(asked);
    // The question's answer was read before it was noted; the next output
    // is asked for once the editor has taken the answer (the dialog's
    // process reaped), or it would find a dialog still open.
    ASSERT_TRUE(wait_until([&] { return children(g->pid(), false) == 0; })) << g->stderr_text();
    EXPECT_EQ(file_text(victim), "keep");

    fs::remove(asked);
    std::ofstream(answer) << "Yes\n";
    ASSERT_TRUE(wait_until([&] { return g->probed("print-pdf").has_value(); }));
    ASSERT_TRUE(g->click("print-pdf").ok());
    ASSERT_TRUE(wait_until([&] { return probed_value(*g, "status-line") == "Saved " + victim.string(); }))
        << probed_value(*g, "status-line");
    EXPECT_TRUE(file_text(victim).starts_with("%PDF"));
    EXPECT_TRUE(fs::exists(asked));
    EXPECT_EQ(g->terminate(), 0);
}

// SIGTERM while a dialog shows whose program ignores SIGTERM: the editor
// still ends, after writing the plan's autosave.
TEST_F(DialogWindow, SigtermEndsTheEditorPastADialogThatIgnoresIt) {
    const fs::path shown = dir.path() / "shown.txt";
    put_script(bin(), "zenity",
               "trap '' TERM\ntouch " + shown.string() + "\nwhile :; do sleep 0.1; done\n");
    const fs::path plan = dir.path() / "p.cv-layout.json";
    ASSERT_TRUE(save_layout_file(plan, new_layout("P")).ok());

    auto g = start({plan.string()});
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(wait_until([&] { return LineClient(port).ok(); }));
    {
        LineClient editor(port);
        editor.send(R"({"type":"Hello","client":"t","version":1,"role":"editor"})");
        editor.send(
            R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":0,"y":0},"heading":0}},"request_id":1})");
        bool done = false;
        while (!done)
            if (auto l = editor.line(); !l)
                break;
            else
                done = l->find("\"EditResult\"") != std::string::npos;
        ASSERT_TRUE(done);
    }
    ASSERT_TRUE(g->keys("ctrl+o").ok()); // the question about the unsaved change
    ASSERT_TRUE(wait_until([&] { return fs::exists(shown); })) << g->stderr_text();

    ::kill(static_cast<pid_t>(g->pid()), SIGTERM);
    EXPECT_TRUE(wait_until([&] { return !g->running(); })) << "the editor did not end";
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
    EXPECT_TRUE(fs::exists(autosave_path(plan)));
}

} // namespace
} // namespace cv::gui::test
