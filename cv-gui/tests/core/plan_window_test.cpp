// The open plan in the real window under Xvfb: another plan after the demo
// is that plan alone, a controller's throttles drive none of the plans
// opened after the one it drove, a plan that fails to open says so where it stays, a
// client's edits while a plan opens or File → Open's dialogs are up are
// refused, kept changes survive a hard kill to be offered on the start
// page, and what the Import and Help menus open.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/sim/fixtures.hpp"
#include "cv/testing/club_plan.hpp"
#include "cv/testing/club_trains.hpp"
#include "cv/testing/earlier_files.hpp"
#include "cv/testing/track.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

class PlanWindow : public ::testing::Test {
  protected:
    TempDir dir;
    const std::uint16_t port = free_port();
    fs::path config() const { return dir.path() / "config"; }
    std::string port_text() const { return std::to_string(port); }
};

TEST_F(PlanWindow, AfterTheDemoAnotherPlanIsThatPlanAlone) {
    // The plan to open: one straight track "mine.1".
    const fs::path mine = dir.path() / "mine.cv-layout.json";
    Layout l = new_layout("mine");
    cv::test::add_straight(l, "mine.1", "mine-a", "mine-b", {0, 0}, {300, 0});
    ASSERT_TRUE(save_layout_file(mine, l).ok());
    // The dialogs: a zenity that drops the demo's changes when asked and
    // chooses that file.
    const fs::path bin = dir.path() / "bin";
    put_script(bin, "zenity",
               "case \"$*\" in *--question*) echo No; exit 1;; esac\necho '" + mine.string() +
                   "'\n");

    GuiProcess g({"--demo", "--port", port_text()}, config(),
                 path_first(bin));
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return LineClient(port).ok(); }));
    ASSERT_NE(first_reply(port, "viewer", R"({"type":"Query","what":"layout"})", "QueryResult")
                  .find("\"B0\""),
              std::string::npos);

    ASSERT_TRUE(wait_until([&] { return g.probed("panel-toolbar").has_value(); }));
    ASSERT_TRUE(g.keys("ctrl+o").ok());
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "mine.cv-layout.json — Corvane"; }))
        << g.window_name();
    const std::string seen =
        first_reply(port, "viewer", R"({"type":"Query","what":"layout"})", "QueryResult");
    EXPECT_NE(seen.find(R"("layout":"mine")"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("\"B0\""), std::string::npos) << seen;
    EXPECT_NE(first_reply(port, "viewer", R"({"type":"Query","what":"geometry"})", "QueryResult")
                  .find("mine.1"),
              std::string::npos);

    // Ctrl+S saves the plan and no trains beside it: it has none.
    ASSERT_TRUE(g.keys("ctrl+s").ok());
    EXPECT_TRUE(wait_until([&] { return probed_value(g, "status-line").starts_with("Saved "); }))
        << probed_value(g, "status-line");
    EXPECT_FALSE(fs::exists(dir.path() / "mine.cv-trains.json"));
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// A controller drives locos 3 and 4 on the demo; File → Open of a club's
// plan whose trains on those addresses stand at 0: they stay at 0, in run
// mode too. Driven there, then the controller gone, New, and File → Open
// of a copy of that plan: its trains stand as well. Each plan starts from
// its own state, never from what a controller told the plan before.
TEST_F(PlanWindow, AControllersThrottlesOfOnePlanDriveNoneOfThePlansOpenedAfterIt) {
    const Layout club = cv::test::club_plan({.copies = 4, .scenery = false});
    const TrainsFile trains = cv::test::club_trains(club, 4);
    std::vector<fs::path> plans;
    for (const char *name : {"club", "copy"}) {
        plans.push_back(dir.path() / (std::string(name) + ".cv-layout.json"));
        ASSERT_TRUE(save_layout_file(plans.back(), club).ok());
        ASSERT_TRUE(
            save_trains_file(dir.path() / (std::string(name) + ".cv-trains.json"), trains).ok());
    }
    // zenity: drops changes when asked and chooses the file `choice` names.
    const fs::path bin = dir.path() / "bin", choice = dir.path() / "choice.txt";
    put_script(bin, "zenity",
               "case \"$*\" in *--question*) echo No; exit 1;; esac\ncat '" + choice.string() +
                   "'\n");
    auto choose = [&](const fs::path &plan) { std::ofstream(choice) << plan.string() << "\n"; };
    GuiProcess g({"--demo", "--port", port_text()}, config(), path_first(bin));
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.probed("panel-toolbar").has_value(); }));

    // Each train's throttle percent and speed, by address, as the state answers.
    auto driven = [&] {
        std::map<unsigned, std::pair<double, double>> out;
        const std::string line =
            first_reply(port, "viewer", R"({"type":"Query","what":"state"})", "QueryResult");
        auto v = json::parse(line);
        if (!v.ok())
            return out;
        for (const json::Value &t : v->find("data")->find("trains")->as_array())
            out[static_cast<unsigned>(t.find("address")->as_uint())] = {
                t.find("throttle")->find("percent")->as_double(),
                t.find("speed_mm_s")->as_double()};
        return out;
    };
    auto all_at_rest = [&](const char *when) {
        SCOPED_TRACE(when);
        const auto now = driven();
        ASSERT_EQ(now.size(), 4u);
        for (const auto &[address, state] : now) {
            EXPECT_EQ(state.first, 0) << "loco " << address;
            EXPECT_EQ(state.second, 0) << "loco " << address;
        }
    };
    auto open = [&](const fs::path &plan) {
        choose(plan);
        ASSERT_TRUE(g.keys("ctrl+o").ok());
        ASSERT_TRUE(wait_until([&] {
            return g.window_name() == plan.filename().string() + " — Corvane";
        })) << g.window_name();
        // In run mode for a while, as the trains would drive off in it.
        ASSERT_TRUE(g.keys("ctrl+2").ok());
        ASSERT_TRUE(wait_until([&] { return g.probed("run-stop-all").has_value(); })) << g.probe();
        std::this_thread::sleep_for(std::chrono::seconds(1));
    };

    auto controller = std::make_unique<LineClient>(port);
    controller->send(R"({"type":"Hello","client":"ctl","version":1,"role":"controller"})");
    controller->send(R"({"type":"Power","on":true})");
    controller->send(R"({"type":"LocoSpeed","address":3,"percent":50,"forward":true})");
    controller->send(R"({"type":"LocoSpeed","address":4,"percent":30,"forward":true})");
    ASSERT_TRUE(wait_until([&] { return driven()[3].first == 50; }))
        << "the demo's loco 3 is driven";

    open(plans[0]);
    all_at_rest("the plan opened after the demo");

    controller->send(R"({"type":"LocoSpeed","address":3,"percent":40,"forward":true})");
    ASSERT_TRUE(wait_until([&] { return driven()[3].first == 40; }))
        << "the club's loco 3 is driven";
    controller.reset();
    ASSERT_TRUE(g.keys("ctrl+n").ok());
    ASSERT_TRUE(wait_until([&] { return g.window_name().starts_with("Untitled"); }))
        << g.window_name();
    open(plans[1]);
    all_at_rest("a copy opened after New, the controller gone");
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

