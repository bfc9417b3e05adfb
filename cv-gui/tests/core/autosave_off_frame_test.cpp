// The autosave every 30 s written by a job, as in the editor's window: the
// copy holds the plan of the moment it was due, a refusal is told by the
// frame that takes the outcome, and a copy still being written when the
// plan is saved, dropped or closed lands before them, never after.

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/files/autosave.hpp"
#include "app/core/storage.hpp"
#include "app_fixture.hpp"
#include "cv/edit/command.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/file_text.hpp"
#include "cv/testing/sculpted_plan.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

using cv::test::file_text;

class AutosaveOffFrame : public AppTest {
  protected:
    Path file(const std::string &name) const { return dir.path() / name; }
    // The editor on `plan`, edited once, its autosave written off the frame.
    App &edited(const Path &plan) {
        App &a = start({"--no-start"});
        a.autosave_off_frame = true;
        a.open_layout(plan);
        EXPECT_EQ(a.layout_path(), plan) << a.status;
        add_layer(a, "Hill");
        return a;
    }
    void add_layer(App &a, const std::string &name) {
        edit::AddLayer layer;
        layer.name = name;
        ASSERT_TRUE(a.apply(edit::EditCommand(layer)).ok());
    }
    // The 30 s wait over and the settings written: the autosave's job starts.
    void save_due(App &a) {
        platform.advance(kSaveInterval);
        ASSERT_TRUE(a.save_due());
        Storage settings;
        a.save(settings);
    }
    // Frames until the job's outcome is taken, at most a minute.
    static void until_taken(App &a) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (a.autosaving && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            a.logic();
        }
        ASSERT_FALSE(a.autosaving) << "the autosave did not end";
    }
};

// The copy is the plan as it was when due, whatever the user did while it
// was written; the next one holds the edits since.
TEST_F(AutosaveOffFrame, TheCopyHoldsThePlanOfTheMomentItWasDue) {
    const Path plan = file("a.cv-layout.json"), copy = file("a.cv-layout.json.autosave");
    ASSERT_TRUE(save_layout_file(plan, new_layout("A")).ok());
    App &a = edited(plan);
    save_due(a);
    const std::string due = layout_to_json(a.layout()) + "\n";
    ASSERT_TRUE(a.autosaving);
    add_layer(a, "Pond");
    until_taken(a);
    EXPECT_EQ(file_text(copy), due);
    EXPECT_FALSE(a.file_error);

    save_due(a);
    until_taken(a);
    EXPECT_EQ(file_text(copy), layout_to_json(a.layout()) + "\n");
    a.save_layout(false);
    EXPECT_FALSE(fs::exists(copy));
}

// A refusal beside the plan: the copy goes to the configuration folder and
// the frame that takes the outcome tells it, once per cause; the name
// taken there is held for the next copies, which go beside the plan again
// once its folder takes them, the kept copy then removed.
TEST_F(AutosaveOffFrame, ARefusalIsToldByTheFrameAndTheCopyKeptElsewhere) {
    const Path plan = file("a.cv-layout.json"), copy = file("a.cv-layout.json.autosave");
    ASSERT_TRUE(save_layout_file(plan, new_layout("A")).ok());
    // A folder in the copy's place refuses it.
    fs::create_directories(copy / "in the way");
    App &a = edited(plan);
    save_due(a);
    until_taken(a);
    const Path kept = *platform.config / "untitled.cv-layout.json.autosave";
    EXPECT_EQ(file_text(kept), layout_to_json(a.layout()) + "\n");
    ASSERT_TRUE(a.file_error);
    EXPECT_TRUE(a.file_error->text.starts_with("Cannot autosave to " + dir.path().string() + ": "))
        << a.file_error->text;
    EXPECT_TRUE(a.file_error->text.ends_with("; the changes are kept in " + kept.string()))
        << a.file_error->text;
    EXPECT_EQ(fallback_plan(*platform.config / "untitled.cv-layout.json"), fs::absolute(plan));

    // Again: the same name, no second notice.
    a.file_error.reset();
    add_layer(a, "Pond");
    save_due(a);
    until_taken(a);
    EXPECT_FALSE(a.file_error);
    EXPECT_EQ(file_text(kept), layout_to_json(a.layout()) + "\n");
    EXPECT_FALSE(fs::exists(*platform.config / "untitled-2.cv-layout.json.autosave"));

    fs::remove_all(copy);
    save_due(a);
    until_taken(a);
    EXPECT_EQ(file_text(copy), layout_to_json(a.layout()) + "\n");
    EXPECT_FALSE(fs::exists(kept));
}

// An autosave still writing when the user saves, says No to saving (on
// opening another plan, on closing the window) or saves under another
// name: its copy lands before, so the save or the drop that follows has
// the last word, and no copy of what was saved or dropped comes back
// after. The plan is large enough that its copy is still being written
// when the user acts.
TEST_F(AutosaveOffFrame, ACopyStillWritingNeverLandsAfterASaveOrADrop) {
    struct Case {
        const char *what;
        std::function<void(App &, const Path &other)> act;
        bool copy_stays; // the old name's copy: kept changes of that file
    };
    const Case cases[] = {
        {"saved", [](App &a, const Path &) { a.save_layout(false); }, false},
        {"No, another plan opened",
         [this](App &a, const Path &other) {
             platform.answers.push_back(Answer::No);
             a.confirm_discard([&a, other] { a.open_layout(other); });
             EXPECT_EQ(a.layout_path(), other);
         },
         false},
        {"No, the window closed",
         [this](App &a, const Path &) {
             platform.answers.push_back(Answer::No);
             const int closed = platform.windows_closed;
             EXPECT_FALSE(a.allow_close());
             EXPECT_EQ(platform.windows_closed, closed + 1);
         },
         false},
        {"saved under another name",
         [this](App &a, const Path &) {
             platform.answers.push_back(std::optional<Path>(file("b.cv-layout.json")));
             a.save_layout(true);
             EXPECT_EQ(a.layout_path(), file("b.cv-layout.json"));
         },
         true},
    };
    const Path plan = file("hills.cv-layout.json"), copy = autosave_path(plan);
    const Path other = file("other.cv-layout.json");
    const Layout hills = cv::test::sculpted_plan(1024, 1024);
    ASSERT_TRUE(save_layout_file(plan, hills).ok());
    ASSERT_TRUE(save_layout_file(other, new_layout("Other")).ok());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        App &a = edited(plan);
        // The job waits until the user is about to act, so its copy is
        // still to be made and written when the act begins.
        std::promise<void> go;
        a.autosave_job_begins = [ready = go.get_future().share()] { ready.wait(); };
        save_due(a);
        const std::string due = layout_to_json(a.layout()) + "\n";
        ASSERT_TRUE(a.autosaving);
        EXPECT_FALSE(a.autosaving->finished());
        go.set_value();
        c.act(a, other);
        EXPECT_FALSE(a.autosaving);
        // Frames go on; nothing lands later.
        for (int i = 0; i < 5; ++i)
            a.logic();
        app.reset();
        if (c.copy_stays)
            EXPECT_EQ(file_text(copy), due);
        else
            EXPECT_FALSE(fs::exists(copy));
        EXPECT_FALSE(fs::exists(autosave_path(file("b.cv-layout.json"))));
        fs::remove(copy);
        fs::remove(file("b.cv-layout.json"));
        ASSERT_TRUE(save_layout_file(plan, hills).ok());
    }
}

} // namespace
} // namespace cv::gui::test
