// Kept changes offered back, in the real window under Xvfb: the status
// line says when the copy was kept and when the plan was last saved, and
// which is newer; only this user's copies are offered; a copy its plan's
// folder refused is offered when the plan is opened by name, says where
// it went, and the removed folder stays removed.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "app/core/files/autosave.hpp"
#include "app_fixture.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/file_text.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

Layout kept_layout(const fs::path &p) {
    auto l = load_layout_file(p);
    EXPECT_TRUE(l.ok()) << p << ": " << l.error();
    return l.ok() ? *l : Layout{};
}

class KeptCopiesWindow : public ::testing::Test {
  protected:
    TempDir dir;
    fs::path plan() const { return dir.path() / "p.cv-layout.json"; }
    std::uint16_t port = free_port();
    std::unique_ptr<GuiProcess> start(const fs::path &plan, const std::string &config = "config") {
        auto g = std::make_unique<GuiProcess>(
            std::vector<std::string>{plan.string(), "--port", std::to_string(port)},
            dir.path() / config);
        EXPECT_TRUE(g->window()) << g->stderr_text();
        EXPECT_TRUE(wait_until([&] {
            return probed_value(*g, "status-line").starts_with("Opened ");
        })) << probed_value(*g, "status-line");
        return g;
    }
};

// A crashed editor's copy older than the plan's last save, then one newer
// than it: the status line's offer and its tip tell the times and which
// came later.
TEST_F(KeptCopiesWindow, TheOfferSaysWhenTheCopyWasKeptAndWhenThePlanWasSaved) {
    ASSERT_TRUE(save_layout_file(plan(), new_layout("P")).ok());
    ASSERT_TRUE(save_layout_file(autosave_path(plan()), new_layout("Kept")).ok());
    const struct {
        int copy_after_s;
        const char *label, *tip;
    } cases[] = {
        {-120, "older than its last save at", "; p.cv-layout.json was saved later, at "},
        {120, "newer than its last save at", "; p.cv-layout.json was last saved before them, at "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        fs::last_write_time(autosave_path(plan()),
                            fs::last_write_time(plan()) + std::chrono::seconds(c.copy_after_s));
        // A configuration folder of its own: the probe of the run before stays in the other.
        auto g = start(plan(), std::string("config-") + std::to_string(c.copy_after_s));
        ASSERT_TRUE(wait_until([&] { return g->probed("status-restore").has_value(); }))
            << g->probe();
        const std::string label = probed_value(*g, "status-restore");
        EXPECT_TRUE(label.starts_with("Unsaved changes of p.cv-layout.json from ")) << label;
        EXPECT_NE(label.find(c.label), std::string::npos) << label;
        EXPECT_TRUE(label.ends_with(": restore them")) << label;
        const std::string tip = g->probed("status-restore")->tip;
        EXPECT_NE(tip.find(c.tip), std::string::npos) << tip;
        EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
    }
}

// In a shared sticky folder another account has written a copy under the
// name of a kept place: it is not offered, and this user's own copy is.
TEST_F(KeptCopiesWindow, AnotherAccountsCopyInASharedFolderIsNotOffered) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another account takes root";
    const fs::path shared = dir.path() / "shared";
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path p = shared / "plan.cv-layout.json";
    ASSERT_TRUE(save_layout_file(p, new_layout("P")).ok());
    const fs::path planted = p.string() + ".3.autosave";
    ASSERT_TRUE(save_layout_file(planted, new_layout("PLANTED")).ok());
    ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
    fs::last_write_time(planted, fs::last_write_time(p) + std::chrono::seconds(60));
    {
        auto g = start(p, "config-planted");
        EXPECT_FALSE(g->probed("status-restore").has_value()) << g->probe();
        EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
    }
    const fs::path own = p.string() + ".2.autosave";
    ASSERT_TRUE(save_layout_file(own, new_layout("Mine, kept")).ok());
    fs::last_write_time(own, fs::last_write_time(p) + std::chrono::seconds(30));
    auto g = start(p);
    ASSERT_TRUE(wait_until([&] { return g->probed("status-restore").has_value(); })) << g->probe();
    ASSERT_TRUE(g->click("status-restore").ok());
    ASSERT_TRUE(wait_until([&] { return g->window_name() == "plan.cv-layout.json • — Corvane"; }))
        << g->window_name();
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return kept_layout(p).name == "Mine, kept"; }))
        << probed_value(*g, "status-line");
    EXPECT_EQ(kept_layout(planted).name, "PLANTED");
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
}

// The plan's folder is removed while the editor holds unsaved pieces: the
// copy at the end goes to the configuration folder with its note, the
// folder is not made again, and opening the plan by name (its folder put
// back) offers that copy and says where it is.
TEST_F(KeptCopiesWindow, ACopyItsFolderRefusedIsOfferedWhenThePlanIsOpened) {
    const fs::path folder = dir.path() / "plans", p = folder / "p.cv-layout.json";
    fs::create_directories(folder);
    ASSERT_TRUE(save_layout_file(p, new_layout("P")).ok());
    const std::string saved = cv::test::file_text(p);
    const fs::path config = dir.path() / "config";
    {
        auto g = start(p);
        ASSERT_TRUE(wait_until([&] { return LineClient(port).ok(); }));
        ASSERT_TRUE(lay_piece(port, 0));
        fs::remove_all(folder);
        EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
    }
    EXPECT_FALSE(fs::exists(folder));
    const fs::path name = config / "untitled.cv-layout.json";
    ASSERT_EQ(kept_layout(autosave_path(name)).edges.size(), 1u);
    EXPECT_EQ(cv::test::file_text(fallback_note(name)), p.string());

    fs::create_directories(folder);
    std::ofstream(p) << saved;
    fs::remove(config / "probe.json"); // the frames of the editor before
    auto g = start(p);
    ASSERT_TRUE(wait_until([&] { return g->probed("status-restore").has_value(); })) << g->probe();
    const std::string tip = g->probed("status-restore")->tip;
    EXPECT_NE(tip.find("Its folder refused the copy, which is kept in " +
                       autosave_path(name).string() + "."),
              std::string::npos)
        << tip;
    ASSERT_TRUE(g->click("status-restore").ok());
    ASSERT_TRUE(wait_until([&] { return g->window_name() == "p.cv-layout.json • — Corvane"; }))
        << g->window_name();
    ASSERT_TRUE(g->keys("ctrl+s").ok());
    ASSERT_TRUE(wait_until([&] { return kept_layout(p).edges.size() == 1; }))
        << probed_value(*g, "status-line");
    // The kept copy goes once the save has landed, a step after the file.
    EXPECT_TRUE(wait_until([&] { return !fs::exists(autosave_path(name)); })) << probed_value(*g, "status-line");
    EXPECT_EQ(g->terminate(), 0) << g->stderr_text();
}

} // namespace
} // namespace cv::gui::test
