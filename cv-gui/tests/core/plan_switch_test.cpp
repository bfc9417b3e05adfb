// One plan at a time: whatever way a plan becomes the open plan, nothing of
// the plan before stays (its trains, its simulator, its selection, tools,
// proposals and windows); files that fail say so in a notice that stays;
// kept changes are offered where the user sees them.

#include <fstream>

#include <gtest/gtest.h>

#include "app/canvas/track/connect_tool.hpp"
#include "app/core/files/autosave.hpp"
#include "app/core/files/file_errors.hpp"
#include "app_fixture.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/file_text.hpp"
#include "cv/testing/track.hpp"
#include "harness/driver.hpp"
#include "harness/editor_client.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

// One straight track "<name>.1" from (0, 0) to (300, 0).
Layout one_track(const std::string &name) {
    Layout l = new_layout(name);
    cv::test::add_straight(l, name + ".1", name + "-a", name + "-b", {0, 0}, {300, 0});
    return l;
}

using cv::test::file_text;

// The simulator's own view of its plan, as a client asking `layout` (the
// name, blocks, turnouts) and `geometry` (the edges) gets it.
std::string sim_layout(App &ed) {
    std::string out;
    for (const char *what : {"layout", "geometry"})
        out += json::to_text(ask_editor(
            ed, std::string(R"({"type":"Query","what":")") + what + R"(","args":{}})", "QueryResult"));
    return out;
}

class PlanSwitch : public AppTest {
  protected:
    Path file(const std::string &name) const { return dir.path() / name; }
    Path write_plan(const std::string &name) {
        const Path p = file(name + ".cv-layout.json");
        EXPECT_TRUE(save_layout_file(p, one_track(name)).ok());
        return p;
    }
    // Plan "a" with kept changes (renamed "a, later"), among the recent
    // files of the settings; an editor started without a plan.
    App &start_with_kept_changes(Storage &settings) {
        kept_plan = write_plan("a");
        EXPECT_TRUE(save_layout_file(autosave_path(kept_plan), one_track("a, later")).ok());
        fs::last_write_time(autosave_path(kept_plan), fs::last_write_time(kept_plan) + std::chrono::seconds(5));
        settings.set("recent_files", std::vector<std::string>{path_key(kept_plan)});
        return start({}, &settings);
    }
    Path kept_plan;
};

TEST_F(PlanSwitch, TheDemoLeavesNothingBehindInThePlanOpenedAfterIt) {
    App &a = start();
    a.start_demo();
    ASSERT_TRUE(a.run_mode);
    ASSERT_NE(sim_layout(a).find("\"B0\""), std::string::npos);

    const Path mine = write_plan("mine");
    a.open_layout(mine);
    // The simulator is the new plan's before any frame ran.
    const std::string seen = sim_layout(a);
    EXPECT_NE(seen.find("\"layout\": \"mine\""), std::string::npos) << seen.substr(0, 600);
    EXPECT_NE(seen.find("mine.1"), std::string::npos);
    EXPECT_EQ(seen.find("\"B0\""), std::string::npos) << seen;
    EXPECT_FALSE(a.run_mode);
    EXPECT_TRUE(a.trains.vehicles.empty());
    EXPECT_FALSE(a.trains_path);
    EXPECT_FALSE(a.trains_dirty);

    // Saving the plan writes no trains file: there are no trains.
    a.save_layout(false);
    EXPECT_EQ(a.status, "Saved " + mine.string());
    EXPECT_FALSE(fs::exists(file("mine.cv-trains.json")));
}

TEST_F(PlanSwitch, TrainsThePlanCannotPlaceAreToldOnOpening) {
    const Path demo = file("demo.cv-layout.json");
    ASSERT_TRUE(save_layout_file(demo, sim::demo::layout()).ok());
    TrainsFile t = sim::demo::trains();
    Placement ghost = t.placements.at(0);
    ghost.consist = "F9";
    t.placements.push_back(ghost);
    ASSERT_TRUE(save_trains_file(file("demo.cv-trains.json"), t).ok());
    App &a = start({"--no-start"});
    a.open_layout(demo);
    EXPECT_TRUE(a.status.starts_with("Opened " + demo.string() + " with ")) << a.status;
    EXPECT_NE(a.status.find("; Simulation: 1 trains placed; "), std::string::npos) << a.status;
    EXPECT_FALSE(a.trains_dirty);
}

TEST_F(PlanSwitch, EveryWayInTakesThePlansOwnTrainsOrNone) {
    const Path with = write_plan("with");
    TrainsFile own;
    Vehicle v;
    v.id = "own-loco";
    v.length_over_buffers_mm = 100;
    v.kind = LocoSpec{};
    own.vehicles.push_back(v);
    ASSERT_TRUE(save_trains_file(file("with.cv-trains.json"), own).ok());
    const Path without = write_plan("without");

    struct Way {
        const char *what;
        std::function<void(App &)> go;
        bool own_trains;
    };
    const Way ways[] = {
        {"open with trains", [&](App &ed) { ed.open_layout(with); }, true},
        {"open without", [&](App &ed) { ed.open_layout(without); }, false},
        {"recent plan", [&](App &ed) { ed.open_plan(without); }, false},
        {"new layout", [](App &ed) { ed.new_layout(); }, false},
        {"wizard", [](App &ed) { ed.create_layout(NewLayoutWizard{}); }, false},
    };
    for (const Way &w : ways) {
        SCOPED_TRACE(w.what);
        App &a = start();
        a.start_demo();
        w.go(a);
        EXPECT_FALSE(a.run_mode);
        if (w.own_trains) {
            ASSERT_EQ(a.trains.vehicles.size(), 1u);
            EXPECT_EQ(a.trains.vehicles[0].id, "own-loco");
            EXPECT_EQ(a.trains_path, file("with.cv-trains.json"));
        } else {
            EXPECT_TRUE(a.trains.vehicles.empty());
            EXPECT_TRUE(a.trains.placements.empty());
            EXPECT_FALSE(a.trains_path);
        }
        EXPECT_EQ(sim_layout(a).find("\"B0\""), std::string::npos);
    }
}

TEST_F(PlanSwitch, NothingOfTheOldPlansObjectsStays) {
    App &a = start({"--no-start"});
    a.replace_layout(one_track("old"), std::nullopt);
    a.selected_edges = {"old.1"};
    a.selection = Selection{Selection::Kind::TrackEnd, "old-a"};
    a.marked_end = EdgeEnd{"old.1", End::B};
    a.typed_value = "45";
    connect_tool_state::first(a).end = EdgeEnd{"old.1", End::A};
    a.grade_view.edge = "old.1";
    a.car_selection = CarSelection{};
    a.sketch_points = {{0, 0}, {10, 10}};
    a.height_prompt = "12";
    a.place_consist = "freight";
    a.hidden_nodes = {"old-a"};
    a.import_summary = ImportSummary{};
    a.frame_grid = FrameGridSettings{};

    // A client's proposal about the old plan: it is told, not left waiting.
    auto waiting = std::make_unique<LineClient>(a.sim_server->listen_addr->port);
    waiting->send(R"({"type":"Hello","client":"t","version":1,"role":"editor"})");
    waiting->send(
        R"({"type":"Edit","command":{"op":"delete","edges":["old.1"]},"propose":true,"request_id":7})");
    ASSERT_TRUE(wait_until([&] {
        a.logic();
        return a.proposal.has_value();
    }));

    a.replace_layout(one_track("new"), std::nullopt);
    EXPECT_TRUE(a.selected_edges.empty());
    EXPECT_EQ(a.selection, Selection{});
    EXPECT_FALSE(a.marked_end);
    EXPECT_TRUE(a.typed_value.empty());
    EXPECT_FALSE(connect_tool_state::first_end(a));
    EXPECT_FALSE(a.grade_view.edge);
    EXPECT_FALSE(a.car_selection);
    EXPECT_TRUE(a.sketch_points.empty());
    EXPECT_FALSE(a.height_prompt);
    EXPECT_FALSE(a.place_consist);
    EXPECT_TRUE(a.hidden_nodes.empty());
    EXPECT_FALSE(a.import_summary);
    EXPECT_FALSE(a.frame_grid);
    EXPECT_FALSE(a.proposal);
    bool told = false;
    wait_until([&] {
        while (auto l = waiting->poll_line())
            told = told || (l->find("\"request_id\":7") != std::string::npos &&
                            l->find("another plan was opened") != std::string::npos);
        return told;
    });
    EXPECT_TRUE(told);
}

TEST_F(PlanSwitch, FilesThatFailLeaveANoticeUntilDismissedOrTheNextPlanOpens) {
    write_plan("good");
    std::ofstream(file("broken.cv-layout.json")) << "{\n  \"format_version\": 1,\n  \"name\": \n}";
    struct Case {
        const char *what;
        Path path;
        const char *notice;
        const char *detail; // part of the details
    };
    const Case cases[] = {
        {"missing", file("missing.cv-layout.json"),
         "Cannot open missing.cv-layout.json: the file does not exist", "No such file"},
        {"a folder", dir.path(), nullptr, "Is a directory"},
        {"broken JSON", file("broken.cv-layout.json"),
         "Cannot open broken.cv-layout.json: it is not a Corvane layout the editor can read (see "
         "the details)",
         "json: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        App &a = start({"--layout", c.path.string()});
        ASSERT_TRUE(a.file_error);
        if (c.notice) {
            EXPECT_EQ(a.file_error->text, c.notice);
        }
        EXPECT_NE(a.file_error->details.find(c.path.string()), std::string::npos);
        EXPECT_NE(a.file_error->details.find(c.detail), std::string::npos) << a.file_error->details;
        // The listener's address does not take the message's place.
        EXPECT_TRUE(a.listening());
        EXPECT_TRUE(a.status.starts_with("Cannot open ")) << a.status;

        a.open_layout(file("good.cv-layout.json"));
        EXPECT_FALSE(a.file_error);
    }

    // A plan named without an option, and an import, at start the same way.
    const auto named = start({file("missing.cv-layout.json").string()}).file_error;
    ASSERT_TRUE(named);
    EXPECT_EQ(named->text, "Cannot open missing.cv-layout.json: the file does not exist");
    const auto imported = start({"--import", file("gone.any").string()}).file_error;
    ASSERT_TRUE(imported);
    EXPECT_TRUE(imported->text.starts_with("Cannot import gone.any: ")) << imported->text;

    // Shown in the status bar with the reason; dismissed there.
    App &a = start({"--layout", file("missing.cv-layout.json").string()});
    Driver d(a);
    d.frames(2);
    EXPECT_EQ(d.widget("status-error").value, a.file_error->text);
    EXPECT_FALSE(d.shown("status-line")); // the notice tells it
    EXPECT_NE(d.widget("status-listening").value.find("Listening on 127.0.0.1:"), std::string::npos);
    d.click("status-error-dismiss");
    d.frame();
    EXPECT_FALSE(a.file_error);
    EXPECT_FALSE(d.shown("status-error"));
}

TEST_F(PlanSwitch, FailedSavesAndImportsLeaveANoticeToo) {
    App &a = start({"--no-start"});
    a.replace_layout(one_track("p"), file("nowhere/p.cv-layout.json"));
    a.save_layout(false);
    ASSERT_TRUE(a.file_error);
    EXPECT_EQ(a.file_error->text, "Cannot save p.cv-layout.json: the folder to save it in does not exist");

    a.import_plans({ImportSpec{.path = file("gone.any").string(), .name = "gone"}});
    ASSERT_TRUE(a.file_error);
    EXPECT_TRUE(a.file_error->text.starts_with("Cannot import gone.any: ")) << a.file_error->text;
}

TEST(PlainReason, TheLoadersWordsInTheUsers) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"i/o: /a/b.json: No such file or directory", "the file does not exist"},
        {"i/o: /a/b.json: Permission denied", "you have no permission for this file or its folder"},
        {"i/o: /a/b.json: 9 bytes, more than the 8 a layout file may hold",
         "the file is too large to be a plan"},
        {"i/o: /a/b.json: Input/output error", "Input/output error"},
        {"json: line 3, column 12: expected a value", "it is not a Corvane layout the editor can read (see the details)"},
        {"unsupported format_version 7 (this build reads 1)", "it was saved by a newer version of Corvane"},
        {"unsupported format_version 18446744073709551615 (this build reads 1)",
         "it was saved by a newer version of Corvane"},
        {"unsupported format_version 0 (this build reads 1)",
         "it is not a Corvane layout the editor can read (see the details)"},
        {"damaged layout: e4 names node n9, which does not exist", "the plan in it is damaged (see the details)"},
    };
    i18n::set_language(i18n::Language::En);
    for (const auto &[error, reason] : cases)
        EXPECT_EQ(plain_reason(FileAction::Open, error), reason) << error;
}

