// The desktop without a window: child processes, and dialogs through a
// zenity that a script stands in for.

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/desktop.hpp"
#include "app_fixture.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

// A stand-in for zenity: prints `out`, exits with `status`, and keeps its
// arguments one per line in args.txt beside it.
fs::path fake_zenity(const fs::path &dir, const std::string &out, int status) {
    const fs::path p = dir / "zenity";
    // The stream is a temporary, so the script is written and closed before chmod and before a
    // test starts it; Linux refuses to execute a file still open for writing. `out` is a printf
    // format inside single quotes: a caller's \\n reaches the shell as a backslash and an n and
    // becomes a newline there, while a quote or percent sign would be read as syntax.
    std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                     << (dir / "args.txt") << "\nprintf '" << out << "'\nexit " << status << "\n";
    ::chmod(p.c_str(), 0755);
    return p;
}

// The desktop's services with nothing of a window.
struct Windowless final : DesktopServices {
    // The dialog methods are not overridden, so the tests run the ones inherited from
    // DesktopServices, which start the program named in `zenity`.
    std::string clipboard_text() override { return {}; }
    void set_clipboard_text(std::string_view) override {}
    void set_title(std::string_view) override {}
    void repaint_after(std::chrono::milliseconds) override {}
    void cancel_close() override {}
    void place_window(const WindowPlacement &) override {}
};

// A file that cannot be opened reads as an empty string, so a missing args.txt fails the
// comparison instead of throwing.
std::string read(const fs::path &p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Desktop, ProcessesByArgv) {
    auto p = desktop::spawn({"/bin/sh", "-c", "exit 3"});
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_TRUE(wait_until([&] { return desktop::collect(*p) == std::optional<int>(3); }));

    // A program that cannot be started is an error of spawn itself, not a process that ends with
    // some status.
    auto missing = desktop::spawn({"/no/such/program", "x"});
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "cannot start /no/such/program: No such file or directory");

    // Arguments reach the program unchanged, spaces and quotes included.
    auto r = desktop::run({"/bin/sh", "-c", "printf '%s|' \"$@\"", "sh", "a b", "it's", ""});
    ASSERT_TRUE(r.ok());
    // The first "sh" becomes $0, and printf repeats its format for each later argument: "a b|",
    // "it's|" and, for the empty one, "|".
    EXPECT_EQ(r->out, "a b|it's||");
    EXPECT_EQ(r->status, 0);

    auto ended = desktop::spawn({"/bin/sleep", "30"});
    ASSERT_TRUE(ended.ok());
    desktop::kill(*ended);
    // Left alone, sleep would end with 0; a child ended by a signal reports 128 plus the signal's
    // number, here 15 for SIGTERM.
    EXPECT_TRUE(
        wait_until([&] { return desktop::collect(*ended) == std::optional<int>(128 + 15); }));
}

TEST(Desktop, FileDialogsThroughZenity) {
    TempDir t;
    Windowless d;
    const FileDialog dialog{"Open", {{"Layout files", {"json"}}}, t.path()};

    d.zenity = fake_zenity(t.path(), "/plans/a.cv-layout.json\\n", 0).string();
    auto chosen = d.open_file(dialog);
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(*chosen, std::optional<Path>("/plans/a.cv-layout.json"));
    // One extension gives a pattern in lower and in upper case, and the slash after the folder
    // makes zenity start inside it.
    EXPECT_EQ(read(t.path() / "args.txt"),
              "--file-selection\n--title=Open\n--file-filter=Layout files | *.json "
              "*.JSON\n--filename=" +
                  t.path().string() + "/\n");

    d.zenity = fake_zenity(t.path(), "/p/a.any\\n/p/b c.tra\\n", 0).string();
    auto several = d.open_files(dialog);
    ASSERT_TRUE(several.ok());
    // Newlines part the paths, so a space within one survives.
    EXPECT_EQ(*several, (std::vector<Path>{"/p/a.any", "/p/b c.tra"}));

    d.zenity = fake_zenity(t.path(), "", 1).string(); // cancelled
    auto cancelled = d.save_file(dialog);
    // Cancelling is a success that holds no path, distinct from a dialog that could not be shown.
    ASSERT_TRUE(cancelled.ok());
    EXPECT_EQ(*cancelled, std::nullopt);
    EXPECT_NE(read(t.path() / "args.txt").find("--save\n--confirm-overwrite\n"), std::string::npos);

    // No display, no zenity: the dialog could not be shown at all.
    d.zenity = fake_zenity(t.path(), "", 255).string();
    EXPECT_FALSE(d.open_file(dialog).ok());
    d.zenity = (t.path() / "missing-zenity").string();
    auto none = d.open_file(dialog);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(dialog_error_text(none.error()),
              "cannot show a dialog: cannot start " + d.zenity + ": No such file or directory");
}

TEST(Desktop, QuestionsThroughZenity) {
    TempDir t;
    Windowless d;
    struct Case {
        std::string out;
        int status;
        Answer want;
    };
    // Closing the box prints nothing and counts as Cancel, never as No.
    for (const Case &c : {Case{"Yes\\n", 1, Answer::Yes}, Case{"No\\n", 1, Answer::No},
                          Case{"Cancel\\n", 1, Answer::Cancel}, Case{"", 1, Answer::Cancel}}) {
        // All four cases exit with 1, so the printed label has to decide the answer.
        d.zenity = fake_zenity(t.path(), c.out, c.status).string();
        auto a = d.ask_yes_no_cancel("Unsaved changes", "Save <b>x</b> & more?");
        ASSERT_TRUE(a.ok()) << c.out;
        EXPECT_EQ(*a, c.want) << c.out;
    }
    // The script rewrites args.txt on each run, so this looks at the call of the last case.
    EXPECT_NE(read(t.path() / "args.txt")
                  .find("--no-markup\n--switch\n--title=Unsaved changes\n--text=Save <b>x</b> "
                        "& more?\n--extra-button=Yes\n--extra-button=No\n"
                        "--extra-button=Cancel\n"),
              std::string::npos);
    d.zenity = fake_zenity(t.path(), "", 255).string();
    EXPECT_FALSE(d.ask_yes_no_cancel("t", "x").ok());
}

TEST(Desktop, DarkFromGtkTheme) {
    // GTK writes a theme as name:variant; a name without a variant, an empty one and no value at
    // all count as light.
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
