// A plan's file written by another program while the editor has it open,
// and several editors on one plan: a save asks before it writes over
// another version, each editor autosaves apart, and an editor that opens
// a plan another one holds is told. In process on the fake platform, and
// in the real window under Xvfb with a zenity that a script stands in for.

#include <unistd.h>

#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/files/autosave.hpp"
#include "app_fixture.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/testing/file_text.hpp"
#include "cv/testing/mcp_process.hpp"
#include "harness/driver.hpp"
#include "harness/gui_process.hpp"
#include "harness/held_zenity.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

using cv::test::file_text;

Layout layout_in(const fs::path &p) {
    auto l = load_layout_file(p);
    EXPECT_TRUE(l.ok()) << p << ": " << l.error();
    return l.ok() ? *l : Layout{};
}

edit::EditCommand rename_to(const std::string &name) {
    return edit::EditCommand(edit::SetProperties{name, ""});
}

TrainsFile trains_with(const std::string &vehicle) {
    TrainsFile t;
    Vehicle v;
    v.id = vehicle;
    v.length_over_buffers_mm = 100.0;
    v.kind = LocoSpec{};
    t.vehicles.push_back(v);
    return t;
}

// The id of the first vehicle in the trains file `p`.
std::string vehicle_of(const fs::path &p) {
    auto t = load_trains_file(p);
    EXPECT_TRUE(t.ok()) << p << ": " << t.error();
    return t.ok() && !t->vehicles.empty() ? t->vehicles.front().id : "";
}

class ChangedFile : public AppTest {
  protected:
    fs::path plan() const { return dir.path() / "p.cv-layout.json"; }
    App &editor_on_plan() {
        EXPECT_TRUE(save_layout_file(plan(), new_layout("Mine")).ok());
        App &a = start({"--layout", plan().string()});
        EXPECT_EQ(a.layout_path(), plan()) << a.status;
        return a;
    }
    // Ctrl+S on "Mine, later" after another program wrote "Theirs", the
    // question answered `answer`.
    void save_over_theirs(App &a, Answer answer) {
        ASSERT_TRUE(a.apply(rename_to("Mine, later")).ok());
        ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs")).ok());
        platform.answers.push_back(answer);
        a.save_layout(false);
    }
};

