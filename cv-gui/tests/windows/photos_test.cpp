// Reference photos: the photo a new file makes, the window's edits as undo
// steps, and what the viewers hear of the photo shown.

#include <fstream>
#include <utility>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "app/windows/photos.hpp"
#include "cv/i18n/language.hpp"
#include "cv/json/value.hpp"
#include "harness/driver.hpp"
#include "harness/net.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// Covers reference photos on two levels: new_photo called straight on a bare layout, then the
// window of a running app worked through Driver clicks and drags. In the window tests an edit
// lands in the app's layout and is counted by the session's undo steps, while the photo shown goes
// out through sim_server to LineClient viewers, whose messages drain collects as paths. Two orders
// matter: a file dialog's answer is queued in platform.answers before the click that asks for it,
// and the viewers are watching before a photo is shown.
TEST(PhotoRows, ANewPhotoAimsAtTheFirstBoardElseTheView) {
    Layout l;
    PhotoRef free = photos::new_photo(l, "/pics/Hall 2.jpg", Vec2{10, 20});
    EXPECT_EQ(free.name, "Hall 2");
    EXPECT_EQ(free.path, "/pics/Hall 2.jpg");
    EXPECT_EQ(free.target, (Vec3{10, 20, 0}));
    EXPECT_EQ(free.camera, (Vec3{10, 1520, 400}));
    EXPECT_EQ(free.fov_deg, 40);
    EXPECT_EQ(free.opacity, 0.5);
    EXPECT_TRUE(free.id.empty());

    // The same view point is passed again, so the board alone moves the target to the centre of
    // its bounds.
    l.boards.push_back(Board::rectangle("b", 1000, 600));
    const auto b = l.boards[0].bounds();
    ASSERT_TRUE(b);
    PhotoRef on_board = photos::new_photo(l, "noext", Vec2{10, 20});
    EXPECT_EQ(on_board.name, "noext");
    EXPECT_EQ(on_board.target.x, (b->min.x + b->max.x) / 2);
    EXPECT_EQ(on_board.target.y, (b->min.y + b->max.y) / 2);
    EXPECT_EQ(photos::merge_key("p1"), "photo p1");
}

class PhotosWindow : public PlanAppTest {
  protected:
    // The Photo messages a client heard: the view's path, "" for none.
    static void drain(LineClient &c, std::vector<std::string> &got) {
        // Takes only the lines that have arrived and appends to got, so a wait loop can call it
        // again and again. A failed ASSERT leaves this function only, not the test calling it.
        while (auto line = c.poll_line()) {
            auto v = json::parse(*line);
            ASSERT_TRUE(v.ok()) << *line;
            if (const json::Value *t = v->find("type"); !t || t->as_string() != "Photo")
                continue;
            const json::Value *p = v->find("photo");
            got.push_back(p && !p->is_null() ? std::string(p->find("path")->as_string()) : std::string());
        }
    }
};