TEST_F(PlanWindow, APlanThatFailsToOpenAtStartSaysSoAndTheNoticeStays) {
    const fs::path missing = dir.path() / "missing.cv-layout.json";
    GuiProcess g({"--layout", missing.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.probed("status-error").has_value(); }));
    EXPECT_EQ(probed_value(g, "status-error"),
              "Cannot open missing.cv-layout.json: the file does not exist");
    // The listener's address has a place of its own and the notice stays.
    EXPECT_TRUE(wait_until([&] {
        return probed_value(g, "status-listening") == "Listening on 127.0.0.1:" + port_text();
    }));
    EXPECT_TRUE(g.probed("status-error").has_value());
    EXPECT_TRUE(g.screenshot(dir.path() / "notice.png").ok());
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// A plan that takes a while to read: the window is up with what it opens
// on the status line before the plan is in, and the plan comes by itself.
TEST_F(PlanWindow, ABigPlanNamedAtStartOpensBehindTheFirstFrames) {
    const fs::path big = cv::test::write_club_plan(dir.path(), {.copies = 40, .scenery = false});
    const std::string name = big.filename().string();
    // No pictures: each would show the plan it names.
    GuiProcess g({big.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    bool opening_seen = false;
    ASSERT_TRUE(wait_until([&] {
        const std::string line = probed_value(g, "status-line");
        opening_seen = opening_seen || line.starts_with("Opening " + name + "…");
        return g.window_name() == name + " — Corvane";
    })) << g.window_name();
    EXPECT_TRUE(opening_seen);
    EXPECT_TRUE(wait_until([&] { return probed_value(g, "status-line").starts_with("Opened "); }))
        << probed_value(g, "status-line");
    // Clients see the plan that came in.
    ASSERT_TRUE(wait_until([&] { return LineClient(port).ok(); }));
    EXPECT_NE(first_reply(port, "viewer", R"({"type":"Query","what":"layout"})", "QueryResult")
                  .find(R"("layout":"club 40 bare")"),
              std::string::npos);
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// An editor client greeted while the plan named at start is still read
// asks for edits and a save at once:
// each is refused with the file named until the plan is in, never made on
// the plan about to go, and what the next save writes holds every edit
// answered ok.
TEST_F(PlanWindow, AClientsEditsWhileThePlanOpensAreRefusedAndNoneAnsweredOkIsLost) {
    // A club plan of 40 boards: read for seconds, where the demo with
    // 10,000 loose straights is sometimes in before the client's first edit.
    const fs::path big = cv::test::write_club_plan(dir.path(), {.copies = 40, .scenery = false});
    auto before = load_layout_file(big);
    ASSERT_TRUE(before.ok()) << before.error();
    const Layout &l = *before;
    GuiProcess g({"--layout", big.string(), "--port", port_text()}, config());
    const std::unique_ptr<LineClient> c = connect_at_once(port);
    ASSERT_TRUE(c->ok()) << g.stderr_text();
    c->send(R"({"type":"Hello","client":"mcp","version":1,"role":"editor"})");
    auto next = [&](std::string_view type) {
        for (;;) {
            std::optional<std::string> line = c->line(60000);
            if (!line)
                return json::Value();
            auto v = json::parse(*line);
            if (v.ok() && v->find("type")->as_string() == type)
                return *v;
        }
    };
    ASSERT_TRUE(next("Welcome").is_object());
    int id = 0;
    auto add = [&] {
        ++id;
        c->send(R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188",)"
                R"("pose":{"pos":{"x":)" +
                std::to_string(300 * id) + R"(,"y":-2000},"heading":0}},"request_id":)" + std::to_string(id) +
                "}");
        return next("EditResult");
    };
    const std::string refusal =
        "the editor is opening " + big.string() + ", which replaces the plan open now: ask again once it is open";
    std::vector<std::string> made; // the pieces of the edits answered ok
    auto take = [&](const json::Value &answer) {
        ASSERT_TRUE(answer.is_object());
        if (!answer.find("ok")->as_bool()) {
            EXPECT_EQ(answer.find("message")->as_string(), refusal);
            return;
        }
        for (const json::Value &piece : answer.find("result")->find("changed")->as_array())
            made.emplace_back(piece.as_string());
    };
    take(add());
    c->send(R"({"type":"History","action":"save","request_id":1000})");
    const json::Value early_save = next("EditResult");
    ASSERT_TRUE(early_save.is_object());
    const bool refused_first = made.empty();
    EXPECT_TRUE(refused_first) << "the open was over before the first edit came";
    if (refused_first) {
        EXPECT_EQ(early_save.find("message")->as_string(), refusal);
    }
    // Asked again until the plan is in, and once more after.
    while (made.empty() && id < 2000) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        take(add());
    }
    take(add());
    ASSERT_EQ(made.size(), 2u) << g.stderr_text();
    c->send(R"({"type":"History","action":"save","request_id":1001})");
    const json::Value saved = next("EditResult");
    ASSERT_TRUE(saved.is_object());
    ASSERT_TRUE(saved.find("ok")->as_bool()) << json::to_text(saved);
    auto written = load_layout_file(big);
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written->edges.size(), l.edges.size() + made.size());
    for (const std::string &piece : made)
        EXPECT_TRUE(std::any_of(written->edges.begin(), written->edges.end(),
                                [&](const Edge &e) { return e.id == piece || e.id.starts_with(piece + "."); }))
            << piece << " answered ok and not saved";
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// Ctrl+O on a plan with a client's unsaved edit: while "Save the changes
// first?" and then the file dialog are up, the client's edits and undo are
// refused (the plan may go at their answer); a cancelled dialog lets them
// go on; Yes saves the plan with every edit answered ok, and the plan then
// chosen takes the client's edits once it is in.
TEST_F(PlanWindow, AClientsEditsWhileFileOpensDialogsAreUpAreRefusedAndNoneAnsweredOkIsLost) {
    const fs::path mine = dir.path() / "mine.cv-layout.json",
                   other = dir.path() / "other.cv-layout.json";
    for (const fs::path &p : {mine, other}) {
        Layout l = new_layout(p.stem().stem().string());
        cv::test::add_straight(l, "s1", "s1a", "s1b", {0, 0}, {300, 0});
        ASSERT_TRUE(save_layout_file(p, l).ok());
    }
    // zenity: notes each dialog's arguments in `asked` and stays up until
    // `answer` comes; an empty answer ends it as cancelled or closed.
    const fs::path bin = dir.path() / "bin", asked = dir.path() / "asked.txt",
                   answer = dir.path() / "answer.txt";
    put_script(bin, "zenity",
               "printf '%s\\n' \"$@\" > " + asked.string() + ".part\nmv " + asked.string() +
                   ".part " + asked.string() + "\nwhile [ ! -f " + answer.string() +
                   " ]; do sleep 0.05; done\na=$(cat " + answer.string() + ")\nrm " +
                   answer.string() + "\n[ -z \"$a\" ] && exit 1\nprintf '%s\\n' \"$a\"\n");
    // The next dialog's arguments, once it is up.
    auto dialog_up = [&] {
        std::string args;
        if (!wait_until([&] { return fs::exists(asked); }))
            return args;
        std::ifstream in(asked);
        args.assign(std::istreambuf_iterator<char>(in), {});
        in.close();
        fs::remove(asked);
        return args;
    };
    auto give = [&](const std::string &text) {
        std::ofstream(answer.string() + ".part") << text;
        fs::rename(answer.string() + ".part", answer);
    };
    GuiProcess g({mine.string(), "--port", port_text()}, config(),
                 path_first(bin));
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "mine.cv-layout.json — Corvane"; }))
        << g.window_name();
    ASSERT_TRUE(wait_until([&] { return g.probed("panel-toolbar").has_value(); }));
    ASSERT_TRUE(wait_until([&] { return LineClient(port).ok(); }));
    LineClient c(port);
    c.send(R"({"type":"Hello","client":"mcp","version":1,"role":"editor"})");
    int id = 0;
    auto ask = [&](const std::string &request) {
        c.send(request);
        for (;;) {
            std::optional<std::string> line = c.line(20000);
            if (!line)
                return json::Value();
            auto v = json::parse(*line);
            if (v.ok() && v->find("type")->as_string() == "EditResult")
                return *v;
        }
    };
    auto add = [&] {
        ++id;
        return ask(
            R"({"type":"Edit","command":{"op":"add_piece","system":"Maerklin H0 C","part_no":"24188",)"
            R"("pose":{"pos":{"x":)" +
            std::to_string(300 * id) + R"(,"y":500},"heading":0}},"request_id":)" +
            std::to_string(id) + "}");
    };
    const std::string refusal =
        "the user is asked in a dialog of the editor about replacing the plan open now "
        "with another: ask again once it is answered";
    auto ok = [](const json::Value &r) { return r.is_object() && r.find("ok")->as_bool(); };
    auto refused = [&](const json::Value &r) {
        return r.is_object() && !r.find("ok")->as_bool() &&
               r.find("message")->as_string() == refusal;
    };
    // Asked until one is answered ok: each answered before is the refusal.
    auto add_once_free = [&] {
        for (int tries = 0; tries < 200; ++tries) {
            const json::Value r = add();
            if (ok(r))
                return true;
            EXPECT_TRUE(refused(r)) << json::to_text(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_TRUE(ok(add())) << g.stderr_text();

    ASSERT_TRUE(g.keys("ctrl+o").ok());
    EXPECT_NE(dialog_up().find("--question"), std::string::npos);
    EXPECT_TRUE(refused(add()));
    EXPECT_TRUE(refused(ask(R"({"type":"History","action":"undo","request_id":100})")));
    give("No");
    EXPECT_NE(dialog_up().find("--file-selection"), std::string::npos);
    EXPECT_TRUE(refused(add()));
    give("");
    ASSERT_TRUE(add_once_free());
    EXPECT_TRUE(wait_until([&] { return g.window_name() == "mine.cv-layout.json • — Corvane"; }))
        << g.window_name();

    ASSERT_TRUE(g.keys("ctrl+o").ok());
    EXPECT_NE(dialog_up().find("--question"), std::string::npos);
    give("Yes");
    EXPECT_NE(dialog_up().find("--file-selection"), std::string::npos);
    EXPECT_TRUE(refused(add()));
    give(other.string());
    // Refused until the plan chosen is in: the dialog's refusal or the opening's.
    bool in = false;
    for (int tries = 0; tries < 200 && !in; ++tries) {
        const json::Value r = add();
        in = ok(r);
        if (!in) {
            const std::string message(r.find("message")->as_string());
            EXPECT_TRUE(message == refusal || message.starts_with("the editor is opening "))
                << message;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(in);
    EXPECT_TRUE(wait_until([&] { return g.window_name() == "other.cv-layout.json • — Corvane"; }))
        << g.window_name();
    ASSERT_TRUE(ok(ask(R"({"type":"History","action":"save","request_id":101})")));

    // Mine holds its piece and the two edits answered ok on it; other its
    // piece and the one edit answered ok once it was in.
    auto pieces_in = [](const fs::path &p) {
        auto l = load_layout_file(p);
        EXPECT_TRUE(l.ok()) << l.error();
        return l.ok() ? l->edges.size() : 0;
    };
    EXPECT_EQ(pieces_in(mine), 3u);
    EXPECT_EQ(pieces_in(other), 2u);
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// A plan an earlier version wrote with an id past the bound a new one has
// (the demo's node n0 of 1,025 bytes) opens, names the id among the
// problems, and saves with it.
TEST_F(PlanWindow, APlanWithALongIdAnEarlierVersionWroteOpensAndSaves) {
    const fs::path plan = cv::test::copy_earlier_plan("long-id", dir.path());
    GuiProcess g({plan.string(), "--port", port_text()}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "long-id.cv-layout.json — Corvane"; }))
        << g.window_name() << " " << probed_value(g, "status-error");
    EXPECT_TRUE(wait_until([&] { return probed_value(g, "status-line").starts_with("Opened "); }))
        << probed_value(g, "status-line");
    EXPECT_TRUE(wait_until([&] { return probed_value(g, "status-problems") == "1 problem"; }))
        << probed_value(g, "status-problems");
    ASSERT_TRUE(g.click("status-problems").ok());
    EXPECT_TRUE(wait_until([&] {
        const std::string row = probed_value(g, "prob-row:0");
        return row.starts_with("nodes[0].id has ") && row.ends_with(" a new id may have");
    })) << probed_value(g, "prob-row:0");
    ASSERT_TRUE(g.keys("ctrl+s").ok());
    EXPECT_TRUE(wait_until([&] { return probed_value(g, "status-line").starts_with("Saved "); }))
        << probed_value(g, "status-line");
    auto back = load_layout_file(plan);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_TRUE(node_by_id(*back, cv::test::kLongNodeId));
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// Other programs' plans in a build without importers: File → Import
// plans… says so before it asks anything, and a plan chosen in File → Open
// is read beside the frames and refused; the plan open before stays, and
// the status line and the notice say why.
TEST_F(PlanWindow, OtherProgramsPlansAreRefusedAndThePlanStays) {
    const fs::path mine = dir.path() / "mine.cv-layout.json";
    Layout l = new_layout("mine");
    cv::test::add_straight(l, "mine.1", "mine-a", "mine-b", {0, 0}, {300, 0});
    ASSERT_TRUE(save_layout_file(mine, l).ok());
    const fs::path shed = dir.path() / "shed.tra", bin = dir.path() / "bin", asked = dir.path() / "asked.txt";
    std::ofstream(shed) << "not a plan this build reads";
    put_script(bin, "zenity", "touch '" + asked.string() + "'\necho '" + shed.string() + "'\n");

    GuiProcess g({mine.string(), "--port", port_text()}, config(),
                 path_first(bin));
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.window_name() == "mine.cv-layout.json — Corvane"; }))
        << g.window_name();
    ASSERT_TRUE(wait_until([&] { return g.probed("panel-toolbar").has_value(); }));
    ASSERT_TRUE(g.click("menu-file").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("menu-import").has_value(); }));
    ASSERT_TRUE(g.click("menu-import").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("info-message").has_value(); })) << g.probe();
    EXPECT_EQ(probed_value(g, "info-title"), "No importer in this build");
    EXPECT_EQ(probed_value(g, "info-message"),
              "This build of Corvane has no importers of other programs' plans: plans from WinTrack, "
              "RailModeller, AnyRail and XTrackCAD cannot be imported yet. Layouts made in Corvane open "
              "with File → Open.");
    ASSERT_TRUE(g.click("act-ok").ok());
    EXPECT_TRUE(wait_until([&] { return !g.probed("info-message").has_value(); }));
    EXPECT_FALSE(fs::exists(asked)) << "Import plans… showed a dialog";

    ASSERT_TRUE(g.keys("ctrl+o").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("status-error").has_value(); }))
        << probed_value(g, "status-line");
    EXPECT_TRUE(fs::exists(asked));
    EXPECT_EQ(probed_value(g, "status-error"), "Cannot import shed.tra: importing " + shed.string() +
                                                   ": no importer for wintrack plans in this build");
    EXPECT_EQ(g.window_name(), "mine.cv-layout.json — Corvane");
    ASSERT_TRUE(wait_until([&] { return LineClient(port).ok(); }));
    const std::string seen = first_reply(port, "viewer", R"({"type":"Query","what":"layout"})", "QueryResult");
    EXPECT_NE(seen.find(R"("layout":"mine")"), std::string::npos) << seen;
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