// Only a higher version is a newer one: a version that is no number, a
// version 0 or a document that is no object is no layout this reads.
TEST_F(PlanSwitch, OnlyAHigherVersionIsCalledNewer) {
    App &a = start({"--no-start"});
    const std::pair<std::string, std::string> cases[] = {
        {R"({"format_version": "1", "name": "a"})", "it is not a Corvane layout the editor can read (see the details)"},
        {R"([{"format_version": 1, "name": "a"}])", "it is not a Corvane layout the editor can read (see the details)"},
        {R"({"format_version": 0, "name": "a"})", "it is not a Corvane layout the editor can read (see the details)"},
        {R"({"format_version": 2, "name": "a"})", "it was saved by a newer version of Corvane"},
    };
    for (const auto &[text, reason] : cases) {
        const Path p = file("v.cv-layout.json");
        std::ofstream(p) << text;
        a.open_layout(p);
        ASSERT_TRUE(a.file_error) << text;
        EXPECT_EQ(a.file_error->text, "Cannot open v.cv-layout.json: " + reason) << text;
    }
}

// ---- kept changes ----------------------------------------------------------------

TEST_F(PlanSwitch, AnOfferOnlyForKeptChangesThatDiffer) {
    const Path p = write_plan("a");
    // A copy equal to the file, newer: nothing to restore.
    fs::copy_file(p, autosave_path(p));
    fs::last_write_time(autosave_path(p), fs::last_write_time(p) + std::chrono::seconds(5));
    App &a = start({"--no-start"});
    a.open_layout(p);
    EXPECT_FALSE(a.restore_offer);
    EXPECT_FALSE(kept_changes(p));

    ASSERT_TRUE(save_layout_file(autosave_path(p), one_track("a, later")).ok());
    fs::last_write_time(autosave_path(p), fs::last_write_time(p) + std::chrono::seconds(5));
    a.open_layout(p);
    EXPECT_EQ(a.restore_offer, p);
}

