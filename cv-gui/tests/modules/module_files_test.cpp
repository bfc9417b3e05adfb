// Layout → Add module…: a module file read as a layout file and laid into
// the open plan as one step, on the fake platform.

#include <fstream>

#include <gtest/gtest.h>

#include "app/core/menus.hpp"
#include "app/modules/module_files.hpp"
#include "cv/edit/modules.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "module_plans.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// Each test queues what the fake file dialog will answer, starts the import through the menu
// command or import_module_file, and then reads the app's layout, undo count and status line. The
// valid input is the harbour module, extracted from its own plan and written as JSON into the
// fixture's directory. Where the landing place matters, the view is centred before the import,
// because the module is laid at the view's middle. The refused inputs run through one table that
// checks that nothing in the plan has changed.
class ModuleFiles : public PlanAppTest {
  protected:
    // The stream is a temporary, so the file is flushed and closed by the end of that statement
    // and the returned path can be read at once.
    std::filesystem::path write(const std::string &name, const std::string &text) {
        const auto path = dir.path() / name;
        std::ofstream(path) << text;
        return path;
    }
    // The harbour module as exported from its plan.
    std::filesystem::path harbour_file() {
        auto m = edit::modules::extract_module(plans::harbour_plan(), "harbour");
        EXPECT_TRUE(m.ok()) << m.error();
        return write("Harbour.cv-module.json", layout_to_json(*m));
    }
    // The view's middle at `p` (mm) on a canvas of 1000 × 600 points at zoom 1.
    static void centre_view(App &ed, Vec2 p) {
        // At zoom 1 a point is one millimetre, so the pan is the wanted middle less half the
        // canvas: {2450, 150} gives a pan of {1950, -150}.
        ed.canvas_rect = ScreenRect{0, 0, 1000, 600};
        ed.view.zoom = 1;
        ed.view.pan = Vec2{p.x - 500, p.y - 300};
    }
    // Looks the entry up by its key, not by its text or place, and hands back the command without
    // running it; nullopt means that no menu has it.
    static std::optional<MenuCommand> add_module_command(const App &ed) {
        for (const Menu &m : main_menu(ed))
            for (const MenuEntry &e : m.entries)
                if (e.key == "menu-add-module")
                    return e.command;
        return std::nullopt;
    }
};

TEST_F(ModuleFiles, AnExportedModuleComesBackWholeInOneStep) {
    App &a = with(Layout{});
    // The middle of the harbour's boards, so that the import lands where
    // the module stood in its own plan.
    centre_view(a, {2450, 150});
    // Cleared so that a true value after the import can only come from the import.
    a.fit_requested = false;
    // The answer has to be queued before the command runs, since the dialog is answered during it.
    platform.answers.emplace_back(std::optional<Path>(harbour_file()));
    const std::optional<MenuCommand> item = add_module_command(a);
    ASSERT_TRUE(item);
    a.menu_command(*item);

    ASSERT_EQ(platform.dialogs_shown.size(), 1u);
    EXPECT_EQ(platform.dialogs_shown[0].filters,
              (std::vector<FileFilter>{{"Corvane module", {"json"}}}));
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_TRUE(a.fit_requested);
    const Layout &l = a.layout();
    const Layout source = plans::harbour_plan();
    ASSERT_EQ(l.modules.size(), 1u);
    EXPECT_EQ(l.modules[0].name, "Harbour");
    EXPECT_EQ(l.modules[0].standard, "H0-B96");
    // The id is read back instead of assumed, because only the name and standard are expected to
    // survive as they were.
    const std::string id = l.modules[0].id;
    ASSERT_EQ(l.boards.size(), 3u);
    // Here i runs over the harbour's board indices in the source plan and k over the imported
    // boards 0 to 2; k moves on in the second check, so the order of the boards is tested too.
    for (std::size_t k = 0; const std::size_t i : {2u, 5u, 7u}) {
        EXPECT_EQ(l.boards[k].outline, source.boards[i].outline) << i;
        EXPECT_EQ(l.boards[k++].module, id) << i;
    }
    ASSERT_EQ(l.edges.size(), 3u);
    for (const char *piece : {"p2", "p5", "p7"}) {
        // Only the end of the id is compared, which leaves the import free to put something before
        // it.
        const auto it = std::find_if(l.edges.begin(), l.edges.end(),
                                     [&](const Edge &e) { return e.id.ends_with(piece); });
        ASSERT_NE(it, l.edges.end()) << piece;
        EXPECT_EQ(it->geometry, edge_by_id(source, piece)->geometry) << piece;
    }
    // A single undo has to take out the module and its boards together.
    ASSERT_TRUE(a.undo().ok());
    EXPECT_TRUE(a.layout().modules.empty());
    EXPECT_TRUE(a.layout().boards.empty());
}

