// The logic half of the frame and the save step, on the fake platform's
// manual clock, with real viewers on loopback where clients matter.

#include <gtest/gtest.h>

#include "app/run/run.hpp"
#include "app_fixture.hpp"
#include "cv/protocol/server_msg.hpp"
#include "cv/server/core_sim.hpp"
#include "harness/net.hpp"
#include "harness/state_line.hpp"

namespace cv::gui::test {
namespace {

using Frame = AppTest;

constexpr const char *kViewerHello = R"({"type":"Hello","client":"t","version":1,"role":"viewer"})";

// Frames until the client has a line; the line, or none after a bounded wait.
std::optional<std::string> frames_until_line(App &ed, LineClient &c) {
    std::optional<std::string> line;
    wait_until([&] {
        ed.logic();
        line = c.poll_line();
        return line.has_value();
    });
    return line;
}

std::uint16_t port_of(const App &ed) {
    return ed.sim_server->listen_addr->port;
}

TEST_F(Frame, TitleOnlyWhenItChanges) {
    App &a = start({"--no-start"});
    a.logic();
    a.logic();
    EXPECT_EQ(platform.titles, std::vector<std::string>{"Untitled layout — Corvane"});
    a.layout_dirty_extra = true;
    a.logic();
    EXPECT_EQ(platform.titles.back(), "Untitled layout • — Corvane");
    EXPECT_EQ(platform.titles.size(), 2u);
}

TEST_F(Frame, TrackModeHandlesMessagesWithoutAdvancingTime) {
    App &a = start({"--demo"});
    ASSERT_TRUE(a.listening());
    LineClient viewer(port_of(a));
    ASSERT_TRUE(viewer.ok());
    viewer.send(kViewerHello);
    auto welcome = frames_until_line(a, viewer);
    ASSERT_TRUE(welcome);
    EXPECT_NE(welcome->find("\"type\":\"Welcome\""), std::string::npos) << *welcome;
    const auto ticks = a.sim_server->sim->tick_count();
    platform.advance(std::chrono::seconds(1));
    a.logic();
    EXPECT_EQ(a.sim_server->sim->tick_count(), ticks);
    EXPECT_TRUE(a.sim_server->running); // kept as it was
    EXPECT_EQ(platform.repaints.back(), std::chrono::milliseconds(100));

    a.set_run_mode(true);
    a.logic();
    platform.advance(std::chrono::seconds(1));
    a.logic();
    EXPECT_GT(a.sim_server->sim->tick_count(), ticks);
    // Running, but nothing moves: the slow pace.
    EXPECT_EQ(platform.repaints.back(), std::chrono::milliseconds(100));
    auto &core = dynamic_cast<server::CoreSim &>(*a.sim_server->sim).core();
    core.set_train_speed(core.trains.at(0).name, 200);
    a.logic();
    EXPECT_EQ(platform.repaints.back(), std::chrono::milliseconds(16));
}

// Two viewers polling the state, as a viewer does every frame: while the
// editor's frames go on and nothing changes, the answer made once is sent
// again; after the trains ran or the window changed the simulator in place,
// each answer reads as one made afresh.
TEST_F(Frame, TwoViewersStatePollsShareOneAnswerWhileNothingChanges) {
    App &a = start({"--demo"});
    ASSERT_TRUE(a.listening());
    std::vector<std::unique_ptr<LineClient>> viewers;
    for (int i = 0; i < 2; ++i) {
        viewers.push_back(std::make_unique<LineClient>(port_of(a)));
        viewers.back()->send(kViewerHello);
        ASSERT_TRUE(frames_until_line(a, *viewers.back())); // Welcome
    }
    auto ask = [&](LineClient &v) {
        v.send(R"({"type":"Query","what":"state"})");
        std::string answer;
        wait_until([&] {
            a.logic();
            while (auto l = v.poll_line())
                if (l->starts_with(R"({"type":"QueryResult")"))
                    answer = *l;
            return !answer.empty();
        });
        return answer;
    };
    auto fresh = [&] { return fresh_state_line(a); };
    // Each viewer's answer equals a fresh one; all but the first of the
    // round come from the line kept.
    auto round = [&](const char *what) {
        const std::string first = ask(*viewers[0]);
        EXPECT_EQ(first, fresh()) << what;
        const std::size_t kept = a.sim_server->states_from_kept();
        for (int i = 0; i < 3; ++i)
            a.logic();
        EXPECT_EQ(ask(*viewers[1]), first) << what;
        EXPECT_EQ(ask(*viewers[0]), first) << what;
        EXPECT_EQ(a.sim_server->states_from_kept() - kept, 2u) << what;
        return first;
    };
    const std::string at_rest = round("track mode at rest");

    a.set_run_mode(true);
    a.logic();
    sim::Sim *live = live_sim(a);
    ASSERT_TRUE(live && !live->trains.empty());
    live->set_train_speed(live->trains.at(0).name, 200);
    platform.advance(std::chrono::seconds(1));
    a.logic();
    const std::string ran = round("the trains ran");
    EXPECT_NE(ran, at_rest);

    // As a click in the window does: the simulator changed past the server.
    live = live_sim(a);
    live->set_train_speed(live->trains.at(0).name, 0);
    EXPECT_NE(round("a train stopped in place"), ran);
}

TEST_F(Frame, LayoutChangesGoOnlyToWatchers) {
    App &a = start({"--demo"});
    // No client: nothing rebuilt, nothing owed to a client that comes later.
    a.layout_changed();
    a.logic();
    EXPECT_TRUE(a.sim_stale);
    LineClient viewer(port_of(a));
    viewer.send(kViewerHello);
    ASSERT_TRUE(frames_until_line(a, viewer)); // Welcome
    for (int i = 0; i < 3; ++i)
        a.logic();
    while (auto l = viewer.poll_line())
        EXPECT_EQ(l->find("LayoutChanged"), std::string::npos) << *l;

    // With the viewer: rebuilt in track mode, and announced.
    a.layout_changed();
    std::optional<std::string> changed;
    wait_until([&] {
        a.logic();
        while (auto l = viewer.poll_line())
            if (l->find("\"type\":\"LayoutChanged\"") != std::string::npos)
                changed = l;
        return changed.has_value();
    });
    EXPECT_TRUE(changed);
    EXPECT_FALSE(a.sim_stale);

    // In run mode it is announced but not rebuilt.
    a.set_run_mode(true);
    a.layout_changed();
    changed.reset();
    wait_until([&] {
        a.logic();
        while (auto l = viewer.poll_line())
            if (l->find("\"type\":\"LayoutChanged\"") != std::string::npos)
                changed = l;
        return changed.has_value();
    });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(a.sim_stale);
}

TEST_F(Frame, SelectionIsPublishedWhenItChanged) {
    App &a = start({"--demo"});
    LineClient viewer(port_of(a));
    viewer.send(kViewerHello);
    ASSERT_TRUE(frames_until_line(a, viewer));
    // Selected and dropped again within one frame: nothing goes out.
    a.selected_edges = {"e1"};
    a.selected_edges.clear();
    a.logic();
    a.selected_edges = {"e2", "e1"};
    std::optional<std::string> sel;
    wait_until([&] {
        a.logic();
        while (auto l = viewer.poll_line())
            if (l->find("\"type\":\"Selection\"") != std::string::npos)
                sel = l;
        return sel.has_value();
    });
    ASSERT_TRUE(sel);
    EXPECT_EQ(*sel, R"({"type":"Selection","ids":["e1","e2"],"from":"editor"})");
}

TEST_F(Frame, SaveWritesTheSevenKeysInOrder) {
    App &a = start();
    a.recent_files = {"/p/a.cv-layout.json"};
    a.lang = "de";
    a.tips_seen = {"t2", "t1"};
    Storage s;
    s.put("appearance", json::Value("kept"));
    a.save(s);
    std::vector<std::string> keys;
    for (const json::Member &m : s.values())
        keys.emplace_back(m.key.view());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"appearance", "recent_trains", "recent_files", "developer",
                                        "lang", "tips_seen", "share_network", "check_updates"}));
    EXPECT_EQ(s.get<std::optional<std::string>>("lang"),
              std::optional<std::optional<std::string>>("de"));
    EXPECT_EQ(s.get<std::vector<std::string>>("tips_seen"), (std::vector<std::string>{"t1", "t2"}));

    // Read back by the next start.
    app.reset();
    App &b = start({}, &s);
    EXPECT_EQ(b.lang, std::optional<std::string>("de"));
    EXPECT_EQ(b.recent_files, std::vector<std::string>{"/p/a.cv-layout.json"});
}

