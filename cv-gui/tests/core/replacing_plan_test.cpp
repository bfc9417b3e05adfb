// Every way of replacing or dropping the plan shown, in the real window
// under Xvfb with a client editing meanwhile: the start page's cards and
// recent plans, the status line's Restore, the changed-file question and
// the window's close box each ask first when the plan holds changes, and
// clients' edits are refused while the question (or the Open dialog that
// follows it) is on screen.

#include <gtest/gtest.h>

#include "app/core/files/autosave.hpp"
#include "app_fixture.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "harness/gui_process.hpp"
#include "harness/held_zenity.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReplacing =
    "the user is asked in a dialog of the editor about replacing the plan open now with another: "
    "ask again once it is answered";

Layout layout_read(const fs::path &p) {
    auto l = load_layout_file(p);
    EXPECT_TRUE(l.ok()) << p << ": " << l.error();
    return l.ok() ? *l : Layout{};
}

// The plan's name and piece count as a client's plan query answers them.
std::pair<std::string, std::uint64_t> plan_shown(std::uint16_t port) {
    const std::string line = first_reply(
        port, "editor", R"({"type":"Query","what":"plan","request_id":7})", "QueryResult");
    auto v = json::parse(line);
    if (!v.ok() || !v->find("data") || !v->find("data")->find("name"))
        return {"", 0};
    const json::Value &d = *v->find("data");
    return {d.find("name")->as_string(), d.find("pieces")->as_uint()};
}

class ReplacingPlanWindow : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path plan() const { return dir.path() / "p.cv-layout.json"; }
    fs::path bin() const { return dir.path() / "bin"; }
    fs::path config() const { return dir.path() / "config"; }
    HeldZenity zenity{bin(), dir.path()};
    std::uint16_t port = free_port();
    std::unique_ptr<GuiProcess> start(std::vector<std::string> args) {
        args.insert(args.end(), {"--port", std::to_string(port)});
        auto g = std::make_unique<GuiProcess>(std::move(args), config(), path_first(bin()));
        EXPECT_TRUE(g->window()) << g->stderr_text();
        EXPECT_TRUE(wait_until([&] { return LineClient(port).ok(); }));
        return g;
    }
    // A client's edit while the dialog shows: refused, and told why.
    void refused_meanwhile(std::string_view why) {
        const std::string reply = lay_piece_reply(port, 2000);
        EXPECT_NE(reply.find("\"ok\":false"), std::string::npos) << reply;
        EXPECT_NE(reply.find(std::string(why)), std::string::npos) << reply;
    }
};

// A client laid three pieces into the untitled plan behind the start page:
// each card, and the recent plan, asks before it replaces them; Cancel
// keeps them (a client's edits wait while it asks), and they are
// autosaved as the untitled plan's kept changes.
TEST_F(ReplacingPlanWindow, TheStartPagesCardsAskBeforeTheyDropAClientsPieces) {
    ASSERT_TRUE(save_layout_file(plan(), new_layout("P")).ok());
    // The recent plan of an earlier run: it is read while the window
    // draws, and is recent once the window shows it.
    {
        auto earlier = start({plan().string()});
        ASSERT_TRUE(wait_until([&] { return earlier->window_name() == "p.cv-layout.json — Corvane"; }))
            << earlier->window_name();
        EXPECT_EQ(earlier->terminate(), 0);
    }
    fs::remove(config() / "probe.json"); // the frames of that run
    auto g = start({});
    ASSERT_TRUE(wait_until([&] { return g->probed("start-recent-0").has_value(); })) << g->probe();
    for (int x : {0, 500, 1000})
        ASSERT_TRUE(lay_piece(port, x));
    std::size_t asked = 0;
    int x = 1500;
    for (const char *card : {"start-new", "start-demo", "start-recent-0"}) {
        SCOPED_TRACE(card);
        x += 500;
        ASSERT_TRUE(g->click(card).ok());
        ASSERT_TRUE(zenity.wait_shown(++asked)) << g->probe();
        EXPECT_NE(zenity.asked().rfind("Save the changes to Untitled layout first?"),
                  std::string::npos)
            << zenity.asked();
        refused_meanwhile(kReplacing);
        ASSERT_TRUE(zenity.answer("Cancel"));
        ASSERT_TRUE(wait_until([&] { return lay_piece(port, x); }));
        EXPECT_TRUE(g->probed("start-new").has_value());
    }
    EXPECT_EQ(plan_shown(port).second, 6u);
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
    EXPECT_EQ(layout_read(autosave_path(config() / "untitled.cv-layout.json")).edges.size(), 6u);
}