// Help → Guide (README) opens the README at its installed place beside the
// editor, which the build tree has too, with the desktop's opener.
TEST_F(PlanWindow, HelpOpensTheReadmeBesideTheEditor) {
    const fs::path bin = dir.path() / "bin", opened = dir.path() / "opened.txt";
    put_script(bin, "xdg-open", "printf '%s\\n' \"$@\" > '" + opened.string() + ".part'\nmv '" + opened.string() +
                                    ".part' '" + opened.string() + "'\n");
    const fs::path readme =
        (fs::path(CV_GUI_EXE).parent_path() / "../share/doc/corvane/README.md").lexically_normal();

    GuiProcess g({"--no-start", "--port", port_text()}, config(),
                 path_first(bin));
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.probed("panel-toolbar").has_value(); }));
    ASSERT_TRUE(g.click("menu-help").ok());
    ASSERT_TRUE(wait_until([&] { return g.probed("menu-readme").has_value(); }));
    EXPECT_EQ(probed_value(g, "menu-readme"), "Guide (README)");
    ASSERT_TRUE(g.click("menu-readme").ok());
    ASSERT_TRUE(wait_until([&] { return fs::exists(opened); })) << probed_value(g, "status-line");
    std::ifstream in(opened);
    const std::string said(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(said, readme.string() + "\n");
    std::ifstream text(readme);
    std::string first;
    std::getline(text, first);
    EXPECT_EQ(first, "# Corvane") << readme;
    EXPECT_TRUE(wait_until([&] { return probed_value(g, "status-line") == "Opening " + readme.string(); }))
        << probed_value(g, "status-line");
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

TEST_F(PlanWindow, KeptUntitledChangesSurviveAHardKillAndComeBackFromTheStartPage) {
    const fs::path kept = config() / "untitled.cv-layout.json.autosave";
    {
        GuiProcess g({"--no-start", "--port", port_text()}, config());
        ASSERT_TRUE(g.window()) << g.stderr_text();
        ASSERT_TRUE(wait_until([&] { return LineClient(port).ok(); }));
        ASSERT_TRUE(lay_piece(port, 0));
        // The autosave comes within 30 s of the start.
        ASSERT_TRUE(wait_until([&] { return fs::exists(kept); }, std::chrono::seconds(45)));
        g.kill_hard();
    }

    const std::uint16_t again = free_port();
    GuiProcess g({"--port", std::to_string(again)}, config());
    ASSERT_TRUE(g.window()) << g.stderr_text();
    ASSERT_TRUE(wait_until([&] { return g.probed("start-restore").has_value(); }));
    EXPECT_TRUE(probed_value(g, "start-restore-line").starts_with("Unsaved changes of an untitled plan from "))
        << probed_value(g, "start-restore-line");
    EXPECT_TRUE(g.screenshot(dir.path() / "offer.png").ok());
    ASSERT_TRUE(g.click("start-restore").ok());
    EXPECT_TRUE(wait_until([&] { return g.window_name() == "Untitled layout • — Corvane"; }))
        << g.window_name();
    ASSERT_TRUE(wait_until([&] { return LineClient(again).ok(); }));
    const std::string plan =
        first_reply(again, "editor", R"({"type":"Query","what":"plan","args":{}})", "QueryResult");
    EXPECT_NE(plan.find(R"("levels":[{"edges":1,)"), std::string::npos) << plan.substr(0, 400);
    EXPECT_EQ(g.terminate(), 0) << g.stderr_text();
}

} // namespace
} // namespace cv::gui::test
