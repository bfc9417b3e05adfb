// Opening, importing and saving the plan and its trains, autosave and the
// recent files, on the fake platform with files in a temporary folder.

#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/files/autosave.hpp"
#include "app_fixture.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/testing/file_text.hpp"
#include "cv/testing/sculpted_plan.hpp"
#include "harness/driver.hpp"

namespace cv::gui::test {
namespace {

namespace fs = std::filesystem;

using cv::test::file_text;

void write_text(const Path &p, std::string_view text) {
    std::ofstream(p, std::ios::binary) << text;
}

void write_layout(const Path &p, const std::string &name) {
    ASSERT_TRUE(save_layout_file(p, new_layout(name)).ok());
}

TrainsFile trains_of(std::initializer_list<const char *> ids) {
    TrainsFile t;
    for (const char *id : ids) {
        Vehicle v;
        v.id = id;
        v.length_over_buffers_mm = 100.0;
        t.vehicles.push_back(v);
    }
    t.vehicles.back().kind = LocoSpec{};
    return t;
}

void write_trains(const Path &p, std::initializer_list<const char *> ids) {
    ASSERT_TRUE(save_trains_file(p, trains_of(ids)).ok());
}

std::vector<std::string> vehicle_ids(const App &ed) {
    std::vector<std::string> out;
    for (const Vehicle &v : ed.trains.vehicles)
        out.push_back(v.id);
    return out;
}

// Every plan read as one straight track from (0, 0) to (100, 0) named
// after the plan.
class OneTrackImporters : public server::Importers {
  public:
    Result<server::Imported> import(std::string_view, std::string_view, const std::optional<std::string> &,
                                    const std::string &name, const server::ImportOptions &) const override {
        server::Imported out;
        out.layout.name = name;
        out.layout.nodes = {Node{name + "-a", {0, 0, 0}}, Node{name + "-b", {100, 0, 0}}};
        Edge e;
        e.id = name + ".1";
        e.a = name + "-a";
        e.b = name + "-b";
        e.geometry = Straight{{0, 0}, {100, 0}};
        e.length_mm = 100;
        out.layout.edges.push_back(e);
        return out;
    }
    bool reads_plans() const override { return true; }
};

// One track per plan as above, once the test lets the import go on: an
// import that takes as long as the test wants.
class HeldImporters : public OneTrackImporters {
  public:
    std::atomic<bool> go{false};
    Result<server::Imported> import(std::string_view format, std::string_view bytes,
                                    const std::optional<std::string> &companion, const std::string &name,
                                    const server::ImportOptions &options) const override {
        while (!go.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return OneTrackImporters::import(format, bytes, companion, name, options);
    }
};

class Files : public AppTest {
  protected:
    Path file(const std::string &name) const { return dir.path() / name; }
    App &editor() {
        App &a = start({"--no-start"});
        a.importers = std::make_shared<OneTrackImporters>();
        return a;
    }
};

TEST_F(Files, OpeningALayoutFindsItsTrains) {
    // Which trains file a layout opens with: the remembered one while it
    // exists, else "<file name>.cv-trains.json", else "<layout name>…".
    struct Case {
        const char *what;
        std::vector<const char *> trains_files;
        bool remembered;
        const char *expected; // none: no trains file
    };
    const Case cases[] = {
        {"beside, nothing remembered", {"a.cv-trains.json"}, false, "a.cv-trains.json"},
        {"remembered wins", {"a.cv-trains.json", "mine.cv-trains.json"}, true, "mine.cv-trains.json"},
        {"remembered but gone", {"a.cv-trains.json"}, true, "a.cv-trains.json"},
        {"by the layout's name", {"Yard.cv-trains.json"}, false, "Yard.cv-trains.json"},
        {"none", {}, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        const Path layout = folder.path() / "a.cv-layout.json";
        write_layout(layout, "Yard");
        for (const char *t : c.trains_files)
            write_trains(folder.path() / t, {t});
        App &a = editor();
        if (c.remembered)
            a.recent_trains[path_key(layout)] = (folder.path() / "mine.cv-trains.json").string();
        a.open_layout(layout);
        EXPECT_EQ(a.layout().name, "Yard");
        EXPECT_EQ(a.layout_path(), layout);
        EXPECT_FALSE(a.layout_dirty());
        if (!c.expected) {
            EXPECT_FALSE(a.trains_path);
            EXPECT_EQ(a.status, "Opened " + layout.string());
            continue;
        }
        const Path trains = folder.path() / c.expected;
        EXPECT_EQ(a.trains_path, trains);
        EXPECT_EQ(vehicle_ids(a), std::vector<std::string>{c.expected});
        EXPECT_EQ(a.status, "Opened " + layout.string() + " with " + trains.string());
        EXPECT_EQ(a.recent_trains.at(path_key(layout)), path_key(trains));
        EXPECT_EQ(a.recent_files.front(), path_key(layout));
    }
}

TEST_F(Files, ALayoutWithoutTrainsOpensWithNone) {
    write_layout(file("a.cv-layout.json"), "A");
    write_trains(file("a.cv-trains.json"), {"a-loco"});
    write_layout(file("b.cv-layout.json"), "B");
    App &a = editor();
    a.open_layout(file("a.cv-layout.json"));
    a.open_layout(file("b.cv-layout.json"));
    EXPECT_TRUE(vehicle_ids(a).empty());
    EXPECT_FALSE(a.trains_path);
    EXPECT_FALSE(a.trains_dirty);

    // Saving B writes B alone; A's trains stay A's.
    const std::string a_trains = file_text(file("a.cv-trains.json"));
    a.save_layout(false);
    EXPECT_FALSE(fs::exists(file("b.cv-trains.json")));
    EXPECT_EQ(file_text(file("a.cv-trains.json")), a_trains);
    EXPECT_EQ(a.status, "Saved " + file("b.cv-layout.json").string());
}

TEST_F(Files, FailedOpensChangeNothing) {
    write_text(file("broken.cv-layout.json"), "{\"format_version\": 1,");
    write_layout(file("a.cv-layout.json"), "A");
    write_text(file("a.cv-trains.json"), "[]");
    App &a = editor();
    a.open_layout(file("broken.cv-layout.json"));
    EXPECT_TRUE(a.status.starts_with("Cannot open " + file("broken.cv-layout.json").string() + ": json: "))
        << a.status;
    EXPECT_FALSE(a.layout_path());
    EXPECT_TRUE(a.recent_files.empty());

    // A trains file that does not read: the layout is open without trains,
    // the error shows and stays.
    a.trains = trains_of({"before"});
    a.open_layout(file("a.cv-layout.json"));
    EXPECT_EQ(a.layout_path(), file("a.cv-layout.json"));
    EXPECT_TRUE(a.status.starts_with("Cannot open " + file("a.cv-trains.json").string() + ": ")) << a.status;
    EXPECT_TRUE(vehicle_ids(a).empty());
    EXPECT_FALSE(a.trains_path);
    ASSERT_TRUE(a.file_error);
    EXPECT_TRUE(a.file_error->text.starts_with("Cannot open a.cv-trains.json: ")) << a.file_error->text;
}

// Where frames go on, a layout is read on a job: the plan before stays
// (and stays for good when the read fails) until the frame takes the new one.
TEST_F(Files, OpeningOffTheFrameKeepsThePlanUntilItIsRead) {
    write_layout(file("a.cv-layout.json"), "A");
    write_layout(file("b.cv-layout.json"), "B");
    write_trains(file("b.cv-trains.json"), {"b-loco"});
    write_text(file("broken.cv-layout.json"), "{\"format_version\": 1,");
    App &a = editor();
    a.open_off_frame = true;
    auto read = [&] {
        while (a.opening) {
            a.opening->wait();
            a.take_opened_plan();
        }
    };
    a.open_layout(file("a.cv-layout.json"));
    read();
    ASSERT_EQ(a.layout().name, "A");

    a.open_plan(file("b.cv-layout.json"));
    EXPECT_EQ(a.layout().name, "A");
    EXPECT_EQ(a.status, "Opening b.cv-layout.json… 0 s");
    read();
    EXPECT_EQ(a.layout().name, "B");
    EXPECT_EQ(a.layout_path(), file("b.cv-layout.json"));
    EXPECT_EQ(vehicle_ids(a), std::vector<std::string>{"b-loco"});
    EXPECT_EQ(a.status, "Opened " + file("b.cv-layout.json").string() + " with " +
                            file("b.cv-trains.json").string());
    // The simulator the clients see is the new plan's.
    EXPECT_EQ(a.sim_server->sim->layout().name, "B");

    const std::uint64_t revision = a.layout_revision;
    a.open_plan(file("broken.cv-layout.json"));
    read();
    EXPECT_EQ(a.layout().name, "B");
    EXPECT_EQ(a.layout_revision, revision);
    EXPECT_TRUE(a.status.starts_with("Cannot open " + file("broken.cv-layout.json").string()))
        << a.status;
    EXPECT_TRUE(a.file_error);

    // A second open while the first is read: the last one asked for comes.
    a.open_plan(file("b.cv-layout.json"));
    a.open_plan(file("a.cv-layout.json"));
    read();
    EXPECT_EQ(a.layout().name, "A");
}

// Other programs' plans are imported on a job as a layout file is read:
// the plan before stays until the imported one is in, another import or
// open drops the one under way, and a failed import leaves the plan and
// says why.
TEST_F(Files, ImportingOffTheFrameKeepsThePlanUntilItIsIn) {
    write_layout(file("a.cv-layout.json"), "A");
    const std::string one = file("one.any").string(), two = file("two.xtc").string();
    write_text(one, "x");
    write_text(two, "x");
    App &a = editor();
    const auto held = std::make_shared<HeldImporters>();
    a.importers = held;
    a.open_off_frame = true;
    auto frames = [&] {
        while (a.opening) {
            a.opening->wait();
            a.take_opened_plan();
        }
    };
    a.open_layout(file("a.cv-layout.json"));
    frames();
    ASSERT_EQ(a.layout().name, "A");

    a.import_plans({ImportSpec{.path = one, .name = "one"}});
    a.take_opened_plan(); // a frame while the importer works
    EXPECT_EQ(a.layout().name, "A");
    EXPECT_EQ(a.status, "Opening one.any… 0 s");
    a.import_plans({ImportSpec{.path = two, .name = "two"}});
    held->go = true;
    frames();
    EXPECT_EQ(a.layout().name, "two");
    EXPECT_FALSE(a.layout_path());
    EXPECT_TRUE(a.layout_dirty());
    EXPECT_EQ(a.status, "Imported " + two + ": 0 of 2 ends connected; 0 small gaps to confirm") << a.status;
    ASSERT_TRUE(a.import_report);
    ASSERT_TRUE(a.import_summary);
    EXPECT_EQ(a.recent_files.front(), path_key(two));
    EXPECT_EQ(a.suggested_path, file("two.cv-layout.json"));
    EXPECT_EQ(a.sim_server->sim->layout().name, "two");

    held->go = false;
    a.import_plans({ImportSpec{.path = one, .name = "one"}});
    a.open_plan(file("a.cv-layout.json"));
    held->go = true;
    frames();
    EXPECT_EQ(a.layout().name, "A");
    EXPECT_FALSE(a.import_report);

    // This build's importers read nothing.
    a.importers = std::make_shared<server::Importers>();
    const std::uint64_t revision = a.layout_revision;
    a.import_plans({ImportSpec{.path = one, .name = "one"}});
    frames();
    EXPECT_EQ(a.layout().name, "A");
    EXPECT_EQ(a.layout_revision, revision);
    EXPECT_EQ(a.status, "Cannot import " + one + ": importing " + one +
                            ": no importer for anyrail plans in this build");
    ASSERT_TRUE(a.file_error);
    EXPECT_EQ(a.file_error->text,
              "Cannot import one.any: importing " + one + ": no importer for anyrail plans in this build");
}

// While another plan is read, the plan shown is about to be replaced: the
// user's changes of it are refused with the notice and leave it and its
// steps as they were, by key as by the panels; once the new plan is in,
// changes are made again.
TEST_F(Files, ChangesOfThePlanShownWhileAnotherOpensAreRefusedWithTheNotice) {
    write_layout(file("a.cv-layout.json"), "A");
    const std::string one = file("one.any").string();
    write_text(one, "x");
    App &a = editor();
    a.open_layout(file("a.cv-layout.json"));
    const edit::EditCommand add(edit::AddPiece{"Maerklin H0 C", "24188", {}, 0, Pose{{0, 0}, 0}, {}});
    ASSERT_TRUE(a.apply(add)) << a.status;
    ASSERT_TRUE(a.apply(add)) << a.status;
    ASSERT_TRUE(a.undo());
    const auto held = std::make_shared<HeldImporters>();
    a.importers = held;
    a.open_off_frame = true;
    a.import_plans({ImportSpec{.path = one, .name = "one"}});
    Driver d(a);
    d.frames(2);
    ASSERT_TRUE(a.opening);
    const Layout before = a.layout();
    const std::size_t undo_steps = a.session.undo_steps(), redo_steps = a.session.redo_steps();
    struct Change {
        const char *what;
        std::function<void()> make;
    };
    const std::vector<Change> changes{
        {"Delete", [&] {
             d.key(Key::A, {.ctrl = true});
             d.key(Key::Delete);
         }},
        {"Ctrl+Z", [&] { d.key(Key::Z, {.ctrl = true}); }},
        {"Ctrl+Shift+Z", [&] { d.key(Key::Z, {.ctrl = true, .shift = true}); }},
        {"a piece added", [&] { (void)a.apply(add); }},
        {"a record changed in place", [&] { (void)a.edit_layout([](Layout &l) { l.name = "changed"; }); }},
    };
    for (const Change &c : changes) {
        SCOPED_TRACE(c.what);
        // The notice before is read: keys reach the plan again.
        a.notice.reset();
        d.frames(1);
        ASSERT_FALSE(d.window_shown("notice"));
        c.make();
        EXPECT_EQ(a.layout(), before);
        EXPECT_EQ(a.session.undo_steps(), undo_steps);
        EXPECT_EQ(a.session.redo_steps(), redo_steps);
        ASSERT_TRUE(a.notice);
        EXPECT_EQ(a.notice->title, "A plan is being opened");
        EXPECT_EQ(a.notice->text, "The editor is opening one.any, which replaces the plan shown now: this change "
                                  "was not made, as it would be lost. Make it again once one.any is open.");
    }
    d.frames(1);
    EXPECT_TRUE(d.window_shown("notice"));

    held->go = true;
    a.opening->wait();
    a.notice.reset();
    d.frames(2);
    ASSERT_FALSE(a.opening);
    EXPECT_EQ(a.layout().name, "one");
    EXPECT_TRUE(a.apply(add)) << a.status;
    EXPECT_FALSE(a.notice);
}

// A dialog that can replace the plan shown at its answer ("Save the
// changes first?" before another plan, File → Open's or Import's choice of
// it) is up: a change of the plan would be lost with it, so the user's is
// refused with the notice and a client's with the message, until the
// dialog is answered. Cancelled, the plan takes changes again; a dialog
// that replaces nothing refuses nothing.
TEST_F(Files, ChangesWhileADialogCanReplaceThePlanAreRefusedUntilItIsAnswered) {
    write_layout(file("a.cv-layout.json"), "A");
    write_layout(file("b.cv-layout.json"), "B");
    App &a = editor();
    a.open_layout(file("a.cv-layout.json"));
    const edit::EditCommand add(
        edit::AddPiece{"Maerklin H0 C", "24188", {}, 0, Pose{{0, 0}, 0}, {}});
    ASSERT_TRUE(a.apply(add)) << a.status;
    platform.hold_dialogs = true;
    Driver d(a);
    d.frames(1);
    using Kind = MenuCommand::Kind;
    struct Way {
        const char *what;
        std::function<void()> start;
        std::vector<FakePlatform::Scripted> answers; // one a dialog, in turn
        // Changes refused while each dialog shows.
        bool refused;
    };
    const std::vector<Way> ways{
        {"Ctrl+O, No, cancelled",
         [&] { d.key(Key::O, {.ctrl = true}); },
         {Answer::No, std::optional<Path>{}},
         true},
        {"File → Import, No, cancelled",
         [&] { a.menu_command(MenuCommand::of(Kind::Import)); },
         {Answer::No, std::vector<Path>{}},
         true},
        {"Open Recent, Cancel",
         [&] {
             a.menu_command(MenuCommand{Kind::OpenRecent, {}, file("b.cv-layout.json").string()});
         },
         {Answer::Cancel},
         true},
        {"Ctrl+N, closed", [&] { d.key(Key::N, {.ctrl = true}); }, {Answer::Closed}, true},
        {"Ctrl+Shift+S, cancelled",
         [&] { d.key(Key::S, {.ctrl = true, .shift = true}); },
         {std::optional<Path>{}},
         false},
        {"Ctrl+O, Yes, B chosen",
         [&] { d.key(Key::O, {.ctrl = true}); },
         {Answer::Yes, std::optional<Path>(file("b.cv-layout.json"))},
         true},
    };
    const std::string refusal =
        "the user is asked in a dialog of the editor about replacing the plan "
        "open now with another: ask again once it is answered";
    std::size_t edges_of_a = 0;
    for (const Way &w : ways) {
        SCOPED_TRACE(w.what);
        ASSERT_TRUE(a.layout_dirty());
        edges_of_a = a.layout().edges.size();
        w.start();
        for (const FakePlatform::Scripted &answer : w.answers) {
            ASSERT_TRUE(a.dialog_open());
            const Layout before = a.layout();
            const std::size_t steps = a.session.undo_steps();
            a.notice.reset();
            EXPECT_EQ(a.opening_refusal(),
                      w.refused ? std::optional<std::string>(refusal) : std::nullopt);
            EXPECT_EQ(static_cast<bool>(a.apply(add)), !w.refused);
            EXPECT_EQ(static_cast<bool>(a.edit_layout([](Layout &l) { l.name += "+"; })),
                      !w.refused);
            if (w.refused) {
                EXPECT_EQ(a.layout(), before);
                EXPECT_EQ(a.session.undo_steps(), steps);
                ASSERT_TRUE(a.notice);
                EXPECT_EQ(a.notice->title, "The plan shown is about to be replaced");
            } else {
                EXPECT_FALSE(a.notice);
            }
            platform.answers.push_back(answer);
            platform.answer_dialog();
        }
        EXPECT_FALSE(a.dialog_open());
        EXPECT_FALSE(a.opening_refusal());
        EXPECT_TRUE(a.apply(add)) << a.status;
    }
    // Yes saved A with every change made on it, and B came in its place.
    EXPECT_EQ(a.layout().name, "B");
    auto saved = load_layout_file(file("a.cv-layout.json"));
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(saved->edges.size(), edges_of_a);
    EXPECT_EQ(saved->name, "A+");
}

TEST_F(Files, OpenPlanDecidesByTheExtension) {
    write_layout(file("p.json"), "P");
    write_text(file("Shed.TRA"), "x");
    App &a = editor();
    a.open_plan(file("Shed.TRA"));
    EXPECT_EQ(a.layout().name, "Shed");
    EXPECT_TRUE(a.layout_dirty());
    EXPECT_FALSE(a.layout_path());
    a.open_plan(file("p.json"));
    EXPECT_EQ(a.layout().name, "P");
    EXPECT_EQ(a.layout_path(), file("p.json"));
}

TEST_F(Files, ImportingTwoPlansMergesThem) {
    App &a = editor();
    const std::string one = file("one.any").string(), two = file("two.xtc").string();
    write_text(one, "x");
    write_text(two, "x");
    a.import_plans({ImportSpec{.path = one, .name = "one"}, ImportSpec{.path = two, .name = "two"}});
    EXPECT_EQ(a.status, "Imported " + one + " + " + two +
                            ": 0 of 4 ends connected; 0 small gaps to confirm; 0 joined across plans, "
                            "0 seams to close")
        << a.status;
    ASSERT_TRUE(a.import_report);
    EXPECT_EQ(a.import_report->plans.size(), 2u);
    EXPECT_EQ(a.layout().edges.size(), 2u);
    EXPECT_TRUE(a.layout_dirty());
    EXPECT_EQ(a.recent_files.front(), path_key(one));
    ASSERT_TRUE(a.suggested_path);

    // The first save goes through the dialog at the suggested file.
    const Path suggested = *a.suggested_path;
    platform.answers.push_back(std::optional<Path>(file("merged.cv-layout.json")));
    a.save_layout(false);
    ASSERT_EQ(platform.dialogs_shown.size(), 1u);
    EXPECT_EQ(platform.dialogs_shown[0].start, suggested);
    EXPECT_EQ(a.layout_path(), file("merged.cv-layout.json"));
    EXPECT_FALSE(a.suggested_path);
    EXPECT_FALSE(a.layout_dirty());
    EXPECT_TRUE(fs::exists(file("merged.cv-layout.json")));
}

TEST_F(Files, ImportRefusals) {
    App &a = editor();
    a.replace_layout(new_layout("Before"), std::nullopt);
    // A SCARM plan anywhere in the list: the notice, nothing loaded.
    a.import_plans({ImportSpec{.path = file("a.any").string(), .name = "a"},
                    ImportSpec{.path = file("b.SCARM").string(), .name = "b"}});
    ASSERT_TRUE(a.notice);
    EXPECT_EQ(a.notice->title, "SCARM plans cannot be imported");
    EXPECT_EQ(a.layout().name, "Before");

    // A plan that cannot be read: its error with the causes.
    a.import_plans({ImportSpec{.path = file("missing.any").string(), .name = "missing"}});
    EXPECT_TRUE(a.status.starts_with("Cannot import " + file("missing.any").string() + ": importing " +
                                     file("missing.any").string() + ": "))
        << a.status;
    EXPECT_EQ(a.layout().name, "Before");
    EXPECT_FALSE(a.import_report);
}

TEST_F(Files, SaveAsMovesTheTrainsBesideTheNewFile) {
    write_layout(file("a.cv-layout.json"), "A");
    write_trains(file("a.cv-trains.json"), {"loco"});
    App &a = editor();
    a.open_layout(file("a.cv-layout.json"));
    platform.answers.push_back(std::optional<Path>(file("b.cv-layout.json")));
    a.save_layout(true);
    EXPECT_EQ(a.layout_path(), file("b.cv-layout.json"));
    EXPECT_EQ(a.trains_path, file("b.cv-trains.json"));
    EXPECT_EQ(a.status, "Saved " + file("b.cv-layout.json").string() + " and the trains (b.cv-trains.json)");
    EXPECT_EQ(a.recent_trains.at(path_key(file("b.cv-layout.json"))), path_key(file("b.cv-trains.json")));
    // The file's text is what the layout file writer gives, with a line feed.
    EXPECT_EQ(file_text(file("b.cv-layout.json")), layout_to_json(a.layout()) + "\n");
}

TEST_F(Files, SaveAsOntoAnotherPlansTrainsAsksFirst) {
    write_layout(file("a.cv-layout.json"), "A");
    write_trains(file("a.cv-trains.json"), {"ours"});
    write_trains(file("b.cv-trains.json"), {"theirs"});
    const std::string theirs = file_text(file("b.cv-trains.json"));
    App &a = editor();
    a.open_layout(file("a.cv-layout.json"));
    platform.answers.push_back(std::optional<Path>(file("b.cv-layout.json")));
    platform.answers.push_back(std::optional<Path>()); // the trains dialog: cancelled
    a.save_layout(true);
    ASSERT_EQ(platform.dialogs_shown.size(), 2u);
    EXPECT_EQ(platform.dialogs_shown[1].start, file("b.cv-trains.json"));
    EXPECT_EQ(platform.dialogs_shown[1].filters[0].name, "Corvane trains");
    EXPECT_EQ(file_text(file("b.cv-trains.json")), theirs);
    EXPECT_FALSE(a.trains_path);
    // Its trains are in no file beside it: the save does not call it saved.
    EXPECT_EQ(
        a.status,
        file("b.cv-layout.json").string() +
            " written, but not the trains: no file was chosen for them, so they are still unsaved");
}

// Trucks on the guide are trains of the plan too: the save writes them
// beside it, and Yes to "Save the changes first?" goes on once it did.
TEST_F(Files, RoadVehiclesAloneAreSavedWithThePlan) {
    write_layout(file("a.cv-layout.json"), "A");
    App &a = editor();
    a.open_layout(file("a.cv-layout.json"));
    ASSERT_FALSE(a.trains_path);
    RoadVehicle truck;
    truck.id = "lkw";
    a.trains.road_vehicles.push_back(truck);
    CarPlacement placed;
    placed.id = "truck1";
    placed.vehicle = "lkw";
    placed.at = TrackPos{"g", 10, Dir::AtoB};
    a.trains.car_placements.push_back(placed);
    a.trains_dirty = true;
    platform.answers.push_back(Answer::Yes);
    bool went_on = false;
    a.confirm_discard([&] { went_on = true; });
    EXPECT_TRUE(went_on);
    EXPECT_FALSE(a.trains_dirty);
    EXPECT_EQ(a.status,
              "Saved " + file("a.cv-layout.json").string() + " and the trains (a.cv-trains.json)");
    const Result<TrainsFile> back = load_trains_file(file("a.cv-trains.json"));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->car_placements, a.trains.car_placements);

    // Emptied trains that never had a file leave nothing unsaved.
    a.open_layout(file("a.cv-layout.json"));
    a.trains_path.reset();
    a.trains = TrainsFile{};
    a.trains_dirty = true;
    a.save_layout(false);
    EXPECT_FALSE(a.trains_dirty);
    EXPECT_EQ(a.status, "Saved " + file("a.cv-layout.json").string());
}

TEST_F(Files, SavingWithoutTrainsWritesNoTrainsFile) {
    App &a = editor();
    a.layout_dirty_extra = true;
    platform.answers.push_back(std::optional<Path>(file("new.cv-layout.json")));
    a.save_layout(false);
    EXPECT_EQ(platform.dialogs_shown.at(0).start, Path("Untitled layout.cv-layout.json"));
    EXPECT_EQ(a.layout_path(), file("new.cv-layout.json"));
    EXPECT_FALSE(fs::exists(file("new.cv-trains.json")));
    EXPECT_EQ(a.status, "Saved " + file("new.cv-layout.json").string());
}

TEST_F(Files, AFailedSaveLeavesFilesAndFlags) {
    // The layout's file has become a folder (with a file in it) since it
    // was opened: the write cannot take its place.
    const Path target = file("a.cv-layout.json");
    write_layout(target, "A");
    App &a = editor();
    a.open_layout(target);
    a.layout_dirty_extra = true;
    fs::remove(target);
    fs::create_directory(target);
    write_text(target / "keep", "k");
    auto st = a.save_for_client();
    ASSERT_FALSE(st.ok());
    EXPECT_TRUE(st.error().starts_with("cannot save " + target.string() + ": ")) << st.error();
    EXPECT_TRUE(a.status.starts_with("Cannot save " + target.string() + ": ")) << a.status;
    EXPECT_TRUE(a.layout_dirty());
    EXPECT_EQ(a.layout_path(), target);
    EXPECT_EQ(file_text(target / "keep"), "k");
    // No temporary file is left beside it.
    for (const auto &e : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();

    // Without a file the client is told so and nothing is asked.
    a.replace_layout(new_layout("B"), std::nullopt);
    auto none = a.save_for_client();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "the layout has no file yet: the user saves it once");
    EXPECT_TRUE(platform.dialogs_shown.empty());
}

TEST_F(Files, ConfirmDiscardYesWithACancelledSaveKeepsThePlan) {
    App &a = editor();
    a.layout_dirty_extra = true;
    platform.answers.push_back(Answer::Yes);
    platform.answers.push_back(std::optional<Path>());
    bool replaced = false;
    a.confirm_discard([&] { replaced = true; });
    EXPECT_FALSE(replaced);
    EXPECT_TRUE(a.layout_dirty());

    // The open dialog is not shown at all then.
    platform.answers.push_back(Answer::Cancel);
    a.open_dialog();
    EXPECT_EQ(platform.dialogs_shown.size(), 1u);
}

TEST_F(Files, RecentFilesHoldEachOnceTheLatestFirstAtMostTen) {
    App &a = editor();
    for (int i = 0; i < 12; ++i)
        a.remember_recent_file(file("p" + std::to_string(i) + ".json"));
    ASSERT_EQ(a.recent_files.size(), 10u);
    EXPECT_EQ(a.recent_files.front(), file("p11.json").string());
    EXPECT_EQ(a.recent_files.back(), file("p2.json").string());
    a.remember_recent_file(file("p9.json"));
    EXPECT_EQ(a.recent_files.size(), 10u);
    EXPECT_EQ(a.recent_files[0], file("p9.json").string());
    EXPECT_EQ(a.recent_files[1], file("p11.json").string());
}

// ---- autosave -----------------------------------------------------------------

TEST_F(Files, AnEditedLayoutIsAutosavedWithin30sAndSaveRemovesIt) {
    write_layout(file("a.cv-layout.json"), "A");
    App &a = editor();
    a.open_layout(file("a.cv-layout.json"));
    a.layout_dirty_extra = true;
    const Path copy = file("a.cv-layout.json.autosave");
    Storage settings;
    platform.advance(std::chrono::seconds(29));
    EXPECT_FALSE(a.save_due());
    platform.advance(std::chrono::seconds(1));
    ASSERT_TRUE(a.save_due());
    a.save(settings);
    EXPECT_EQ(file_text(copy), layout_to_json(a.layout()) + "\n");
    EXPECT_FALSE(a.save_due());
    a.save_layout(false);
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(Files, WhatIsNotAutosaved) {
    // An untitled plan without a configuration folder.
    platform.config.reset();
    App &a = editor();
    a.layout_dirty_extra = true;
    EXPECT_TRUE(a.autosave().ok());
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // Nothing while the start page shows over changes the user let go
    // (No, then the page), and nothing unchanged.
    write_layout(file("a.cv-layout.json"), "A");
    a.open_layout(file("a.cv-layout.json"));
    a.layout_dirty_extra = true;
    platform.answers.push_back(Answer::No);
    a.confirm_discard([&a] { a.start_screen = StartScreen::StartPage; });
    ASSERT_EQ(a.start_screen, StartScreen::StartPage);
    (void)a.autosave();
    a.start_screen = StartScreen::Closed;
    a.layout_dirty_extra = false;
    (void)a.autosave();
    EXPECT_FALSE(fs::exists(file("a.cv-layout.json.autosave")));
}

// A tmpfs of `size` at `at` for the life of the value; none without the
// right to mount (the test then says so and is skipped).
class Tmpfs {
  public:
    Tmpfs(const Path &at, const std::string &size) : at_(at) {
        fs::create_directories(at);
        ok_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~Tmpfs() {
        if (ok_)
            (void)::umount2(at_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs &) = delete;
    Tmpfs &operator=(const Tmpfs &) = delete;
    bool ok() const { return ok_; }
    bool make_read_only() {
        return ::mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

  private:
    Path at_;
    bool ok_ = false;
};

// A folder that refuses the autosave (read-only, or a full disk, which
// even root cannot write): the copy goes to the configuration folder under
// an untitled plan's name, a notice names the folder and the reason once
// per cause, and the next start offers the copy.
TEST_F(Files, AnAutosaveRefusedBesideThePlanGoesToTheConfigurationFolder) {
    Tmpfs read_only(file("ro"), "1m"), full(file("full"), "64k");
    if (!read_only.ok() || !full.ok())
        GTEST_SKIP() << "no tmpfs can be mounted here (it needs root): " << std::strerror(errno);
    write_layout(file("ro/a.cv-layout.json"), "A");
    ASSERT_TRUE(read_only.make_read_only());
    write_layout(file("full/b.cv-layout.json"), "B");
    {
        std::ofstream fill(file("full/fill"), std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
        }
    }

    App &a = editor();
    a.open_layout(file("ro/a.cv-layout.json"));
    a.layout_dirty_extra = true;
    EXPECT_FALSE(a.autosave().ok());
    const Path kept = *platform.config / "untitled.cv-layout.json.autosave";
    EXPECT_EQ(file_text(kept), layout_to_json(a.layout()) + "\n");
    ASSERT_TRUE(a.file_error);
    EXPECT_EQ(a.file_error->text, "Cannot autosave to " + file("ro").string() +
                                      ": the disk is read-only; the changes are kept in " +
                                      kept.string());
    // The same cause again: the copy is written again, the notice not repeated.
    a.file_error.reset();
    fs::remove(kept);
    EXPECT_FALSE(a.autosave().ok());
    EXPECT_FALSE(a.file_error);
    EXPECT_TRUE(fs::exists(kept));

    // Another cause is told.
    a.open_layout(file("full/b.cv-layout.json"));
    a.layout_dirty_extra = true;
    EXPECT_FALSE(a.autosave().ok());
    ASSERT_TRUE(a.file_error);
    EXPECT_TRUE(a.file_error->text.starts_with("Cannot autosave to " + file("full").string() +
                                               ": the disk is full; the changes are kept in "))
        << a.file_error->text;
    EXPECT_FALSE(fs::exists(file("full/b.cv-layout.json.autosave")));

    // Saved elsewhere, the copy in the configuration folder goes.
    const Path kept2 = *platform.config / "untitled-2.cv-layout.json.autosave";
    EXPECT_TRUE(fs::exists(kept2));
    platform.answers.push_back(std::optional<Path>(file("b.cv-layout.json")));
    a.save_layout(true);
    EXPECT_EQ(a.layout_path(), file("b.cv-layout.json"));
    EXPECT_FALSE(fs::exists(kept2));
    EXPECT_TRUE(fs::exists(kept)) << "the first plan's copy stays to be restored";

    // The next start offers it as the first plan's changes, and restores
    // them into that plan.
    const Layout a_kept = *load_layout_file(kept);
    app.reset();
    FakePlatform next;
    next.config = platform.config;
    App again(next, args_of({"--no-start"}), nullptr);
    EXPECT_EQ(again.restore_offer, *platform.config / "untitled.cv-layout.json");
    EXPECT_TRUE(again.restore_offer_text().starts_with("Unsaved changes of a.cv-layout.json from "))
        << again.restore_offer_text();
    again.restore_autosave();
    EXPECT_EQ(again.layout_path(), file("ro/a.cv-layout.json"));
    EXPECT_EQ(again.layout(), a_kept);
    EXPECT_EQ(again.status, "Restored the unsaved changes");
}

// The editor's save writes a large sculpted grid many heights a line; the
// file reads back as the plan was.
TEST_F(Files, ALargeGridIsSavedPackedAndReadsBack) {
    const Path path = file("hills.cv-layout.json");
    const Layout l = cv::test::sculpted_plan(1024, 1024);
    ASSERT_TRUE(save_layout_file(path, l).ok());
    App &a = editor();
    a.open_layout(path);
    ASSERT_EQ(a.layout_path(), path) << a.status;
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::Delete{{"e2"}, false})).ok());
    a.save_layout(false);
    EXPECT_FALSE(a.file_error) << a.file_error->text;
    EXPECT_LT(fs::file_size(path), cv::test::packed_file_bound(1024 * 1024));
    auto back = load_layout_file(path);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->terrain, l.terrain);
    EXPECT_LT(back->edges.size(), 2u);
}

// The autosave beside a plan refused (a folder stands in its place): the
// copy kept in the configuration folder is offered back as that plan's
// changes at the next start, and restored into that plan.
TEST_F(Files, AKeptCopyOfASavedPlanIsOfferedAndRestoredAsThatPlan) {
    const Path plan = file("a.cv-layout.json");
    write_layout(plan, "A");
    fs::create_directories(autosave_path(plan) / "kept");
    App &a = editor();
    a.open_layout(plan);
    edit::AddLayer layer;
    layer.name = "Hill";
    ASSERT_TRUE(a.apply(edit::EditCommand(layer)).ok());
    EXPECT_FALSE(a.autosave().ok());
    const Layout changed = a.layout();
    const Path name = *platform.config / "untitled.cv-layout.json";
    ASSERT_TRUE(fs::exists(autosave_path(name)));

    app.reset();
    FakePlatform next;
    next.config = platform.config;
    App again(next, args_of({"--no-start"}), nullptr);
    EXPECT_EQ(again.restore_offer, name);
    EXPECT_TRUE(again.restore_offer_text().starts_with("Unsaved changes of a.cv-layout.json from "))
        << again.restore_offer_text();
    again.restore_autosave();
    EXPECT_EQ(again.layout_path(), plan);
    EXPECT_EQ(again.layout(), changed);
    EXPECT_EQ(again.session.undo_steps(), 1u);
    // Saved, the plan's copy and its note go.
    fs::remove_all(autosave_path(plan));
    again.save_layout(false);
    EXPECT_FALSE(fs::exists(autosave_path(name)));
    EXPECT_FALSE(fs::exists(fallback_note(name)));
}

// Kept changes are offered whatever their time: a copy older than its plan
// is what an editor left before another one saved the plan, and the offer
// says when that was. A copy with the plan's own bytes offers nothing.
TEST_F(Files, TheRestoreOfferNeedsACopyThatDiffersWhateverItsTime) {
    const Path plan = file("a.cv-layout.json"), copy = file("a.cv-layout.json.autosave");
    write_layout(plan, "A");
    write_trains(file("a.cv-trains.json"), {"loco"});
    const auto t0 = fs::last_write_time(plan);
    App &a = editor();
    const struct {
        const char *what;
        const char *name;
        int seconds; // the copy's time after the plan's
        bool offered, saved_later;
    } cases[] = {
        {"older, other bytes", "A, later", -600, true, true},
        {"newer, other bytes", "A, later", 5, true, false},
        {"older, the plan's bytes", "A", -600, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        write_layout(copy, c.name);
        fs::last_write_time(copy, t0 + std::chrono::seconds(c.seconds));
        a.open_layout(plan);
        ASSERT_EQ(a.restore_offer.has_value(), c.offered);
        if (!c.offered)
            continue;
        const std::string text = a.restore_offer_text();
        EXPECT_TRUE(text.starts_with("Unsaved changes of a.cv-layout.json from ")) << text;
        EXPECT_EQ(text.find("; a.cv-layout.json was saved later, at ") != std::string::npos,
                  c.saved_later)
            << text;
    }

    // The trains' copy alone differs: the offer stands.
    write_text(file("a.cv-trains.json.autosave"), "{}");
    a.open_layout(plan);
    EXPECT_EQ(a.restore_offer, plan);
    fs::last_write_time(file("a.cv-trains.json.autosave"),
                        fs::last_write_time(file("a.cv-trains.json")) + std::chrono::seconds(5));
    EXPECT_EQ(newer_autosave(file("a.cv-trains.json")), file("a.cv-trains.json.autosave"));
    EXPECT_FALSE(newer_autosave(file("none.json")));
}

// Makes the autosave of `file` five seconds newer than the file.
void newer(const Path &file) {
    fs::last_write_time(autosave_path(file), fs::last_write_time(file) + std::chrono::seconds(5));
}

TEST_F(Files, RestoringBringsTheAutosaveBackAsOneUndoStep) {
    write_layout(file("a.cv-layout.json"), "A");
    write_trains(file("a.cv-trains.json"), {"filed"});
    ASSERT_TRUE(save_layout_file(file("a.cv-layout.json.autosave"), new_layout("A, later")).ok());
    newer(file("a.cv-layout.json"));
    App &a = editor();
    a.open_layout(file("a.cv-layout.json"));
    ASSERT_EQ(a.restore_offer, file("a.cv-layout.json"));
    a.restore_autosave();
    EXPECT_FALSE(a.restore_offer);
    EXPECT_EQ(a.status, "Restored the unsaved changes");
    EXPECT_EQ(a.layout().name, "A, later");
    EXPECT_EQ(a.layout_path(), file("a.cv-layout.json"));
    EXPECT_TRUE(a.layout_dirty());
    EXPECT_FALSE(a.trains_dirty); // the trains had no newer copy
    a.logic();
    EXPECT_EQ(platform.titles.back(), "a.cv-layout.json • — Corvane");
    EXPECT_EQ(a.session.undo_labels(), std::vector<std::string>{"Restored the unsaved changes"});
    ASSERT_TRUE(a.undo().ok());
    EXPECT_EQ(a.layout().name, "A");
    // The copies stay until the next save.
    EXPECT_TRUE(fs::exists(file("a.cv-layout.json.autosave")));

    // An offer goes with its plan: another plan in its place drops it.
    a.open_layout(file("a.cv-layout.json"));
    ASSERT_TRUE(a.restore_offer);
    a.replace_layout(new_layout("B"), std::nullopt);
    EXPECT_FALSE(a.restore_offer);
}

// Restore over changes of the plan's own (a client's edit, answered ok)
// asks as before another plan: Cancel keeps both and the offer, Yes saves
// the changes first, No takes the copy over them; either way what the copy
// replaced is one undo away.
TEST_F(Files, RestoringOverUnsavedChangesAsksFirst) {
    const Path plan = file("a.cv-layout.json");
    write_layout(plan, "A");
    App &a = editor();
    for (Answer answer : {Answer::Cancel, Answer::Yes, Answer::No}) {
        SCOPED_TRACE(static_cast<int>(answer));
        ASSERT_TRUE(save_layout_file(autosave_path(plan), new_layout("A, kept")).ok());
        newer(plan);
        a.open_layout(plan);
        ASSERT_EQ(a.restore_offer, plan);
        const std::string before = load_layout_file(plan)->name;
        ASSERT_TRUE(a.apply(edit::EditCommand(edit::SetProperties{"A, mine", ""})).ok());
        const std::size_t asked = platform.questions_asked.size();
        platform.answers.push_back(answer);
        a.restore_autosave();
        ASSERT_EQ(platform.questions_asked.size(), asked + 1);
        EXPECT_EQ(platform.questions_asked.back().text,
                  "Save the changes to a.cv-layout.json first?");
        EXPECT_EQ(load_layout_file(plan)->name, answer == Answer::Yes ? "A, mine" : before);
        if (answer == Answer::Cancel) {
            EXPECT_EQ(a.layout().name, "A, mine");
            EXPECT_EQ(a.restore_offer, plan);
            continue;
        }
        EXPECT_FALSE(a.restore_offer);
        EXPECT_EQ(a.layout().name, "A, kept");
        EXPECT_TRUE(a.layout_dirty());
        ASSERT_TRUE(a.undo().ok());
        EXPECT_EQ(a.layout().name, "A, mine");
    }
}

TEST_F(Files, RestoringOnlyTheTrainsOrAnUnreadableCopy) {
    write_layout(file("a.cv-layout.json"), "A");
    write_trains(file("a.cv-trains.json"), {"filed"});
    write_trains(file("a.cv-trains.json.autosave"), {"changed"});
    newer(file("a.cv-trains.json"));
    App &a = editor();
    a.open_layout(file("a.cv-layout.json"));
    a.restore_autosave();
    EXPECT_EQ(vehicle_ids(a), std::vector<std::string>{"changed"});
    EXPECT_TRUE(a.trains_dirty);
    EXPECT_FALSE(a.layout_dirty());
    EXPECT_EQ(a.session.undo_steps(), 0u);

    // A layout copy that no longer reads: its error alone, the layout kept.
    write_text(file("a.cv-layout.json.autosave"), "{");
    newer(file("a.cv-layout.json"));
    a.open_layout(file("a.cv-layout.json"));
    a.restore_autosave();
    EXPECT_TRUE(a.status.starts_with("json: ")) << a.status;
    EXPECT_EQ(a.layout().name, "A");
    EXPECT_EQ(a.session.undo_steps(), 0u);
}

TEST_F(Files, ChangesWithoutAStepMarkThePlanUnsaved) {
    write_layout(file("a.cv-layout.json"), "A");
    App &a = editor();
    a.open_layout(file("a.cv-layout.json"));
    const auto revision = a.layout_revision;
    edit::AddLayer layer;
    layer.name = "Hill";
    auto done = a.apply_without_undo(edit::EditCommand(layer));
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_TRUE(std::any_of(a.layout().layers.begin(), a.layout().layers.end(),
                            [](const Layer &l) { return l.name == "Hill"; }));
    EXPECT_EQ(a.session.undo_steps(), 0u);
    EXPECT_TRUE(a.layout_dirty());
    EXPECT_EQ(a.layout_revision, revision + 1);
    auto refused = a.apply_without_undo(edit::EditCommand(edit::Delete{{"nope"}, false}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(a.status, refused.error());
    EXPECT_EQ(a.layout_revision, revision + 1);
}

TEST_F(Files, EachRunningEditorAutosavesItsOwnUntitledPlan) {
    const Path config = *platform.config;
    App &first = editor();
    first.replace_layout(new_layout("Sketch"), std::nullopt);
    first.layout_dirty_extra = true;
    ASSERT_TRUE(first.autosave().ok());
    EXPECT_TRUE(fs::exists(config / "untitled.cv-layout.json.autosave"));

    // A second editor while the first runs: a name of its own, no offer.
    FakePlatform other;
    other.config = config;
    App second(other, args_of({"--no-start"}), nullptr);
    EXPECT_FALSE(second.restore_offer);
    second.layout_dirty_extra = true;
    ASSERT_TRUE(second.autosave().ok());
    EXPECT_TRUE(fs::exists(config / "untitled-2.cv-layout.json.autosave"));

    // Once the first has ended, the next start offers its plan.
    app.reset();
    FakePlatform next;
    next.config = config;
    App third(next, args_of({"--no-start"}), nullptr);
    EXPECT_EQ(third.restore_offer, config / "untitled.cv-layout.json");
    third.restore_autosave();
    EXPECT_EQ(third.status, "Restored the unsaved changes");
    EXPECT_EQ(third.layout().name, "Sketch");
    EXPECT_TRUE(third.layout_dirty());
    EXPECT_FALSE(third.layout_path());
}

} // namespace
} // namespace cv::gui::test