TEST_F(Frame, ClosingWithUnsavedChanges) {
    struct Case {
        FakePlatform::Scripted answer;
        bool closes;
        bool status_says_so;
    };
    const Case cases[] = {
        {Answer::No, true, false},
        {Answer::Cancel, false, false},
        {Answer::Closed, false, false},
        // Nobody can be asked: autosaved and closed, and the reason shown.
        {FakePlatform::CannotShow{"zenity: cannot open display"}, true, true},
    };
    for (const Case &c : cases) {
        App &a = start({"--no-start"});
        a.layout_dirty_extra = true;
        platform.answers.push_back(c.answer);
        const int closed = platform.windows_closed;
        // Kept open for the question; the answer closes it.
        EXPECT_FALSE(a.allow_close());
        EXPECT_EQ(platform.windows_closed - closed, c.closes ? 1 : 0);
        EXPECT_EQ(a.status == "cannot show a dialog: zenity: cannot open display", c.status_says_so)
            << a.status;
        app.reset();
    }
    EXPECT_EQ(platform.questions_asked.size(), 4u);
    EXPECT_EQ(platform.questions_asked.back(),
              (Question{"Unsaved changes", "Save the changes to Untitled layout first?", "Yes", "No", "Cancel"}));

    // The start page over changes the user let go (No, then the page), or
    // nothing unsaved: it closes without asking.
    App &page = start();
    page.layout_dirty_extra = true;
    page.changes_dropped_at = page.edit_count;
    EXPECT_TRUE(page.allow_close());
    app.reset();
    EXPECT_TRUE(start({"--no-start"}).allow_close());
    EXPECT_EQ(platform.questions_asked.size(), 4u);
}

TEST_F(Frame, ADialogThatCannotShowCountsAsCancelled) {
    App &a = start({"--no-start"});
    a.layout_dirty_extra = true;
    platform.answers.push_back(FakePlatform::CannotShow{"no display"});
    int replaced = 0;
    a.confirm_discard([&] { ++replaced; });
    EXPECT_EQ(replaced, 0);
    EXPECT_EQ(a.status, "cannot show a dialog: no display");
    platform.answers.push_back(Answer::No);
    a.confirm_discard([&] { ++replaced; });
    EXPECT_EQ(replaced, 1);
}

} // namespace
} // namespace cv::gui::test