// What leaves the bytes as they were, or leaves nothing to lose, is no
// change: the save writes without a question.
TEST_F(ChangedFile, TheSameBytesOrNoFileAskNothing) {
    const struct {
        const char *what;
        std::function<void(const fs::path &)> other;
    } cases[] = {
        {"touched",
         [](const fs::path &p) {
             fs::last_write_time(p, fs::last_write_time(p) + std::chrono::seconds(5));
         }},
        {"the same bytes written again",
         [](const fs::path &p) {
             const std::string bytes = file_text(p);
             fs::remove(p);
             std::ofstream(p, std::ios::binary) << bytes;
         }},
        {"removed", [](const fs::path &p) { fs::remove(p); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        App &a = editor_on_plan();
        ASSERT_TRUE(a.apply(rename_to("Mine, later")).ok());
        c.other(plan());
        a.save_layout(false);
        EXPECT_TRUE(platform.questions_asked.empty());
        EXPECT_EQ(a.status, "Saved " + plan().string());
        EXPECT_EQ(layout_in(plan()).name, "Mine, later");
    }
}

// A client's save while the user is asked: the client hears why nothing
// was written, and the user's answer decides.
TEST_F(ChangedFile, AClientsSaveWaitsForTheUsersAnswer) {
    platform.hold_dialogs = true;
    App &a = editor_on_plan();
    ASSERT_TRUE(a.apply(rename_to("Mine, later")).ok());
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs")).ok());
    const Status saved = a.save_for_client();
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(), "cannot save " + plan().string() +
                                 ": another program changed the file since it was opened here; the "
                                 "editor asks which version to keep");
    ASSERT_EQ(platform.questions_asked.size(), 1u);
    EXPECT_EQ(platform.questions_asked[0].title, "The file was changed");
    EXPECT_EQ(layout_in(plan()).name, "Theirs");
    platform.answers.push_back(Answer::Yes);
    platform.answer_dialog();
    EXPECT_EQ(layout_in(plan()).name, "Mine, later");
    EXPECT_FALSE(a.layout_dirty());

    // Its own write is no other program's: the next save asks nothing.
    ASSERT_TRUE(a.apply(rename_to("Mine, again")).ok());
    EXPECT_TRUE(a.save_for_client().ok());
    EXPECT_EQ(platform.questions_asked.size(), 1u);
}

// Keep mine writes over the version the question was about and no later
// one: another program that wrote on while the user was asked is asked
// about in turn, and the trains file, which the question was not about, is
// compared as at any save.
TEST_F(ChangedFile, KeepMineWritesOverOnlyTheVersionAskedAbout) {
    const fs::path trains = dir.path() / "p.cv-trains.json";
    ASSERT_TRUE(save_trains_file(trains, trains_with("mine")).ok());
    platform.hold_dialogs = true;
    App &a = editor_on_plan();
    ASSERT_EQ(a.trains_path, trains) << a.status;
    ASSERT_TRUE(a.apply(rename_to("Mine, later")).ok());
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs")).ok());
    a.save_layout(false);
    ASSERT_EQ(platform.questions_asked.size(), 1u);

    // Written on while the question shows: Keep mine asks about it.
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs, later")).ok());
    platform.answers.push_back(Answer::Yes);
    platform.answer_dialog();
    EXPECT_EQ(layout_in(plan()).name, "Theirs, later");
    ASSERT_EQ(platform.questions_asked.size(), 2u);
    EXPECT_EQ(platform.questions_asked[1].title, "The file was changed");
    EXPECT_TRUE(a.layout_dirty());

    // That one kept under, the trains file written meanwhile is asked
    // about in its turn, not written over.
    ASSERT_TRUE(save_trains_file(trains, trains_with("theirs")).ok());
    platform.answers.push_back(Answer::Yes);
    platform.answer_dialog();
    EXPECT_EQ(layout_in(plan()).name, "Mine, later");
    EXPECT_FALSE(a.layout_dirty());
    ASSERT_EQ(platform.questions_asked.size(), 3u);
    EXPECT_TRUE(platform.questions_asked[2].text.starts_with("p.cv-trains.json in ")) << platform.questions_asked[2].text;
    EXPECT_EQ(vehicle_of(trains), "theirs");
    platform.answers.push_back(Answer::Yes);
    platform.answer_dialog();
    EXPECT_EQ(vehicle_of(trains), "mine");
    EXPECT_EQ(a.status, "Saved " + plan().string() + " and the trains (p.cv-trains.json)");
}

// The trains file beside the plan is compared as the plan's is: a save of
// the plan asks about it, and the Trains menu's save does too.
TEST_F(ChangedFile, TheTrainsFileIsComparedBeforeItIsWritten) {
    const fs::path trains = dir.path() / "p.cv-trains.json";
    ASSERT_TRUE(save_trains_file(trains, trains_with("mine")).ok());
    App &a = editor_on_plan();
    ASSERT_EQ(a.trains_path, trains) << a.status;
    ASSERT_TRUE(a.apply(rename_to("Mine, later")).ok());
    ASSERT_TRUE(save_trains_file(trains, trains_with("theirs")).ok());

    // Keep mine writes both over what is there.
    platform.answers.push_back(Answer::Yes);
    a.save_layout(false);
    ASSERT_EQ(platform.questions_asked.size(), 1u);
    EXPECT_EQ(platform.questions_asked[0].text,
              "p.cv-trains.json in " + dir.path().string() +
                  " was changed by another program since it was opened or saved here. Keep mine "
                  "writes this version over it; Reload theirs opens the file as it is now, and this "
                  "version waits in the autosave to be restored; Save as… writes this version to "
                  "another file.");
    EXPECT_EQ(vehicle_of(trains), "mine");
    EXPECT_EQ(layout_in(plan()).name, "Mine, later");

    // The trains saved alone: asked again for a new change, and Save as…
    // leaves theirs where it is.
    ASSERT_TRUE(save_trains_file(trains, trains_with("theirs")).ok());
    const fs::path other = dir.path() / "other.cv-trains.json";
    platform.answers.push_back(Answer::Cancel);
    platform.answers.push_back(std::optional<Path>(other));
    a.save_trains(false);
    ASSERT_EQ(platform.questions_asked.size(), 2u);
    EXPECT_EQ(vehicle_of(trains), "theirs");
    EXPECT_EQ(vehicle_of(other), "mine");
    EXPECT_EQ(a.trains_path, other);

    // Its own write is no other program's.
    a.save_trains(false);
    EXPECT_EQ(platform.questions_asked.size(), 2u);
    EXPECT_EQ(a.status, "Saved " + other.string());
}

// The window gets the focus back: a version another program wrote is told
// at once, once; touched bytes are no change.
TEST_F(ChangedFile, FocusTellsAnotherVersionOnce) {
    App &a = editor_on_plan();
    auto focus = [&] {
        a.input.focus_gained = true;
        a.logic();
        a.input = FrameInput{};
        // The comparison runs on a job of its own.
        for (int i = 0; i < 2000 && a.file_watch.comparing; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            a.logic();
        }
    };
    // The same bytes under a new time.
    fs::last_write_time(plan(), fs::last_write_time(plan()) + std::chrono::seconds(5));
    focus();
    EXPECT_TRUE(platform.questions_asked.empty());
    EXPECT_FALSE(a.notice);

    // Nothing unsaved: theirs is opened without a question, and a notice
    // says why.
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs")).ok());
    focus();
    EXPECT_TRUE(platform.questions_asked.empty());
    EXPECT_EQ(a.layout().name, "Theirs");
    ASSERT_TRUE(a.notice);
    EXPECT_EQ(a.notice->text, "p.cv-layout.json in " + dir.path().string() +
                                  " was changed by another program. There were no unsaved changes "
                                  "here, so the editor opened it again as it is now.");
    a.notice.reset();

    // Unsaved changes, and a file of the same size with other bytes: asked.
    ASSERT_TRUE(a.apply(rename_to("Theirs, mine")).ok());
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Thiers")).ok());
    fs::last_write_time(plan(), fs::last_write_time(plan()) + std::chrono::seconds(10));
    platform.hold_dialogs = true;
    focus();
    ASSERT_EQ(platform.questions_asked.size(), 1u);
    EXPECT_EQ(platform.questions_asked[0].title, "The file was changed");
    // Save as…, whose dialog is cancelled: nothing written, and the same
    // change is not asked about again.
    platform.answers.push_back(Answer::Cancel);
    platform.answer_dialog();
    platform.answers.push_back(std::optional<Path>());
    platform.answer_dialog();
    focus();
    EXPECT_EQ(platform.questions_asked.size(), 1u);
    EXPECT_EQ(layout_in(plan()).name, "Thiers");
    EXPECT_EQ(a.layout().name, "Theirs, mine");
    EXPECT_FALSE(a.notice);
}

// Each editor on a plan autosaves to a file of its own; changes an editor
// left (closed or crashed without saving) come back to the next editor that
// opens the plan while the first still runs.
TEST_F(ChangedFile, EachEditorOnAPlanAutosavesApart) {
    App &first = editor_on_plan();
    EXPECT_FALSE(first.notice);
    const fs::path copy1 = autosave_path(plan()), copy2 = plan().string() + ".2.autosave";
    {
        FakePlatform other;
        other.config = dir.path() / "config-2";
        App second(other, args_of({"--layout", plan().string()}), nullptr);
        ASSERT_TRUE(second.notice);
        EXPECT_EQ(
            second.notice->text,
            "p.cv-layout.json is open in another editor too (process " +
                std::to_string(::getpid()) +
                "). Each editor keeps its own unsaved changes, and a save asks before it writes "
                "over a version the other saved.");
        ASSERT_TRUE(first.apply(rename_to("First's")).ok());
        ASSERT_TRUE(second.apply(rename_to("Second's")).ok());
        ASSERT_TRUE(first.autosave().ok());
        ASSERT_TRUE(second.autosave().ok());
        EXPECT_EQ(layout_in(copy1).name, "First's");
        EXPECT_EQ(layout_in(copy2).name, "Second's");
        EXPECT_TRUE(fs::exists(plan().string() + ".2.autosave.lock"));
    }
    // The second editor went without saving: its hold went, its copy stays.
    EXPECT_FALSE(fs::exists(plan().string() + ".2.autosave.lock"));
    ASSERT_TRUE(fs::exists(copy2));

    FakePlatform third_platform;
    third_platform.config = dir.path() / "config-3";
    App third(third_platform, args_of({"--layout", plan().string()}), nullptr);
    ASSERT_EQ(third.restore_offer, plan());
    third.restore_autosave();
    EXPECT_EQ(third.layout().name, "Second's");
    EXPECT_EQ(first.layout().name, "First's");
    // Its save takes its own copy away and leaves the first editor's.
    third.save_layout(false);
    EXPECT_EQ(third.status, "Saved " + plan().string());
    EXPECT_FALSE(fs::exists(copy2));
    EXPECT_EQ(layout_in(copy1).name, "First's");
}

// Reload theirs sets this version apart: the editor's autosaves go to
// another place from then on, the version set aside is offered until it is
// restored, and the save after that takes both copies away.
TEST_F(ChangedFile, ReloadTheirsSetsThisVersionApartUntilItIsRestored) {
    App &a = editor_on_plan();
    save_over_theirs(a, Answer::No);
    ASSERT_EQ(a.layout().name, "Theirs");
    ASSERT_EQ(a.restore_offer, plan());
    const fs::path set_aside = autosave_path(plan()), own = plan().string() + ".2.autosave";
    EXPECT_EQ(layout_in(set_aside).name, "Mine, later");

    ASSERT_TRUE(a.apply(rename_to("Theirs, edited")).ok());
    ASSERT_TRUE(a.autosave().ok());
    EXPECT_EQ(layout_in(set_aside).name, "Mine, later");
    EXPECT_EQ(layout_in(own).name, "Theirs, edited");

    // The edit since is unsaved: asked first, and No keeps it one undo away.
    platform.answers.push_back(Answer::No);
    a.restore_autosave();
    EXPECT_EQ(a.layout().name, "Mine, later");
    ASSERT_TRUE(a.undo().ok());
    EXPECT_EQ(a.layout().name, "Theirs, edited");
    ASSERT_TRUE(a.redo().ok());
    // Restored, it waits in its place until the plan is saved.
    ASSERT_TRUE(a.autosave().ok());
    EXPECT_EQ(layout_in(set_aside).name, "Mine, later");
    a.save_layout(false);
    EXPECT_EQ(a.status, "Saved " + plan().string());
    EXPECT_EQ(layout_in(plan()).name, "Mine, later");
    EXPECT_FALSE(fs::exists(set_aside));
    EXPECT_FALSE(fs::exists(own));
}

// The version set aside outlives its editor: the next one that opens the
// plan offers it, also after a save in between, until the user dismisses it.
TEST_F(ChangedFile, AVersionSetAsideOutlivesItsEditorUntilDismissed) {
    {
        App &a = editor_on_plan();
        save_over_theirs(a, Answer::No);
        ASSERT_EQ(a.restore_offer, plan());
        // Theirs edited and saved: the offer goes, the version set aside stays.
        ASSERT_TRUE(a.apply(rename_to("Theirs, edited")).ok());
        a.save_layout(false);
        EXPECT_FALSE(a.restore_offer);
        app.reset();
    }
    App &b = start({"--layout", plan().string()});
    ASSERT_EQ(b.restore_offer, plan());
    const std::string text = b.restore_offer_text();
    EXPECT_TRUE(text.starts_with("Unsaved changes of p.cv-layout.json from ")) << text;
    EXPECT_NE(text.find("; p.cv-layout.json was saved later, at "), std::string::npos) << text;
    Driver d(b);
    d.frames(2);
    EXPECT_EQ(d.widget("status-restore").tip, text);
    EXPECT_EQ(d.widget("status-restore-dismiss").tip, "Discard");
    d.click("status-restore-dismiss");
    d.frames(1);
    EXPECT_FALSE(b.restore_offer);
    EXPECT_FALSE(fs::exists(autosave_path(plan())));
    EXPECT_EQ(b.layout().name, "Theirs, edited");
    app.reset();
    EXPECT_FALSE(start({"--layout", plan().string()}).restore_offer);
}

// The offer says when the plan was saved as its files are after each
// change the editor makes or sees: Reload theirs, the focus' look at a
// file another program touched, an autosave, a save. Frames in between
// read what was worked out and look at no file. In process, and with the
// window's reads and autosaves off the frame.
TEST_F(ChangedFile, TheOffersTimesFollowItsFilesAndFramesLookAtNone) {
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "off the frame" : "in process");
        app.reset();
        for (const auto &entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with("p.cv-layout.json."))
                fs::remove(entry.path());
        App &a = editor_on_plan();
        a.open_off_frame = a.autosave_off_frame = window;
        // The frames' stages until the read and the autosave are in.
        auto settle = [&] {
            for (int i = 0; i < 5000 && (a.opening || a.autosaving || a.file_watch.comparing); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                a.logic();
            }
        };
        save_over_theirs(a, Answer::No);
        settle();
        ASSERT_EQ(a.layout().name, "Theirs");
        ASSERT_EQ(a.restore_offer, plan());
        const auto kept_at = fs::last_write_time(autosave_path(plan()));
        // Whether the offer says the plan was saved after the copy; what it
        // kept equals what the files give now.
        auto saved_later = [&] {
            const std::string text = a.restore_offer_text();
            a.restore_offer_files_changed();
            EXPECT_EQ(text, a.restore_offer_text()) << "kept, and as the files are";
            if (text.find("; p.cv-layout.json was saved later, at ") != std::string::npos)
                return true;
            EXPECT_NE(text.find("; p.cv-layout.json was last saved before them, at "),
                      std::string::npos)
                << text;
            return false;
        };
        auto focus = [&] {
            a.input.focus_gained = true;
            a.logic();
            a.input = FrameInput{};
            settle();
        };
        // Theirs was read before this version was set aside.
        fs::last_write_time(plan(), kept_at - std::chrono::hours(1));
        focus();
        EXPECT_FALSE(saved_later());

        Driver d(a);
        d.frames(1);
        const std::uint64_t looked = a.restore_offer_lookups;
        d.frames(10);
        EXPECT_EQ(a.restore_offer_lookups, looked) << "frames with the offer up looked at its files";
        EXPECT_EQ(d.widget("status-restore").tip, a.restore_offer_text());

        // Another program wrote the same bytes an hour after the copy: the
        // look that finds it dates the plan anew.
        fs::last_write_time(plan(), kept_at + std::chrono::hours(1));
        focus();
        EXPECT_TRUE(saved_later());
        d.frames(1);
        EXPECT_EQ(d.widget("status-restore").tip, a.restore_offer_text());

        // Another version, older than the copy, read again as nothing here
        // was unsaved.
        ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs, again")).ok());
        fs::last_write_time(plan(), kept_at - std::chrono::hours(2));
        focus();
        ASSERT_EQ(a.layout().name, "Theirs, again");
        ASSERT_EQ(a.restore_offer, plan());
        EXPECT_FALSE(saved_later());

        // The autosave's write looks at the files again.
        ASSERT_TRUE(a.apply(rename_to("Theirs, mine")).ok());
        fs::last_write_time(plan(), kept_at + std::chrono::hours(2));
        if (window) {
            a.start_autosave();
            settle();
        } else {
            ASSERT_TRUE(a.autosave().ok());
        }
        EXPECT_TRUE(saved_later());

        // Saved, the offer goes from the status line.
        a.save_layout(false);
        ASSERT_EQ(a.status, "Saved " + plan().string());
        d.frames(1);
        EXPECT_FALSE(d.shown("status-restore"));
    }
}

