// The desktop without a window: child processes, and dialogs through a
// zenity that a script stands in for.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <variant>

#include <gtest/gtest.h>

#include "app/core/desktop/desktop.hpp"
#include "app_fixture.hpp"
#include "cv/testing/file_text.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

// A stand-in for zenity: prints `out`, exits with `status`, and keeps its
// arguments one per line in args.txt beside it.
fs::path fake_zenity(const fs::path &dir, const std::string &out, int status) {
    const fs::path p = dir / "zenity";
    std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                     << (dir / "args.txt") << "\nprintf '" << out << "'\nexit " << status << "\n";
    ::chmod(p.c_str(), 0755);
    return p;
}

// The desktop's services with nothing of a window.
struct Windowless final : DesktopServices {
    std::string clipboard_text() override { return {}; }
    void set_clipboard_text(std::string_view) override {}
    void set_title(std::string_view) override {}
    void repaint_after(std::chrono::milliseconds) override {}
    void cancel_close() override {}
    void close_window() override {}
    void place_window(const WindowPlacement &) override {}
};

// Asks with `ask` and polls the desktop, as the frame does, until the
// answer came; none when it did not before the deadline.
template <class T>
std::optional<Result<T>> polled(DesktopServices &d, const std::function<void(Reply<T>)> &ask) {
    std::optional<Result<T>> got;
    ask([&](Result<T> r) { got.emplace(std::move(r)); });
    wait_until([&] {
        d.poll_children();
        return got.has_value();
    });
    return got;
}

using One = std::optional<Path>;
using Many = std::vector<Path>;

using cv::test::file_text;

TEST(Desktop, ProcessesByArgv) {
    auto p = desktop::spawn({"/bin/sh", "-c", "exit 3"});
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_TRUE(wait_until([&] { return desktop::collect(*p) == std::optional<int>(3); }));

    auto missing = desktop::spawn({"/no/such/program", "x"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "cannot start /no/such/program: No such file or directory");

    // Arguments reach the program unchanged, spaces and quotes included.
    auto r = desktop::run({"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh", "a b", "it's", ""});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->out, "a b|it's||");
    EXPECT_EQ(r->status, 0);

    // One that ignores SIGTERM still ends, by SIGKILL after the grace, and
    // is reaped.
    auto stubborn = desktop::spawn({"/bin/sh", "-c", "trap '' TERM; exec sleep 30"});
    ASSERT_TRUE(stubborn.ok());
    desktop::end(*stubborn, std::chrono::milliseconds(200));
    EXPECT_EQ(desktop::collect(*stubborn), std::optional<int>(-1));

    auto ended = desktop::spawn({"/bin/sleep", "30"});
    ASSERT_TRUE(ended.ok());
    desktop::kill(*ended);
    EXPECT_TRUE(
        wait_until([&] { return desktop::collect(*ended) == std::optional<int>(128 + 15); }));
}

TEST(Desktop, FileDialogsThroughZenity) {
    TempDir t;
    Windowless d;
    const FileDialog dialog{"Open", {{"Layout files", {"json"}}}, t.path()};

    d.zenity = fake_zenity(t.path(), "/plans/a.cv-layout.json\\n", 0).string();
    auto chosen = polled<One>(d, [&](Reply<One> r) { d.open_file(dialog, std::move(r)); });
    ASSERT_TRUE(chosen && chosen->ok());
    EXPECT_EQ(**chosen, std::optional<Path>("/plans/a.cv-layout.json"));
    EXPECT_EQ(file_text(t.path() / "args.txt"),
              "--file-selection\n--title=Open\n--file-filter=Layout files | *.json "
              "*.JSON\n--filename=" +
                  t.path().string() + "/\n");

    d.zenity = fake_zenity(t.path(), "/p/a.any\\n/p/b c.tra\\n", 0).string();
    auto several = polled<Many>(d, [&](Reply<Many> r) { d.open_files(dialog, std::move(r)); });
    ASSERT_TRUE(several && several->ok());
    EXPECT_EQ(**several, (std::vector<Path>{"/p/a.any", "/p/b c.tra"}));

    // A dialog that ends its answer in CR LF: the CR is no part of the name saved to.
    d.zenity = fake_zenity(t.path(), "/plans/c.cv-layout.json\\r\\n", 0).string();
    auto saved = polled<One>(d, [&](Reply<One> r) { d.save_file(dialog, std::move(r)); });
    ASSERT_TRUE(saved && saved->ok());
    EXPECT_EQ(**saved, std::optional<Path>("/plans/c.cv-layout.json"));

    d.zenity = fake_zenity(t.path(), "", 1).string(); // cancelled
    auto cancelled = polled<One>(d, [&](Reply<One> r) { d.save_file(dialog, std::move(r)); });
    ASSERT_TRUE(cancelled && cancelled->ok());
    EXPECT_EQ(**cancelled, std::nullopt);
    // The editor asks before it writes over a file: zenity's own question
    // is about the name typed, not the file answered.
    EXPECT_NE(file_text(t.path() / "args.txt").find("--save\n"), std::string::npos);
    EXPECT_EQ(file_text(t.path() / "args.txt").find("--confirm-overwrite"), std::string::npos);
    EXPECT_FALSE(d.save_dialog_asks_to_replace());

    // No display, no zenity: the dialog could not be shown at all.
    d.zenity = fake_zenity(t.path(), "", 255).string();
    auto failed = polled<One>(d, [&](Reply<One> r) { d.open_file(dialog, std::move(r)); });
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->ok());
    d.zenity = (t.path() / "missing-zenity").string();
    auto none = polled<One>(d, [&](Reply<One> r) { d.open_file(dialog, std::move(r)); });
    ASSERT_TRUE(none && !none->ok());
    EXPECT_EQ(dialog_error_text(none->error()),
              "cannot show a dialog: cannot start " + d.zenity + ": No such file or directory");
    EXPECT_FALSE(d.dialog_open());
}