TEST_F(PlanSwitch, EachUntitledPlanKeepsItsChangesUnderANameOfItsOwn) {
    const Path config = *platform.config;
    // Changes an editor that ended left behind.
    {
        App &first = start({"--no-start"});
        first.replace_layout(one_track("sketch"), std::nullopt);
        first.layout_dirty_extra = true;
        ASSERT_TRUE(first.autosave().ok());
        app.reset();
    }
    const Path left = config / "untitled.cv-layout.json";
    const std::string kept = file_text(autosave_path(left));
    ASSERT_FALSE(kept.empty());

    // The next editor offers them; the user goes on without answering: its
    // new plans autosave beside them, each under a name of its own.
    App &a = start();
    EXPECT_EQ(a.restore_offer, left);
    a.new_layout();
    EXPECT_EQ(a.restore_offer, left); // it waits for an answer
    a.layout_dirty_extra = true;
    ASSERT_TRUE(a.autosave().ok());
    EXPECT_TRUE(fs::exists(config / "untitled-2.cv-layout.json.autosave"));
    a.new_layout();
    a.layout_dirty_extra = true;
    ASSERT_TRUE(a.autosave().ok());
    EXPECT_TRUE(fs::exists(config / "untitled-3.cv-layout.json.autosave"));
    EXPECT_EQ(file_text(autosave_path(left)), kept);

    // Restoring brings the left plan back as the open one, unsaved, once
    // the user let the plan open now go.
    platform.answers.push_back(Answer::No);
    a.restore_autosave();
    EXPECT_EQ(a.layout().name, "sketch");
    EXPECT_TRUE(a.layout_dirty());
    EXPECT_FALSE(a.layout_path());
    EXPECT_EQ(a.untitled.file(), left);
}