TEST_F(PhotosWindow, EditsMergeAndTheViewersFollowTheShownPhoto) {
    App &a = with(chain(2));
    a.photos_open = true;
    Driver d(a);
    d.frames(2);
    LineClient near(a.sim_server->listen_addr->port), far(a.sim_server->listen_addr->port);
    for (LineClient *c : {&near, &far})
        c->send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})");
    // Frames run while waiting so that both Hellos are taken in; clients[1] exists, and can be
    // given another address, only after that.
    ASSERT_TRUE(wait_until([&] {
        d.frame();
        std::size_t watching = 0;
        for (const auto &c : a.sim_server->clients)
            watching += c.role.has_value();
        return watching == 2;
    }));
    // The second as if it came from another computer.
    a.sim_server->clients[1].addr = server::PeerAddr::v4_addr(10, 0, 0, 7, 4000);

    // A text file named as a photo is no photo: it is refused, and says so.
    const Path text = dir.path() / "notes.jpg";
    std::ofstream(text) << "not an image\n";
    // Baseline for the counts below: a refused file adds 0, pinning 1, the first drag another, the
    // later drag a third.
    const std::size_t steps = a.session.undo_steps();
    for (const auto &[language, said] :
         {std::pair{i18n::Language::En, "notes.jpg is no JPEG or PNG image: no photo was pinned"},
          std::pair{i18n::Language::De, "notes.jpg ist kein JPEG- oder PNG-Bild: kein Foto angeheftet"}}) {
        i18n::set_language(language);
        platform.answers.push_back(std::optional<Path>(text));
        d.click("photos-add");
        EXPECT_EQ(a.status, said);
        EXPECT_TRUE(a.layout().photos.empty());
        EXPECT_EQ(a.session.undo_steps(), steps);
    }
    // The language is set for the whole process, so it is put back for what runs next.
    i18n::set_language(i18n::Language::En);

    const Path file = dir.path() / "hall.jpg";
    // The space after \xE0 ends the escape; an "a" directly behind it would be read as one more
    // hex digit.
    std::ofstream(file, std::ios::binary) << "\xFF\xD8\xFF\xE0 a JPEG's first bytes";
    platform.answers.push_back(std::optional<Path>(file));
    d.click("photos-add");
    ASSERT_EQ(a.layout().photos.size(), 1u);
    EXPECT_EQ(platform.dialogs_shown.back().filters.front().extensions,
              (std::vector<std::string>{"jpg", "jpeg", "png"}));
    d.frames(2);
    EXPECT_EQ(a.session.undo_steps(), steps + 1) << "frames without an edit apply nothing";

    // Showing is no undo step: the steps + 2 below are the pinning and the first drag.
    d.click("photo-show:0");
    EXPECT_EQ(a.shown_photo, a.layout().photos[0].id);
    // A drag of the camera's x over several frames within a second: one step.
    d.drag("photos-camera-x:0", ImVec2(30, 0));
    // Tells a move only because a new photo's camera starts at its target's x, as with 10 and 10
    // in the first test.
    EXPECT_NE(a.layout().photos[0].camera.x, a.layout().photos[0].target.x);
    EXPECT_EQ(a.session.undo_steps(), steps + 2);
    // Moves the test's own clock past the second within which drags merge, without a real wait.
    platform.advance(std::chrono::seconds(2));
    d.drag("photos-camera-x:0", ImVec2(30, 0));
    EXPECT_EQ(a.session.undo_steps(), steps + 3) << "a later drag is a step of its own";
    d.frames(2);

    // Remove tells that none is shown, then the photo goes.
    d.click("photo-remove:0");
    EXPECT_TRUE(a.layout().photos.empty());
    EXPECT_FALSE(a.shown_photo);
    std::vector<std::string> heard_near, heard_far;
    ASSERT_TRUE(wait_until([&] {
        a.sim_server->poll(platform.now());
        drain(near, heard_near);
        drain(far, heard_far);
        return !heard_near.empty() && heard_near.back().empty() && !heard_far.empty();
    }));
    // At least the path when shown, the path again after a drag, and "" at the removal; how many
    // messages the drags make is left open.
    ASSERT_GE(heard_near.size(), 3u) << "shown, and followed through the drags";
    EXPECT_EQ(heard_near.front(), file.string());
    EXPECT_EQ(heard_far, std::vector<std::string>{""}) << "a local path stays on this computer";
}

TEST_F(PhotosWindow, ClosingWithAPhotoShownWithdrawsItOnce) {
    Layout l = chain(2);
    PhotoRef p;
    // Put into the layout by hand, so the id that new_photo leaves empty has to be given here.
    p.id = "p1";
    p.path = "/pics/a.png";
    l.photos.push_back(p);
    App &a = with(l);
    a.photos_open = true;
    Driver d(a);
    d.frames(2);
    LineClient viewer(a.sim_server->listen_addr->port);
    viewer.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})");
    ASSERT_TRUE(wait_until([&] {
        d.frame();
        return a.sim_server->has_watchers();
    }));
    // The window's close button, at the right end of its title bar.
    const auto close = [&] {
        // ImGui takes a window's id from "###" onward, so the title before it may differ.
        const ImGuiWindow *w = ImGui::FindWindowByName("Reference photos###photos-title");
        ASSERT_NE(w, nullptr);
        const float h = w->TitleBarHeight();
        d.move_to(ImVec2(w->Pos.x + w->Size.x - ImGui::GetStyle().FramePadding.x - h / 2 + 2,
                         w->Pos.y + h / 2));
        d.mouse(true);
        d.mouse(false);
        d.frame();
    };
    d.click("photo-show:0");
    const std::size_t steps = a.session.undo_steps();
    close();
    EXPECT_FALSE(a.photos_open);
    EXPECT_FALSE(a.shown_photo);
    // Closed again with nothing shown: nothing sent.
    a.photos_open = true;
    // The reopened window has to be drawn before close can find its place.
    d.frames(2);
    close();
    EXPECT_FALSE(a.photos_open);
    EXPECT_EQ(a.session.undo_steps(), steps);

    std::vector<std::string> heard;
    ASSERT_TRUE(wait_until([&] {
        a.sim_server->poll(platform.now());
        drain(viewer, heard);
        return heard.size() >= 2;
    }));
    // Gives a surplus message the chance to arrive; without these frames the exact comparison
    // could pass too early.
    d.frames(3);
    a.sim_server->poll(platform.now());
    drain(viewer, heard);
    EXPECT_EQ(heard, (std::vector<std::string>{"/pics/a.png", ""}));
}

} // namespace
} // namespace cv::gui::test