TEST_F(ModuleFiles, BoardsInTheWayMoveTheModuleToAFreeSpot) {
    Layout plan;
    Board in_the_way;
    // The board covers x 1000 to 4000 and y -500 to 800, so the view's middle at (2450, 150) lies
    // well inside it.
    in_the_way.outline = {{1000, -500}, {4000, -500}, {4000, 800}, {1000, 800}};
    plan.boards.push_back(in_the_way);
    App &a = with(plan);
    centre_view(a, {2450, 150});
    platform.answers.emplace_back(std::optional<Path>(harbour_file()));
    import_module_file(a);
    // Index 0 is the board that was there before, and the three imported ones follow it, which is
    // why the loop below starts at 1.
    ASSERT_EQ(a.layout().boards.size(), 4u) << a.status;
    // The module's boxes clear the board that stood at the view's middle.
    for (std::size_t i = 1; i < 4; ++i)
        for (const Vec2 &p : a.layout().boards[i].outline)
            EXPECT_FALSE(p.x > 1000 && p.x < 4000 && p.y > -500 && p.y < 800) << i;
}

TEST_F(ModuleFiles, RefusedFilesLeaveThePlanAsItWas) {
    Layout no_module = plans::harbour_plan();
    no_module.modules.clear();
    // The boards lose their module names as well, so that no board points at a module the list
    // lacks.
    for (Board &b : no_module.boards)
        b.module.clear();
    std::string v2 = layout_to_json(plans::harbour_plan());
    // 19 is the length of the text searched for, so only the version digit changes and the rest
    // stays a valid plan.
    v2.replace(v2.find("\"format_version\": 1"), 19, "\"format_version\": 2");
    // Past the layout reader's cap without writing it: a sparse file.
    const auto huge = write("huge.cv-module.json", "{");
    // Growing the file to one byte over the limit tests the smallest size that is refused.
    std::filesystem::resize_file(huge, kLayoutFileLimit.bytes + 1);

    struct Case {
        const char *what;
        FakePlatform::Scripted answer;
        std::string status; // contained in the status line; empty: the status stays as it was
    };
    const Case cases[] = {
        {"cancelled", std::optional<Path>(), ""},
        {"a dialog that cannot show", FakePlatform::CannotShow{"no portal"}, "no portal"},
        {"a missing file", std::optional<Path>(dir.path() / "gone.json"), "gone.json"},
        {"not JSON", std::optional<Path>(write("words.json", "module")), "json: "},
        {"another format version", std::optional<Path>(write("v2.json", v2)),
         "unsupported format_version 2"},
        {"a plan without modules",
         std::optional<Path>(write("plan.json", layout_to_json(no_module))),
         "The file holds no module"},
        {"past the size cap", std::optional<Path>(huge), "a layout file may hold"},
    };
    for (const Case &c : cases) {
        // Every case gets a fresh app with the same plan, so a change left by one cannot hide in
        // the next.
        App &a = with(plans::harbour_plan());
        const Layout before = a.layout();
        const std::string status = a.status;
        a.fit_requested = false;
        platform.answers.push_back(c.answer);
        import_module_file(a);
        EXPECT_EQ(a.layout(), before) << c.what;
        EXPECT_EQ(a.session.undo_steps(), 0u) << c.what;
        EXPECT_FALSE(a.fit_requested) << c.what;
        // A cancelled dialog has no message of its own, so the old status must stay word for word;
        // the other cases only need their text somewhere in the line.
        if (c.status.empty())
            EXPECT_EQ(a.status, status) << c.what;
        else
            EXPECT_NE(a.status.find(c.status), std::string::npos) << c.what << ": " << a.status;
        // The app is released here so that the next case begins without it.
        app.reset();
    }
}

} // namespace
} // namespace cv::gui::test