TEST_F(PlanSwitch, TheStartPageOffersKeptChangesUntilTheUserAnswers) {
    Storage settings;
    App &a = start_with_kept_changes(settings);
    const Path p = kept_plan;
    ASSERT_EQ(a.start_screen, StartScreen::StartPage);
    Driver d(a);
    d.frames(2);
    const std::string line = d.widget("start-restore-line").value;
    EXPECT_TRUE(line.starts_with("Unsaved changes of a.cv-layout.json from ")) << line;

    // Leaving the start page keeps the offer: the status bar shows it.
    d.click("start-new");
    d.frames(2);
    EXPECT_EQ(a.restore_offer, p);
    EXPECT_TRUE(d.shown("status-restore"));

    // Taking it opens the plan with the changes, one undo step from its file.
    d.click("status-restore");
    d.frame();
    EXPECT_EQ(a.layout_path(), p);
    EXPECT_EQ(a.layout().name, "a, later");
    EXPECT_TRUE(a.layout_dirty());
    ASSERT_TRUE(a.undo().ok());
    EXPECT_EQ(a.layout().name, "a");
    EXPECT_FALSE(a.restore_offer);
}

TEST_F(PlanSwitch, DiscardingAnOfferDropsTheKeptCopy) {
    Storage settings;
    App &a = start_with_kept_changes(settings);
    const Path p = kept_plan;
    Driver d(a);
    d.frames(2);
    d.click("start-discard");
    d.frames(2);
    EXPECT_FALSE(a.restore_offer);
    EXPECT_FALSE(d.shown("start-restore-line"));
    EXPECT_FALSE(fs::exists(autosave_path(p)));
    EXPECT_EQ(a.start_screen, StartScreen::StartPage);
}

} // namespace
} // namespace cv::gui::test