// The question closed without a button: nothing is written, no dialog
// follows, and the status line says that the plan was not saved.
TEST_F(ChangedFile, ClosingTheQuestionSavesNothingAndSaysSo) {
    App &a = editor_on_plan();
    save_over_theirs(a, Answer::Closed);
    EXPECT_EQ(platform.questions_asked.size(), 1u);
    EXPECT_TRUE(platform.dialogs_shown.empty());
    EXPECT_EQ(a.status,
              "Not saved: the question about another program's change to p.cv-layout.json "
              "was closed without an answer.");
    EXPECT_EQ(layout_in(plan()).name, "Theirs");
    EXPECT_EQ(a.layout().name, "Mine, later");
    EXPECT_TRUE(a.layout_dirty());
    EXPECT_FALSE(fs::exists(autosave_path(plan())));
}

// ---- the real window -------------------------------------------------------------------

class ChangedFileWindow : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path plan() const { return dir.path() / "p.cv-layout.json"; }
    fs::path bin() const { return dir.path() / "bin"; }
    std::unique_ptr<GuiProcess> start(std::uint16_t port, const std::string &config) {
        const char *path = std::getenv("PATH");
        return std::make_unique<GuiProcess>(
            std::vector<std::string>{plan().string(), "--port", std::to_string(port)},
            dir.path() / config,
            std::vector<std::string>{"PATH=" + bin().string() + ":" +
                                     (path ? path : "/usr/bin:/bin")});
    }
    bool shows_plan(GuiProcess &g, bool unsaved = false) {
        const std::string title =
            unsaved ? "p.cv-layout.json • — Corvane" : "p.cv-layout.json — Corvane";
        return wait_until([&] { return g.window_name() == title; });
    }
};