// The Open card asks, then its dialog shows; clients wait through both,
// and No lets the plan chosen take the place of the client's pieces.
TEST_F(ReplacingPlanWindow, TheOpenCardAsksAndClientsWaitThroughItsDialog) {
    ASSERT_TRUE(save_layout_file(plan(), new_layout("P")).ok());
    auto g = start({});
    ASSERT_TRUE(wait_until([&] { return g->probed("start-open").has_value(); })) << g->probe();
    for (int x : {0, 500, 1000})
        ASSERT_TRUE(lay_piece(port, x));
    ASSERT_TRUE(g->click("start-open").ok());
    ASSERT_TRUE(zenity.wait_shown(1)) << g->probe();
    refused_meanwhile(kReplacing);
    ASSERT_TRUE(zenity.answer("No"));
    ASSERT_TRUE(zenity.wait_shown(1, "--file-selection")) << zenity.asked();
    refused_meanwhile(kReplacing);
    ASSERT_TRUE(zenity.answer(plan().string()));
    ASSERT_TRUE(wait_until([&] { return plan_shown(port).first == "P"; }))
        << probed_value(*g, "status-line");
    EXPECT_EQ(plan_shown(port).second, 0u);
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
}

// While the changed-file question shows, and while the close question
// does, a client's edit is refused with what is asked; the version set
// aside by Reload theirs holds only what was answered ok.
TEST_F(ReplacingPlanWindow, ClientsWaitWhileTheChangedFileAndCloseQuestionsShow) {
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Mine")).ok());
    auto g = start({plan().string()});
    ASSERT_TRUE(lay_piece(port, 0));
    ASSERT_TRUE(save_layout_file(plan(), new_layout("Theirs")).ok());
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(zenity.wait_shown(1)) << probed_value(*g, "status-line");
    refused_meanwhile(
        "whether to keep the plan open now or reload the version another program wrote");
    ASSERT_TRUE(zenity.answer("Reload theirs"));
    ASSERT_TRUE(wait_until([&] { return g->probed("status-restore").has_value(); }))
        << probed_value(*g, "status-line");
    EXPECT_EQ(plan_shown(port).first, "Theirs");
    EXPECT_EQ(layout_read(autosave_path(plan())).edges.size(),
              layout_read(plan()).edges.size() + 1);
    const Layout set_aside = layout_read(autosave_path(plan()));
    EXPECT_EQ(set_aside.name, "Mine");

    // The close box with a client's piece unsaved: Cancel keeps the window.
    ASSERT_TRUE(lay_piece(port, 500));
    ASSERT_TRUE(g->request_close().ok());
    ASSERT_TRUE(zenity.wait_shown(2));
    EXPECT_NE(zenity.asked().rfind("Save the changes to p.cv-layout.json first?"),
              std::string::npos)
        << zenity.asked();
    refused_meanwhile("whether to save the plan open now before the window closes");
    ASSERT_TRUE(zenity.answer("Cancel"));
    ASSERT_TRUE(wait_until([&] { return lay_piece(port, 1000); }));
    EXPECT_TRUE(g->running());
    ASSERT_TRUE(g->request_close().ok());
    ASSERT_TRUE(zenity.wait_shown(3));
    refused_meanwhile("before the window closes");
    ASSERT_TRUE(zenity.answer("Yes"));
    ASSERT_TRUE(wait_until([&] { return !g->running(); })) << g->stderr_text();
    const Layout saved = layout_read(plan());
    EXPECT_EQ(saved.name, "Theirs");
    EXPECT_EQ(saved.edges.size(), 2 * set_aside.edges.size());
}

// Restore on the status line over a client's piece asks first; No takes
// the kept copy, and one undo brings back what it replaced, the piece
// with it, which the next save writes.
TEST_F(ReplacingPlanWindow, RestoreOverAClientsEditAsksAndKeepsItOneUndoAway) {
    ASSERT_TRUE(save_layout_file(plan(), new_layout("P")).ok());
    ASSERT_TRUE(save_layout_file(autosave_path(plan()), new_layout("Kept")).ok());
    fs::last_write_time(autosave_path(plan()),
                        fs::last_write_time(plan()) + std::chrono::seconds(60));
    auto g = start({plan().string()});
    ASSERT_TRUE(wait_until([&] { return g->probed("status-restore").has_value(); })) << g->probe();
    ASSERT_TRUE(lay_piece(port, 0));
    ASSERT_TRUE(g->click("status-restore").ok());
    ASSERT_TRUE(zenity.wait_shown(1)) << g->probe();
    refused_meanwhile(kReplacing);
    ASSERT_TRUE(zenity.answer("No"));
    ASSERT_TRUE(wait_until([&] { return plan_shown(port).first == "Kept"; }))
        << probed_value(*g, "status-line");
    ASSERT_TRUE(g->keys("ctrl+z").ok());
    ASSERT_TRUE(wait_until([&] {
        return plan_shown(port) == std::pair<std::string, std::uint64_t>{"P", 1};
    })) << probed_value(*g, "status-line");
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return layout_read(plan()).edges.size() == 1; }))
        << probed_value(*g, "status-line");
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
}

} // namespace
} // namespace cv::gui::test