// A zenity that keeps the user thinking: the call returns at once, the
// dialog stays open meanwhile and refuses a second one, and its answer,
// long enough to fill a pipe, comes whole from the poll that sees it end.
TEST(Desktop, ADialogShowsWhileTheCallerGoesOn) {
    TempDir t;
    Windowless d;
    const fs::path slow = t.path() / "zenity";
    std::ofstream(slow) << "#!/bin/sh\nsleep 0.3\ni=0\nwhile [ $i -lt 3000 ]; do "
                           "echo /plans/long-name-$i.cv-layout.json; i=$((i+1)); done\n";
    ::chmod(slow.c_str(), 0755);
    d.zenity = slow.string();

    std::optional<Result<Many>> got;
    d.open_files(FileDialog{"Open", {}, {}}, [&](Result<Many> r) { got.emplace(std::move(r)); });
    EXPECT_TRUE(d.dialog_open());
    d.poll_children();
    EXPECT_FALSE(got);

    std::optional<Result<Answer>> second;
    d.ask_yes_no_cancel(Question{"t", "x"}, [&](Result<Answer> r) { second.emplace(std::move(r)); });
    ASSERT_TRUE(second);
    ASSERT_FALSE(second->ok());
    EXPECT_EQ(second->error(), "another dialog is still open");

    ASSERT_TRUE(wait_until([&] {
        d.poll_children();
        return got.has_value();
    }));
    ASSERT_TRUE(got->ok()) << got->error();
    ASSERT_EQ((*got)->size(), 3000u);
    EXPECT_EQ((*got)->back(), Path("/plans/long-name-2999.cv-layout.json"));
    EXPECT_FALSE(d.dialog_open());
}

// One file is the whole answer but its last line end (LF or CR LF): a name
// with a line feed in it stays one name. Answers that are too long, not UTF-8 or not
// absolute are refused and say why.
TEST(Desktop, FileAnswersAreReadWhole) {
    struct Case {
        std::string out;
        bool multiple;
        std::variant<Many, std::string> want; // the files, or the refusal
    };
    const std::string refused = "the dialog's answer is refused: ";
    const Case cases[] = {
        {"/p/a\n/p/b.pdf\n", false, Many{"/p/a\n/p/b.pdf"}},
        {"/p/a.pdf", false, Many{"/p/a.pdf"}},
        {"/p/a.pdf\n\n", false, Many{"/p/a.pdf\n"}},
        {"/p/ a.pdf \n", false, Many{"/p/ a.pdf "}},
        {"\n", false, Many{}},
        {"/p/a\n/p/b c\n", true, Many{"/p/a", "/p/b c"}},
        {"/p/a.pdf\r\n", false, Many{"/p/a.pdf"}},
        {"/p/a\r\n/p/b\r\n", true, Many{"/p/a", "/p/b"}},
        {"/p/a\r\n\r\n", true, Many{"/p/a"}},
        {"a.pdf\n", false, refused + "\"a.pdf\" is not an absolute path"},
        {"/p/a\nb\n", true, refused + "\"b\" is not an absolute path"},
        {"/p/\xff.pdf\n", false, refused + "it is not UTF-8 text"},
        {"/" + std::string(64 * 1024, 'a') + "\n", false, refused + "it is longer than 64 KB"},
        {"/" + std::string(4 * 1024 * 1024, 'a') + "\n", true, refused + "it is longer than 4096 KB"},
        {"x\x1b[2J\n", false, refused + "\"x\\u001b[2J\" is not an absolute path"},
    };
    for (const Case &c : cases) {
        auto got = desktop::zenity_files(desktop::RunResult{0, c.out}, "zenity", c.multiple);
        if (const Many *files = std::get_if<Many>(&c.want)) {
            ASSERT_TRUE(got.ok()) << got.error();
            EXPECT_EQ(*got, *files) << c.out;
        } else {
            ASSERT_FALSE(got.ok()) << c.out;
            EXPECT_EQ(got.error(), std::get<std::string>(c.want));
            EXPECT_EQ(got.full_error().code, desktop::kRefusedAnswer);
        }
    }
}