// cv-mcp and then a plain write replace the open plan's file: each Save
// asks, naming the file, and each answer does what its button says.
TEST_F(ChangedFileWindow, SaveAsksAndEachAnswerDoesWhatItSays) {
    const fs::path asked = dir.path() / "asked.txt", answer = dir.path() / "answer.txt",
                   other = dir.path() / "other.cv-layout.json";
    // zenity: a question notes its arguments and answers answer.txt; a file
    // dialog answers answer.txt.file.
    put_script(bin(), "zenity",
               "case \"$1\" in\n"
               "--question) printf '%s\\n' \"$@\" > " +
                   asked.string() + ".part; mv " + asked.string() + ".part " + asked.string() +
                   "; cat " + answer.string() +
                   ";;\n"
                   "*) cat " +
                   answer.string() +
                   ".file;;\n"
                   "esac\n");
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Mine")).ok());
    const std::uint16_t port = free_port();
    auto g = start(port, "config");
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(shows_plan(*g)) << g->window_name();

    // cv-mcp on the same file renames the plan and writes it.
    {
        mcp::test::McpProcess mcp({"--layout", plan().string()}, CV_MCP_EXE);
        mcp.send(
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"edit","arguments":{"command":{"op":"set_properties","name":"FromMcp","notes":""}}}})");
        const auto line = mcp.line();
        ASSERT_TRUE(line) << mcp.stderr_text();
        ASSERT_EQ(line->find("\"isError\":true"), std::string::npos) << *line;
    }
    ASSERT_EQ(layout_in(plan()).name, "FromMcp");

    // Keep mine: this version over theirs.
    std::ofstream(answer) << "Keep mine\n";
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return fs::exists(asked); })) << g->stderr_text();
    const std::string question = file_text(asked);
    EXPECT_NE(question.find("--text=p.cv-layout.json in " + dir.path().string() +
                            " was changed by another program since it was opened or saved here."),
              std::string::npos)
        << question;
    EXPECT_NE(
        question.find(
            "--extra-button=Keep mine\n--extra-button=Reload theirs\n--extra-button=Save as…\n"),
        std::string::npos)
        << question;
    ASSERT_TRUE(wait_until([&] {
        return probed_value(*g, "status-line") == "Saved " + plan().string();
    })) << probed_value(*g, "status-line");
    EXPECT_EQ(layout_in(plan()).name, "Mine");

    // Reload theirs: the file as it is now, and the unsaved piece laid here
    // offered back from the autosave.
    ASSERT_TRUE(lay_piece(port, 0));
    ASSERT_TRUE(shows_plan(*g, true));
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs")).ok());
    fs::remove(asked);
    std::ofstream(answer) << "Reload theirs\n";
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return g->probed("status-restore").has_value(); }))
        << probed_value(*g, "status-line");
    EXPECT_TRUE(fs::exists(asked));
    EXPECT_TRUE(shows_plan(*g)) << g->window_name();
    EXPECT_NE(first_reply(port, "viewer", R"({"type":"Query","what":"layout"})", "QueryResult")
                  .find(R"("layout":"Theirs")"),
              std::string::npos);
    EXPECT_EQ(layout_in(plan()).name, "Theirs");
    EXPECT_TRUE(layout_in(plan()).edges.empty());
    ASSERT_TRUE(g->click("status-restore").ok());
    ASSERT_TRUE(shows_plan(*g, true)) << g->window_name();

    // Save as…: this version into another file, theirs left as it is.
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs, later")).ok());
    fs::remove(asked);
    std::ofstream(answer) << "Save as…\n";
    std::ofstream(answer.string() + ".file") << other.string() << "\n";
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] {
        return probed_value(*g, "status-line") == "Saved " + other.string();
    })) << probed_value(*g, "status-line");
    EXPECT_TRUE(fs::exists(asked));
    const Layout mine = layout_in(other);
    EXPECT_EQ(mine.name, "Mine");
    EXPECT_FALSE(mine.edges.empty());
    EXPECT_EQ(layout_in(plan()).name, "Theirs, later");
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
}

