// The print window: the options its menu items open it with, the page grid
// it counts and the plan shows, the pages a click leaves out, and the files
// it writes through the save dialog.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "app/inspector/panel_support.hpp"
#include "app/windows/print_edit.hpp"
#include "cv/server/core_sim.hpp"
#include "harness/driver.hpp"
#include "harness/gui_process.hpp"
#include "harness/net.hpp"
#include "plan_app.hpp"
#include "ui/canvas/canvas_kept.hpp"

namespace cv::gui::test {
namespace {

using edit::PageCell;
using edit::PrintOptions;

using PrintWindow = PlanAppTest;

void run(App &ed, std::string_view key) {
    ed.run_action(*action_by_key(key));
}

std::string read_all(const Path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The page count `pdfinfo` reads from the file; 0 when it cannot read it.
int pdf_pages(const Path &p) {
    std::string out;
    if (FILE *f = popen(("pdfinfo '" + p.string() + "' 2>/dev/null").c_str(), "r")) {
        char buf[512];
        while (std::size_t n = fread(buf, 1, sizeof buf, f))
            out.append(buf, n);
        if (pclose(f) != 0)
            return 0;
    }
    const std::size_t at = out.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 6);
}

// What `qpdf --check` says of the file: "" when it finds its structure
// sound, else its output.
std::string pdf_faults(const Path &p) {
    std::string out;
    int status = -1;
    if (FILE *f = popen(("qpdf --check '" + p.string() + "' 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::size_t n = fread(buf, 1, sizeof buf, f))
            out.append(buf, n);
        status = pclose(f);
    }
    return status == 0 ? std::string() : out.empty() ? std::string("qpdf did not run") : out;
}

// Track from (0, 0) to (1000, 0): at 1:1 on A4 landscape four pages A1 to
// D1, 267 mm apart, none empty.
Layout metre_of_track() {
    Layout l = chain(10);
    l.name = "Bf Nord";
    return l;
}

TEST_F(PrintWindow, MenuItemsOpenFreshOptionsAndReopeningResetsThem) {
    App &a = with(metre_of_track());
    EXPECT_FALSE(a.print_options);
    run(a, "menu-print");
    ASSERT_TRUE(a.print_options);
    EXPECT_EQ(*a.print_options, fresh_print_options(false));
    const PrintOptions &o = *a.print_options;
    EXPECT_TRUE(std::holds_alternative<edit::PrintFit>(o.mode));
    EXPECT_EQ(o.paper, edit::Paper{});
    EXPECT_TRUE(o.landscape && o.skip_empty && o.part_numbers);
    EXPECT_TRUE(o.left_out.empty() && o.title.empty() && o.subtitle.empty());
    EXPECT_EQ(o.margin_mm, 10);
    EXPECT_EQ(o.overlap_mm, 10);
    EXPECT_EQ(o.last_ratio, 10);

    a.print_options->paper = edit::Paper{edit::Paper::Size::A3};
    a.print_options->landscape = false;
    a.print_options->skip_empty = false;
    a.print_options->left_out = {{1, 0}};
    a.print_options->last_ratio = 45;
    run(a, "menu-print-1to1");
    EXPECT_EQ(*a.print_options, fresh_print_options(true));
    EXPECT_TRUE(std::holds_alternative<edit::PrintOneToOne>(a.print_options->mode));
}

TEST_F(PrintWindow, PageGridFollowsThePlanTheOptionsAndHiddenLayers) {
    App &a = with(metre_of_track());
    EXPECT_TRUE(print_pages(a).pages.empty()); // no window, no grid
    open_print(a, true);
    const PrintPageCache &grid = print_pages(a);
    ASSERT_EQ(grid.pages.size(), 4u);
    EXPECT_EQ(grid.pages[1].label, "B1");
    EXPECT_EQ(printed_page_count(*a.print_options, grid.pages), 4u);

    // A changed option makes the grid anew, the same options keep it.
    a.print_options->mode = edit::PrintFit{};
    EXPECT_EQ(print_pages(a).pages.size(), 1u);
    a.print_options->mode = edit::PrintOneToOne{};
    a.print_options->left_out = {{0, 0}, {3, 0}};
    EXPECT_EQ(printed_page_count(*a.print_options, print_pages(a).pages), 2u);

    // A changed plan too: half the track gone, two pages left.
    Layout shorter = a.layout();
    shorter.edges.resize(5);
    ASSERT_TRUE(a.edit_layout([&](Layout &l) { l = shorter; }).ok());
    a.print_options->left_out.clear();
    EXPECT_EQ(print_pages(a).pages.size(), 2u);

    // What lies on a hidden layer is neither printed nor counted: the grid
    // of a plan whose track is all hidden is the empty plan's.
    for (Edge &e : shorter.edges)
        e.layer = "hidden";
    shorter.layers.push_back(Layer{.name = "hidden", .plan = {}, .hidden = true, .locked = false});
    a.replace_layout(shorter, std::nullopt);
    open_print(a, true);
    EXPECT_EQ(print_pages(a).pages, *edit::print::pages(Layout{}, *a.print_options));
}

TEST_F(PrintWindow, GridOfMoreThanTenThousandPagesIsRefusedBeforeItIsMade) {
    Layout l = metre_of_track();
    add_straight(l, "far", {10'000'000, 0}, {10'000'100, 0});
    App &a = with(l);
    open_print(a, true);
    const PrintPageCache &grid = print_pages(a);
    EXPECT_TRUE(grid.pages.empty());
    ASSERT_TRUE(grid.error);
    EXPECT_NE(grid.error->find("more than 10000"), std::string::npos) << *grid.error;
    a.print_options->mode = edit::PrintRatio{10'000};
    EXPECT_FALSE(print_pages(a).error);
}

TEST_F(PrintWindow, ClickOnThePlanLeavesPagesOutAndTakesThemBack) {
    const std::vector<edit::PrintPage> pages = {
        {"A1", 0, 0, 0, 0, 100, 100, false},
        {"B1", 1, 0, 100, 0, 200, 100, true}, // touches A1 at x = 100
    };
    struct Case {
        const char *what;
        edit::PrintMode mode;
        std::vector<PageCell> before;
        Vec2 at;
        bool changed;
        std::vector<PageCell> after;
    };
    const Case cases[] = {
        {"one page takes no click", edit::PrintFit{}, {}, {50, 50}, false, {}},
        {"left out", edit::PrintOneToOne{}, {}, {50, 50}, true, {{0, 0}}},
        {"taken back, every time it was listed",
         edit::PrintRatio{},
         {{0, 0}, {1, 0}, {0, 0}},
         {50, 50},
         true,
         {{1, 0}}},
        {"appended at the end", edit::PrintOneToOne{}, {{1, 0}}, {50, 50}, true, {{1, 0}, {0, 0}}},
        {"both pages on a shared edge",
         edit::PrintOneToOne{},
         {{0, 0}},
         {100, 100},
         true,
         {{1, 0}}},
        {"an empty page is listed like any other",
         edit::PrintOneToOne{},
         {},
         {150, 5},
         true,
         {{1, 0}}},
        {"beside every page", edit::PrintOneToOne{}, {}, {250, 50}, false, {}},
    };
    for (const Case &c : cases) {
        PrintOptions o;
        o.mode = c.mode;
        o.left_out = c.before;
        EXPECT_EQ(toggle_print_pages(o, pages, c.at), c.changed) << c.what;
        EXPECT_EQ(o.left_out, c.after) << c.what;
    }
}

TEST_F(PrintWindow, ProposedNamesKeepNoFolderOrControlCharacter) {
    EXPECT_EQ(proposed_file_name("Bf Nord", "pdf"), "Bf Nord.pdf");
    EXPECT_EQ(proposed_file_name("", "svg"), ".svg");
    EXPECT_EQ(proposed_file_name("../etc/pass\\wd", "png"), "..etcpasswd.png");
    EXPECT_EQ(proposed_file_name(std::string("a\0b\n\x7f"
                                             "c\xc2\x85"
                                             "d\xff",
                                             10),
                                 "pdf"),
              "abcd.pdf");
    EXPECT_EQ(proposed_file_name("Gleis \xc3\xa4", "pdf"), "Gleis \xc3\xa4.pdf");
}

TEST_F(PrintWindow, SavingWritesTheFileAndShowsAPdf) {
    App &a = with(metre_of_track());
    open_print(a, false);

    // Cancelled: nothing written, the status as it was.
    a.status = "before";
    platform.answers.push_back(std::optional<Path>{});
    print_pages_pdf(a);
    finish_print_job(a);
    EXPECT_EQ(a.status, "before");
    ASSERT_EQ(platform.dialogs_shown.size(), 1u);
    EXPECT_EQ(platform.dialogs_shown[0].start, Path("Bf Nord.pdf"));
    EXPECT_EQ(platform.dialogs_shown[0].filters, (std::vector<FileFilter>{{"pdf", {"pdf"}}}));
    EXPECT_TRUE(platform.spawned.empty());

    const Path pdf = dir.path() / "plan.pdf";
    platform.answers.push_back(std::optional<Path>{pdf});
    print_pages_pdf(a);
    finish_print_job(a);
    EXPECT_EQ(a.status, "Saved " + pdf.string());
    EXPECT_EQ(pdf_pages(pdf), 1);
    EXPECT_EQ(pdf_faults(pdf), "");
    EXPECT_EQ(platform.spawned,
              (std::vector<std::vector<std::string>>{{"xdg-open", pdf.string()}}));

    // The copy-shop sheet is one page whatever the window's choices.
    a.print_options->mode = edit::PrintOneToOne{};
    const Path sheet = dir.path() / "sheet.pdf";
    platform.answers.push_back(std::optional<Path>{sheet});
    print_copy_shop_sheet(a);
    finish_print_job(a);
    EXPECT_EQ(platform.dialogs_shown.back().start, Path("Bf Nord-1-1.pdf"));
    EXPECT_EQ(pdf_pages(sheet), 1);
    EXPECT_EQ(pdf_faults(sheet), "");
    EXPECT_EQ(platform.spawned.size(), 2u);

    // PNG and SVG are written and not opened.
    const Path png = dir.path() / "plan.png", svg = dir.path() / "plan.svg";
    platform.answers.push_back(std::optional<Path>{png});
    print_plan_png(a);
    finish_print_job(a);
    EXPECT_EQ(read_all(png).substr(1, 3), "PNG");
    platform.answers.push_back(std::optional<Path>{svg});
    print_plan_svg(a);
    finish_print_job(a);
    EXPECT_NE(read_all(svg).find("<svg"), std::string::npos);
    EXPECT_NE(read_all(svg).find(">24188<"), std::string::npos) << "part labels";
    EXPECT_EQ(platform.spawned.size(), 2u);
}

TEST_F(PrintWindow, FailuresGoToTheStatusLineAndWriteNothing) {
    Layout unnamed = metre_of_track();
    unnamed.name.clear();
    App &a = with(unnamed);
    open_print(a, true);

    // Every page left out: the drawing's message, no dialog.
    a.print_options->left_out = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    print_pages_pdf(a);
    finish_print_job(a);
    EXPECT_EQ(a.status, "no page to print: every page is empty or left out");
    EXPECT_TRUE(platform.dialogs_shown.empty());

    // A folder that is not there: the system's text, the old file kept.
    const Path missing = dir.path() / "no-such-folder" / "plan.pdf";
    platform.answers.push_back(std::optional<Path>{missing});
    print_copy_shop_sheet(a);
    finish_print_job(a);
    EXPECT_EQ(platform.dialogs_shown.back().start, Path("-1-1.pdf"));
    EXPECT_EQ(a.status, missing.string() + ": No such file or directory") << "the file, not its temporary";
    EXPECT_TRUE(platform.spawned.empty());

    // A folder where the file should go: it stays a folder.
    const Path folder = dir.path() / "taken.svg";
    std::filesystem::create_directories(folder / "inside");
    platform.answers.push_back(std::optional<Path>{folder});
    print_plan_svg(a);
    finish_print_job(a);
    EXPECT_EQ(platform.dialogs_shown.back().start, Path(".svg"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "inside"));
    EXPECT_FALSE(a.status.starts_with("Saved")) << a.status;
}

// A drawing is made off the frame: while it is under way the frames go on,
// a viewer's query is answered, and the window shows what runs and for how
// long with Cancel in place of the outputs. Cancel lets it go: nothing is
// asked or written when it ends after all.
TEST_F(PrintWindow, ADrawingIsMadeOffTheFrameAndCancelLetsItGo) {
    App &a = with(metre_of_track());
    run(a, "menu-print");
    Driver d(a);
    d.frames(2);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    save_output(
        a,
        [released](const Layout &l) {
            released.wait();
            return Result<std::string>(l.name);
        },
        "x", "pdf");
    d.frames(2);
    EXPECT_EQ(d.widget("print-job").value, "Drawing the PDF\u2026 0 s");
    EXPECT_TRUE(d.shown("print-cancel"));
    EXPECT_FALSE(d.shown("print-pdf"));

    LineClient viewer(a.sim_server->listen_addr->port);
    ASSERT_TRUE(viewer.ok());
    viewer.send(R"({"type":"Hello","client":"t","version":1,"role":"viewer"})");
    viewer.send(R"({"type":"Query","what":"state"})");
    EXPECT_TRUE(wait_until([&] {
        d.frame();
        while (auto line = viewer.poll_line())
            if (line->find("\"type\":\"QueryResult\"") != std::string::npos)
                return true;
        return false;
    }));
    platform.advance(std::chrono::seconds(3));
    d.frame();
    EXPECT_EQ(d.widget("print-job").value, "Drawing the PDF\u2026 3 s");
    ASSERT_TRUE(a.print_job);

    d.click("print-cancel");
    EXPECT_FALSE(a.print_job);
    release.set_value();
    EXPECT_TRUE(wait_until([] { return jobs_running() == 0; }));
    d.frames(2);
    EXPECT_TRUE(platform.dialogs_shown.empty());
    EXPECT_TRUE(d.shown("print-pdf"));
    EXPECT_FALSE(d.shown("print-job"));
}

// The window and the grid as the user sees them: the count, a click on
// page B1 of the plan, the close button.
TEST_F(PrintWindow, CountAndPageClicksInTheWindow) {
    App &a = with(metre_of_track());
    Driver d(a);
    d.frames(2);
    EXPECT_FALSE(d.shown("print-pages"));
    run(a, "menu-print");
    d.frames(2);
    EXPECT_EQ(d.widget("print-pages").value, "1 page");
    EXPECT_EQ(a.print_options->title, "Bf Nord");

    d.click("print-1to1");
    EXPECT_EQ(d.widget("print-pages").value, "4 pages");
    const auto on_screen = [&a](Vec2 p) {
        return ImVec2{float((p.x - a.view.pan.x) * a.view.zoom + a.canvas_rect.x),
                      float((p.y - a.view.pan.y) * a.view.zoom + a.canvas_rect.y)};
    };
    d.move_to(on_screen({400, 90}));
    d.mouse(true);
    d.mouse(false);
    d.frames(1);
    EXPECT_EQ(a.print_options->left_out, (std::vector<PageCell>{{1, 0}}));
    EXPECT_EQ(d.widget("print-pages").value, "3 pages");
    EXPECT_TRUE(a.selected_edges.empty()) << "the click went to nobody else";

    // 1:n comes back at the last n.
    d.click("print-ratio");
    ASSERT_TRUE(std::holds_alternative<edit::PrintRatio>(a.print_options->mode));
    std::get<edit::PrintRatio>(a.print_options->mode).n = 45;
    d.click("print-fit");
    d.click("print-ratio");
    EXPECT_EQ(std::get<edit::PrintRatio>(a.print_options->mode).n, 45);
}

// The window at rest works nothing out again: the grid, its count and the
// pages it names are made once for a choice, and the grid on the plan is
// painted once; a page left out makes both anew, once. A grid refused as
// too large is refused once too.
TEST_F(PrintWindow, AtRestTheGridIsMadeAndPaintedOncePerChoice) {
    Layout l = metre_of_track();
    App &a = with(l);
    Driver d(a);
    d.frames(2);
    run(a, "menu-print");
    d.frames(2);
    d.click("print-1to1");
    d.frames(2);
    const ui::RetainedLayer &grid = d.ui.canvas->plan_layers.print_pages;
    const edit::PrintPage *pages = print_pages(a).pages.data(); // a grid made anew is another
    const std::uint64_t built = grid.builds();
    EXPECT_GE(built, 1u);
    d.frames(5);
    EXPECT_EQ(grid.builds(), built) << "frames at rest paint the grid anew";
    EXPECT_EQ(print_pages(a).pages.data(), pages);
    EXPECT_EQ(print_pages(a).printed, 4u);

    d.click_plan({400, 90});
    ASSERT_EQ(a.print_options->left_out, (std::vector<PageCell>{{1, 0}}));
    d.frames(5);
    EXPECT_EQ(grid.builds(), built + 1);
    EXPECT_EQ(print_pages(a).printed, 3u);
    EXPECT_EQ(print_pages(a).lost, (std::vector<std::string>{"B1"}));
    EXPECT_EQ(d.widget("print-pages").value, "3 pages");

    // Refused: nothing to paint, and nothing painted again at rest.
    add_straight(l, "far", {10'000'000, 0}, {10'000'100, 0});
    a.replace_layout(l, std::nullopt);
    run(a, "menu-print-1to1");
    d.frames(2);
    ASSERT_TRUE(print_pages(a).error);
    EXPECT_TRUE(print_pages(a).pages.empty());
    const std::uint64_t refused = grid.builds();
    d.frames(5);
    EXPECT_EQ(grid.builds(), refused);
}

// In edit mode the pages take the first click after the window was used,
// or every click while the window picks pages; the track takes the others.
// The window names the left-out pages that show track; Escape closes it.
TEST_F(PrintWindow, PagesTakeEditClicksFromTheWindowAndSayWhatThePdfLoses) {
    App &a = with(metre_of_track());
    Driver d(a);
    d.frames(2);
    run(a, "menu-print");
    d.frames(2);
    d.click("print-1to1");
    d.click_plan({400, 90});
    EXPECT_EQ(a.print_options->left_out, (std::vector<PageCell>{{1, 0}}));
    EXPECT_TRUE(a.selected_edges.empty());

    // The plan has the focus now: the click selects the piece under it.
    // (The grid starts at the plan's corner: the track runs along its top.)
    d.click_plan({400, 3});
    EXPECT_EQ(a.print_options->left_out, (std::vector<PageCell>{{1, 0}}));
    EXPECT_FALSE(a.selected_edges.empty());
    d.frame();
    EXPECT_EQ(d.widget("print-left-out-track").value, "A page left out shows track: B1");

    // Picking pages: every click on the plan is the pages'.
    d.click("print-pick-pages");
    ASSERT_TRUE(a.print_picking.pages);
    const std::set<std::string> selected = a.selected_edges;
    d.click_plan({400, 3});
    d.click_plan({700, 3});
    d.click_plan({100, 3});
    EXPECT_EQ(a.print_options->left_out, (std::vector<PageCell>{{2, 0}, {0, 0}}));
    EXPECT_EQ(a.selected_edges, selected);
    d.frame();
    EXPECT_EQ(d.widget("print-left-out-track").value, "2 pages left out show track: A1, C1");

    // One page: nothing is left out, nothing to say.
    d.click("print-fit");
    d.frame();
    EXPECT_FALSE(d.shown("print-left-out-track"));

    d.key(Key::Escape);
    d.frame();
    EXPECT_FALSE(a.print_options);
    EXPECT_FALSE(d.window_shown("print-title"));
    EXPECT_EQ(a.selected_edges, selected) << "Escape closed the window and did nothing else";
}

std::string turnout_position(App &ed, std::size_t k) {
    auto &core = dynamic_cast<server::CoreSim &>(*ed.sim_server->sim).core();
    const Turnout &t = core.layout.turnouts.at(k);
    const std::size_t p = core.turnouts.at(k).position;
    return p < t.positions.size() ? t.positions[p].name : "?";
}

// In run mode the plan's clicks are the run mode's, even while the window
// picks pages: the turnout under the pointer switches.
TEST_F(PrintWindow, RunModeClicksSwitchTurnoutsUnderThePages) {
    App &a = start({"--demo", "--run"});
    Driver d(a);
    d.frames(2);
    run(a, "menu-print-1to1");
    d.frames(2);
    d.click("print-pick-pages");
    ASSERT_TRUE(a.print_picking.pages);
    ASSERT_FALSE(print_pages(a).pages.empty());
    ASSERT_EQ(turnout_position(a, 0), "straight");
    d.click_plan(a.drawn.turnout_marks.at(0));
    for (int i = 0; i < 200 && turnout_position(a, 0) != "turnout"; ++i) {
        platform.advance(std::chrono::milliseconds(20));
        d.frame();
    }
    EXPECT_EQ(turnout_position(a, 0), "turnout");
    EXPECT_TRUE(a.print_options->left_out.empty());
}

} // namespace
} // namespace cv::gui::test