// The answer may ask the next question: the dialog that ended is gone
// before its answer runs.
TEST(Desktop, AnAnswerMayOpenTheNextDialog) {
    TempDir t;
    Windowless d;
    d.zenity = fake_zenity(t.path(), "Yes\\n", 1).string();
    std::optional<Result<One>> saved_to;
    d.ask_yes_no_cancel(Question{"Unsaved changes", "Save?"}, [&](Result<Answer> a) {
        ASSERT_TRUE(a.ok());
        d.zenity = fake_zenity(t.path(), "/plans/b.cv-layout.json\\n", 0).string();
        d.save_file(FileDialog{}, [&](Result<One> r) { saved_to.emplace(std::move(r)); });
    });
    ASSERT_TRUE(wait_until([&] {
        d.poll_children();
        return saved_to.has_value();
    }));
    ASSERT_TRUE(saved_to->ok());
    EXPECT_EQ(**saved_to, One("/plans/b.cv-layout.json"));
}

TEST(Desktop, QuestionsThroughZenity) {
    TempDir t;
    Windowless d;
    struct Case {
        std::string out;
        int status;
        Answer want;
    };
    // Closing the box prints nothing and counts as closed, never as No or
    // as the Cancel button (which may be "Save as…").
    const Question english{"Unsaved changes", "Save <b>x</b> & more?"};
    for (const Case &c : {Case{"Yes\\n", 1, Answer::Yes}, Case{"No\\n", 1, Answer::No},
                          Case{"Cancel\\n", 1, Answer::Cancel}, Case{"", 1, Answer::Closed}}) {
        d.zenity = fake_zenity(t.path(), c.out, c.status).string();
        auto a = polled<Answer>(d, [&](Reply<Answer> r) { d.ask_yes_no_cancel(english, std::move(r)); });
        ASSERT_TRUE(a && a->ok()) << c.out;
        EXPECT_EQ(**a, c.want) << c.out;
    }
    EXPECT_NE(file_text(t.path() / "args.txt")
                  .find("--no-markup\n--switch\n--title=Unsaved changes\n--text=Save <b>x</b> "
                        "& more?\n--extra-button=Yes\n--extra-button=No\n"
                        "--extra-button=Cancel\n"),
              std::string::npos);
    // The buttons speak the user's language, and their labels are the answers.
    const Question german{"Ungesicherte Änderungen", "Sichern?", "Ja", "Nein", "Abbrechen"};
    for (const Case &c :
         {Case{"Ja\\n", 1, Answer::Yes}, Case{"Nein\\n", 1, Answer::No},
          Case{"Abbrechen\\n", 1, Answer::Cancel}, Case{"No\\n", 1, Answer::Closed}}) {
        d.zenity = fake_zenity(t.path(), c.out, c.status).string();
        auto a = polled<Answer>(d, [&](Reply<Answer> r) { d.ask_yes_no_cancel(german, std::move(r)); });
        ASSERT_TRUE(a && a->ok()) << c.out;
        EXPECT_EQ(**a, c.want) << c.out;
    }
    EXPECT_NE(file_text(t.path() / "args.txt")
                  .find("--extra-button=Ja\n--extra-button=Nein\n--extra-button=Abbrechen\n"),
              std::string::npos);
    d.zenity = fake_zenity(t.path(), "", 255).string();
    auto failed =
        polled<Answer>(d, [&](Reply<Answer> r) { d.ask_yes_no_cancel(Question{"t", "x"}, std::move(r)); });
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->ok());
}

// Dialogs without a plan start in the documents folder the desktop names,
// else in the home folder.
TEST(Desktop, DocumentsFolder) {
    TempDir t;
    const std::string home_was = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char *config_was = std::getenv("XDG_CONFIG_HOME");
    const std::string config_kept = config_was ? config_was : "";
    ::setenv("HOME", t.path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    fs::create_directories(t.path() / ".config");
    fs::create_directories(t.path() / "Papers");
    std::ofstream(t.path() / ".config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    EXPECT_EQ(Windowless().documents_dir(), t.path() / "Papers");
    // A documents folder that is not there: the home folder.
    std::ofstream(t.path() / ".config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Gone\"\n";
    EXPECT_EQ(Windowless().documents_dir(), t.path());
    ::setenv("HOME", home_was.c_str(), 1);
    if (config_was)
        ::setenv("XDG_CONFIG_HOME", config_kept.c_str(), 1);
}

TEST(Desktop, DarkFromGtkTheme) {
    EXPECT_TRUE(desktop::gtk_theme_is_dark("Adwaita:dark"));
    EXPECT_FALSE(desktop::gtk_theme_is_dark("Adwaita"));
    EXPECT_FALSE(desktop::gtk_theme_is_dark(""));
    EXPECT_FALSE(desktop::gtk_theme_is_dark(std::nullopt));
    const auto dir = desktop::exe_dir();
    ASSERT_TRUE(dir.has_value());
    EXPECT_TRUE(dir->is_absolute());
}

} // namespace
} // namespace cv::gui::test