// zenity: each question's arguments go after the others into `asked`, and
// it answers what `answer` holds, ending as zenity does for a button of
// its own or a closed box (an empty `answer`); a file dialog answers
// `answer`.file (none there: cancelled).
void put_answering_zenity(const fs::path &bin, const fs::path &asked, const fs::path &answer) {
    put_script(bin, "zenity",
               "case \"$1\" in\n"
               "--question) printf '%s\\n' \"$@\" >> " +
                   asked.string() + "; cat " + answer.string() +
                   "; exit 1;;\n"
                   "*) cat " +
                   answer.string() +
                   ".file;;\n"
                   "esac\n");
}

// How many questions `asked` holds.
std::size_t questions_in(const fs::path &asked) {
    const std::string text = file_text(asked);
    std::size_t n = 0;
    for (auto at = text.find("--question\n"); at != std::string::npos;
         at = text.find("--question\n", at + 1))
        ++n;
    return n;
}

// The trains file beside the plan, written over by another program, is
// asked about at Save as the plan is; both changed, one question names both.
TEST_F(ChangedFileWindow, TheTrainsFileIsAskedAboutWithThePlan) {
    const fs::path asked = dir.path() / "asked.txt", answer = dir.path() / "answer.txt",
                   trains = dir.path() / "p.cv-trains.json";
    put_answering_zenity(bin(), asked, answer);
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Mine")).ok());
    ASSERT_TRUE(save_trains_file(trains, trains_with("mine")).ok());
    const std::uint16_t port = free_port();
    auto g = start(port, "config");
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(shows_plan(*g)) << g->window_name();

    // Only the trains file changed: Keep mine writes both.
    ASSERT_TRUE(lay_piece(port, 0));
    ASSERT_TRUE(save_trains_file(trains, trains_with("theirs")).ok());
    std::ofstream(answer) << "Keep mine\n";
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return shows_plan(*g) && vehicle_of(trains) == "mine"; }))
        << probed_value(*g, "status-line");
    EXPECT_EQ(questions_in(asked), 1u);
    EXPECT_NE(file_text(asked).find("--text=p.cv-trains.json in " + dir.path().string() +
                                    " was changed by another program since it was opened or "
                                    "saved here."),
              std::string::npos)
        << file_text(asked);
    EXPECT_FALSE(layout_in(plan()).edges.empty());

    // Both changed: one question, and Reload theirs opens both as they are.
    ASSERT_TRUE(lay_piece(port, 500));
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs")).ok());
    ASSERT_TRUE(save_trains_file(trains, trains_with("theirs")).ok());
    std::ofstream(answer) << "Reload theirs\n";
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return g->probed("status-restore").has_value(); }))
        << probed_value(*g, "status-line");
    EXPECT_EQ(questions_in(asked), 2u);
    EXPECT_NE(file_text(asked).find("--text=p.cv-layout.json in " + dir.path().string() +
                                    " and its trains file p.cv-trains.json in " +
                                    dir.path().string() + " were changed by another program"),
              std::string::npos)
        << file_text(asked);
    EXPECT_EQ(probed_value(*g, "status-line"),
              "Opened " + plan().string() + " with " + trains.string());
    EXPECT_EQ(vehicle_of(trains), "theirs");
    EXPECT_EQ(layout_in(plan()).name, "Theirs");
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
}

// Coming back to the editor after another program wrote the plan: with
// nothing unsaved the editor opens theirs and says so; with unsaved
// changes it asks, once for each change; nothing changed, nothing is said.
TEST_F(ChangedFileWindow, FocusTellsWhatAnotherProgramWroteMeanwhile) {
    const fs::path asked = dir.path() / "asked.txt", answer = dir.path() / "answer.txt";
    put_answering_zenity(bin(), asked, answer);
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Mine")).ok());
    const std::uint16_t port = free_port();
    auto g = start(port, "config");
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(shows_plan(*g)) << g->window_name();
    auto layout_shown = [&] {
        return first_reply(port, "viewer", R"({"type":"Query","what":"layout"})", "QueryResult");
    };

    // Away and back with nothing changed.
    ASSERT_TRUE(g->focus(false).ok());
    ASSERT_TRUE(g->focus(true).ok());
    EXPECT_NE(layout_shown().find(R"("layout":"Mine")"), std::string::npos);
    EXPECT_FALSE(g->probed("info-message").has_value());

    // Written meanwhile, nothing unsaved here: opened as it is, and told.
    ASSERT_TRUE(g->focus(false).ok());
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs")).ok());
    ASSERT_TRUE(g->focus(true).ok());
    ASSERT_TRUE(wait_until([&] { return g->probed("info-message").has_value(); }))
        << probed_value(*g, "status-line");
    EXPECT_EQ(probed_value(*g, "info-message"),
              "p.cv-layout.json in " + dir.path().string() +
                  " was changed by another program. There were no unsaved changes here, so the "
                  "editor opened it again as it is now.");
    EXPECT_NE(layout_shown().find(R"("layout":"Theirs")"), std::string::npos);
    EXPECT_FALSE(fs::exists(asked));
    ASSERT_TRUE(g->click("act-ok").ok());
    ASSERT_TRUE(wait_until([&] { return !g->probed("info-message").has_value(); }));

    // Unsaved changes: asked. Save as…, its dialog cancelled, writes
    // nothing, and the same change is not asked about again.
    ASSERT_TRUE(lay_piece(port, 0));
    ASSERT_TRUE(g->focus(false).ok());
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs, later")).ok());
    std::ofstream(answer) << "Save as…\n";
    ASSERT_TRUE(g->focus(true).ok());
    ASSERT_TRUE(wait_until([&] { return questions_in(asked) == 1; })) << probed_value(*g, "status-line");
    ASSERT_TRUE(g->focus(false).ok());
    ASSERT_TRUE(g->focus(true).ok());
    ASSERT_TRUE(lay_piece(port, 500));
    EXPECT_EQ(questions_in(asked), 1u);
    EXPECT_EQ(layout_in(plan()).name, "Theirs, later");

    // Another change is asked about; Keep mine writes this version.
    ASSERT_TRUE(g->focus(false).ok());
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs, again")).ok());
    std::ofstream(answer) << "Keep mine\n";
    ASSERT_TRUE(g->focus(true).ok());
    ASSERT_TRUE(wait_until([&] { return shows_plan(*g); })) << probed_value(*g, "status-line");
    EXPECT_EQ(questions_in(asked), 2u);
    const Layout mine = layout_in(plan());
    EXPECT_EQ(mine.name, "Theirs");
    EXPECT_EQ(mine.edges.size(), 2u);
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
}

// Reload theirs after Ctrl+S: the version set aside is offered, and the
// editor's next autosave (here the one it writes as it ends, after one
// more edit) goes elsewhere. The question closed without a button writes
// nothing, opens no dialog, and the status line says so.
TEST_F(ChangedFileWindow, ReloadTheirsKeepsMineApartAndAClosedQuestionSavesNothing) {
    const fs::path asked = dir.path() / "asked.txt", answer = dir.path() / "answer.txt",
                   other = dir.path() / "other.cv-layout.json";
    put_answering_zenity(bin(), asked, answer);
    std::ofstream(answer.string() + ".file") << other.string() << "\n";
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Mine")).ok());
    const std::uint16_t port = free_port();
    auto g = start(port, "config");
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(shows_plan(*g)) << g->window_name();

    // Closed: theirs stays, this version stays unsaved here.
    ASSERT_TRUE(lay_piece(port, 0));
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs")).ok());
    std::ofstream(answer) << "";
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] {
        return probed_value(*g, "status-line") ==
               "Not saved: the question about another program's change to p.cv-layout.json was "
               "closed without an answer.";
    })) << probed_value(*g, "status-line");
    EXPECT_EQ(questions_in(asked), 1u);
    EXPECT_TRUE(shows_plan(*g, true)) << g->window_name();
    EXPECT_EQ(layout_in(plan()).name, "Theirs");
    EXPECT_FALSE(fs::exists(other));

    // Reload theirs: this version waits apart from the autosaves that follow.
    std::ofstream(answer) << "Reload theirs\n";
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return g->probed("status-restore").has_value(); }))
        << probed_value(*g, "status-line");
    ASSERT_TRUE(shows_plan(*g)) << g->window_name();
    const fs::path set_aside = autosave_path(plan());
    const Layout mine = layout_in(set_aside);
    const std::string mine_text = file_text(set_aside);
    EXPECT_EQ(mine.name, "Mine");
    ASSERT_FALSE(mine.edges.empty());
    ASSERT_TRUE(lay_piece(port, 500));
    ASSERT_TRUE(shows_plan(*g, true));
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
    EXPECT_EQ(file_text(set_aside), mine_text);
    const Layout theirs = layout_in(plan().string() + ".2.autosave");
    EXPECT_EQ(theirs.name, "Theirs");
    EXPECT_EQ(theirs.edges.size(), mine.edges.size());
    EXPECT_FALSE(fs::exists(other));
}

// A second editor on the plan is told who holds it; each keeps its unsaved
// changes in an autosave of its own, and the holds go with the editors.
TEST_F(ChangedFileWindow, ASecondEditorIsToldAndEachAutosavesApart) {
    ASSERT_TRUE(save_layout_file(plan(), new_layout("P")).ok());
    const std::uint16_t port_a = free_port(), port_b = free_port();
    auto a = start(port_a, "config-a");
    ASSERT_TRUE(a->window()) << a->stderr_text();
    ASSERT_TRUE(shows_plan(*a));
    auto b = start(port_b, "config-b");
    ASSERT_TRUE(b->window()) << b->stderr_text();
    ASSERT_TRUE(wait_until([&] { return b->probed("info-message").has_value(); }))
        << b->stderr_text();
    EXPECT_EQ(probed_value(*b, "info-title"), "Open in another editor");
    EXPECT_TRUE(probed_value(*b, "info-message")
                    .starts_with("p.cv-layout.json is open in another editor too (process " +
                                 std::to_string(a->pid()) + ")."))
        << probed_value(*b, "info-message");
    EXPECT_FALSE(a->probed("info-message").has_value());
    EXPECT_TRUE(b->screenshot(dir.path() / "held.png").ok());

    ASSERT_TRUE(wait_until([&] { return LineClient(port_a).ok() && LineClient(port_b).ok(); }));
    ASSERT_TRUE(lay_piece(port_a, 0));
    ASSERT_TRUE(lay_piece(port_b, 0));
    ASSERT_TRUE(lay_piece(port_b, 500));
    // Ended as a session ends: each writes its autosave.
    EXPECT_EQ(b->terminate(), 0) << b->stderr_text();
    EXPECT_EQ(a->terminate(), 0) << a->stderr_text();
    const Layout kept_a = layout_in(autosave_path(plan()));
    const Layout kept_b = layout_in(plan().string() + ".2.autosave");
    EXPECT_FALSE(kept_a.edges.empty());
    EXPECT_EQ(kept_b.edges.size(), 2 * kept_a.edges.size());
    EXPECT_FALSE(fs::exists(plan().string() + ".autosave.lock"));
    EXPECT_FALSE(fs::exists(plan().string() + ".2.autosave.lock"));
}

// Editors A, B and C on one plan with unsaved pieces; B is killed, C and
// then A save (A keeping its version over C's). A fourth editor offers
// B's changes although the plan was saved after them, and says so;
// restored and saved, they are the plan and B's copy is gone.
TEST_F(ChangedFileWindow, ACrashedEditorsChangesAreOfferedAfterOthersSaved) {
    const fs::path asked = dir.path() / "asked.txt", answer = dir.path() / "answer.txt",
                   b_copy = plan().string() + ".2.autosave";
    put_answering_zenity(bin(), asked, answer);
    std::ofstream(answer) << "Keep mine\n";
    ASSERT_TRUE(save_layout_file(plan(), new_layout("P")).ok());
    const std::uint16_t port_a = free_port(), port_b = free_port(), port_c = free_port();
    auto a = start(port_a, "config-a");
    ASSERT_TRUE(a->window()) << a->stderr_text();
    ASSERT_TRUE(shows_plan(*a));
    auto b = start(port_b, "config-b");
    ASSERT_TRUE(b->window()) << b->stderr_text();
    ASSERT_TRUE(wait_until([&] { return b->probed("info-message").has_value(); }));
    auto c = start(port_c, "config-c");
    ASSERT_TRUE(c->window()) << c->stderr_text();
    ASSERT_TRUE(wait_until([&] { return c->probed("info-message").has_value(); }));
    ASSERT_TRUE(c->click("act-ok").ok());
    ASSERT_TRUE(wait_until([&] { return !c->probed("info-message").has_value(); }));
    ASSERT_TRUE(wait_until([&] {
        return LineClient(port_a).ok() && LineClient(port_b).ok() && LineClient(port_c).ok();
    }));
    ASSERT_TRUE(lay_piece(port_a, 0));
    for (int x : {0, 500})
        ASSERT_TRUE(lay_piece(port_b, x));
    for (int x : {0, 500, 1000})
        ASSERT_TRUE(lay_piece(port_c, x));

    // B's autosave comes within 30 s of its start; then B dies.
    ASSERT_TRUE(wait_until([&] { return fs::exists(b_copy); }, std::chrono::seconds(45)));
    const Layout kept_b = layout_in(b_copy);
    ASSERT_FALSE(kept_b.edges.empty());
    b->kill_hard();

    ASSERT_TRUE(c->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return shows_plan(*c); })) << probed_value(*c, "status-line");
    ASSERT_TRUE(a->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return shows_plan(*a); })) << probed_value(*a, "status-line");
    EXPECT_EQ(questions_in(asked), 1u);
    const Layout saved = layout_in(plan());
    ASSERT_EQ(saved.edges.size() * 2, kept_b.edges.size());
    ASSERT_TRUE(fs::exists(b_copy));
    ASSERT_LT(fs::last_write_time(b_copy), fs::last_write_time(plan()));

    auto d = start(free_port(), "config-d");
    ASSERT_TRUE(d->window()) << d->stderr_text();
    ASSERT_TRUE(wait_until([&] { return d->probed("info-message").has_value(); }));
    EXPECT_TRUE(probed_value(*d, "info-message")
                    .starts_with("p.cv-layout.json is open in another editor too (process " +
                                 std::to_string(a->pid()) + ", " + std::to_string(c->pid()) + ")."))
        << probed_value(*d, "info-message");
    ASSERT_TRUE(d->click("act-ok").ok());
    ASSERT_TRUE(wait_until([&] { return !d->probed("info-message").has_value(); }));
    ASSERT_TRUE(d->probed("status-restore").has_value());
    const std::string tip = d->probed("status-restore")->tip;
    EXPECT_TRUE(tip.starts_with("Unsaved changes of p.cv-layout.json from ")) << tip;
    EXPECT_NE(tip.find("; p.cv-layout.json was saved later, at "), std::string::npos) << tip;
    ASSERT_TRUE(d->click("status-restore").ok());
    ASSERT_TRUE(shows_plan(*d, true)) << d->window_name();
    ASSERT_TRUE(d->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return shows_plan(*d); })) << probed_value(*d, "status-line");
    EXPECT_EQ(layout_in(plan()).edges.size(), kept_b.edges.size());
    EXPECT_FALSE(fs::exists(b_copy));
    EXPECT_EQ(questions_in(asked), 1u);
    for (auto *g : {&a, &c, &d})
        EXPECT_EQ((*g)->terminate(), 0) << (*g)->stderr_text();
}

// An editor killed while it held the plan leaves its lock file: the next
// editor is told of nobody and holds the plan in its place.
TEST_F(ChangedFileWindow, ACrashedHolderWarnsNobody) {
    ASSERT_TRUE(save_layout_file(plan(), new_layout("P")).ok());
    const fs::path lock = plan().string() + ".autosave.lock";
    long crashed_pid = 0;
    {
        auto crashed = start(free_port(), "config-a");
        crashed_pid = crashed->pid();
        ASSERT_TRUE(crashed->window()) << crashed->stderr_text();
        ASSERT_TRUE(shows_plan(*crashed));
        crashed->kill_hard();
        // Its process, then the port it listened on.
        ASSERT_TRUE(file_text(lock).starts_with(std::to_string(crashed->pid()) + "\nlistening on 127.0.0.1:"))
            << file_text(lock);
    }
    auto g = start(free_port(), "config-b");
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(wait_until([&] { return probed_value(*g, "status-line").starts_with("Opened "); }))
        << probed_value(*g, "status-line");
    EXPECT_FALSE(g->probed("info-message").has_value());
    EXPECT_TRUE(file_text(lock).starts_with(std::to_string(g->pid()) + "\n")) << file_text(lock);
    EXPECT_EQ(file_text(lock).find(std::to_string(crashed_pid)), std::string::npos) << file_text(lock);
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
    EXPECT_FALSE(fs::exists(lock));
}

// cv-mcp --layout on the plan while the editor holds it with a piece
// unsaved: told at start (the instructions and its standard error) and at
// open_layout which editor holds it and the port its edits belong
// through. Its piece reaches the file; the editor's Ctrl+S asks and says
// what that version added, so that Keep mine is not a blind choice.
TEST_F(ChangedFileWindow, AFileSessionIsToldOfTheEditorAndTheQuestionSaysWhatItAdded) {
    HeldZenity zenity(bin(), dir.path());
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Mine")).ok());
    const std::uint16_t port = free_port();
    auto g = start(port, "config");
    ASSERT_TRUE(g->window()) << g->stderr_text();
    ASSERT_TRUE(shows_plan(*g)) << g->window_name();
    ASSERT_TRUE(wait_until([&] { return LineClient(port).ok(); }));
    ASSERT_TRUE(lay_piece(port, 0));

    const std::string addr = "127.0.0.1:" + std::to_string(port);
    const std::string told = plan().string() + " is open in the Corvane editor (process " +
                             std::to_string(g->pid()) +
                             "), which may hold unsaved changes of it: edits of this plan belong "
                             "through its port, " +
                             addr + " (cv-mcp --sim " + addr + ", without --layout)";
    mcp::test::McpProcess mcp({"--layout", plan().string()}, CV_MCP_EXE);
    mcp.send(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
    auto line = mcp.line();
    ASSERT_TRUE(line);
    EXPECT_NE(line->find("Warning: " + told), std::string::npos) << *line;
    mcp.send(
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"open_layout","arguments":{"path":")" +
        plan().string() + R"("}}})");
    line = mcp.line();
    ASSERT_TRUE(line);
    EXPECT_NE(line->find(told), std::string::npos) << *line;
    mcp.send(
        R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"edit","arguments":{"command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188","pose":{"pos":{"x":0,"y":300},"heading":0}}}}})");
    line = mcp.line();
    ASSERT_TRUE(line);
    ASSERT_EQ(line->find("\"isError\":true"), std::string::npos) << *line;
    EXPECT_NE(
        mcp.stderr_until("warning: " + told, std::chrono::seconds(5)).find("warning: " + told),
        std::string::npos);
    ASSERT_EQ(layout_in(plan()).edges.size(), 1u);

    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(zenity.wait_shown(1)) << probed_value(*g, "status-line");
    EXPECT_NE(
        zenity.asked().find("was changed by another program since it was opened or saved here. "),
        std::string::npos)
        << zenity.asked();
    EXPECT_NE(
        zenity.asked().find(" Their version, against the one read or saved here: 1 piece added ("),
        std::string::npos)
        << zenity.asked();
    EXPECT_NE(zenity.asked().find("), 0 removed, 0 moved or changed.\n"), std::string::npos)
        << zenity.asked();
    ASSERT_TRUE(zenity.answer("Reload theirs"));
    ASSERT_TRUE(wait_until([&] { return g->probed("status-restore").has_value(); }))
        << probed_value(*g, "status-line");
    EXPECT_EQ(layout_in(plan()).edges.size(), 1u);
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
}

} // namespace
} // namespace cv::gui::test
