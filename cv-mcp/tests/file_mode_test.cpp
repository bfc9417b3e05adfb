// File mode of the real program: layout files made, opened and written.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <sys/stat.h>

#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/testing/earlier_files.hpp"
#include "cv/testing/sculpted_plan.hpp"
#include "cv/testing/temp_config.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/library.hpp"
#include "cv/testing/shared_address.hpp"
#include "mcp_calls.hpp"

namespace cv::mcp {
namespace {

namespace fs = std::filesystem;
using test::call;
using test::McpProcess;

// Scratch directory of one test, made on construction and removed with its contents on
// destruction. The tests declare it before their McpProcess, so by C++'s reverse order of
// destruction the process object goes first and the files it works on go after it.
struct Folder {
    // The process id keeps test programs running side by side apart, and the counter keeps the
    // folders of one program apart: process 4711 makes cv-mcp-file-4711-0, then
    // cv-mcp-file-4711-1. The initializer runs before the constructor's body, which needs the path
    // to be set.
    fs::path path = fs::temp_directory_path() / fmt::format("cv-mcp-file-{}-{}", ::getpid(), counter()++);
    Folder() { fs::create_directories(path); }
    ~Folder() {
        // The overload with an error code reports a failure there and does not throw a filesystem
        // error, which must not leave a destructor. A folder a test has already removed itself is
        // no error here either.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // Returns the static by reference, so that the initializer of `path` can count it up. It
    // starts at 0 and lives as long as the test program.
    static int &counter() {
        static int n = 0;
        return n;
    }
    // Joins a name to the folder and gives a plain string, since the tool calls and expected
    // messages are built from strings. It creates nothing: a name with a subfolder in it, such as
    // no-such-folder/second.cv-layout.json, gives a path whose folder does not exist.
    std::string operator/(const std::string &name) const { return (path / name).string(); }
};

// Reads the whole file in binary, so that comparing two results compares the bytes on disk. A file
// that cannot be opened gives an empty string and no failure, so a test that depends on the file
// being there has to check that apart.
std::string slurp(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Builds the JSON arguments of a call that takes a path. The path goes through the JSON writer and
// comes out quoted and escaped; `more` is pasted in as it is and so must begin with its own comma.
// With "/t/a" and R"(,"overwrite":true)" the result is {"path":"/t/a","overwrite":true}. The
// doubled braces are fmt's way to write a literal brace.
std::string path_arg(const std::string &p, const std::string &more = "") {
    return fmt::format(R"({{"path":{}{}}})", compact(json::Value(p)), more);
}

TEST(FileMode, NewLayoutMakesAFileWithOneBoardAndASystem) {
    Folder d;
    // Started with --propose on purpose: the edits further down are expected in the file at once,
    // which shows that the flag holds nothing back in file mode.
    McpProcess p({"--sim", "127.0.0.1:1", "--propose"});
    const std::string yard = d / "yard.cv-layout.json";
    // The width is a number and is taken; the depth is a string and counts as not given. The board
    // checked below is therefore 1800 mm wide and has the default depth of 1220 mm, not 600.
    auto made = call(p, 1, "new_layout", path_arg(yard, R"(,"width_mm":1800,"depth_mm":"600")"));
    ASSERT_FALSE(made.is_error) << made.text;
    // The depth given as text is not read: the answer says so.
    EXPECT_EQ(compact(made.value),
              compact(obj({{"arguments_not_read", json::Value(json::Array{"depth_mm was a string, not a number: taken as not given"})},
                           {"created", yard},
                           {"mode", "file"}})));
    // The test reads the file itself with the library's loader, so what follows checks what
    // reached the disk and not what the program says about its session. The name "yard" is the
    // file name without .cv-layout.json.
    auto l = load_layout_file(yard);
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_EQ(l->name, "yard");
    ASSERT_EQ(l->boards.size(), 1u);
    EXPECT_EQ(l->boards[0].name, "Board");
    EXPECT_EQ(l->boards[0], Board::rectangle("Board", 1800, 1220));
    EXPECT_EQ(l->settings.systems, std::vector<std::string>{"Maerklin H0 C"});

    // Every later editing tool works on the file, propose or not, and the
    // mode says that --propose changes nothing here.
    auto plan = call(p, 2, "plan_summary");
    ASSERT_FALSE(plan.is_error) << plan.text;
    EXPECT_EQ(plan.value.find("mode")->as_string(),
              "file (--propose changes nothing on a layout file: its edits are applied and saved "
              "at once)");
    auto dispatch = call(p, 3, "send_to_dispatcher");
    EXPECT_EQ(dispatch.text, "send_to_dispatcher needs the running editor connected to Orvinta, not a layout file");
    // Queries and failed history steps write nothing.
    const std::string before = slurp(yard);
    EXPECT_FALSE(call(p, 4, "check").is_error);
    EXPECT_EQ(call(p, 5, "undo").text, "nothing to undo");
    EXPECT_EQ(slurp(yard), before);

    // No user is asked in file mode: an edit (a command in its array form
    // too), its undo and its redo are written at once, --propose or not.
    auto added = call(p, 6, "add_piece", R"({"part_no":"24188","x":100,"y":100})");
    ASSERT_FALSE(added.is_error) << added.text;
    // The id of the new piece is taken from the answer, so the move below does not depend on how
    // the program numbers its pieces.
    const std::string edge = added.value.find("changed")->as_array().at(0).as_string();
    // Two snapshots frame the move: `laid` before it and `moved_text` after it. Undo has to bring
    // back the first byte for byte and redo the second, so a save that wrote the same plan in
    // different text would fail here too.
    const std::string laid = slurp(yard);
    auto moved =
        call(p, 7, "edit", fmt::format(R"({{"command":["move",["{}"],10,0,0,true]}})", edge));
    ASSERT_FALSE(moved.is_error) << moved.text;
    const std::string moved_text = slurp(yard);
    EXPECT_NE(moved_text, laid);
    auto undone = call(p, 8, "undo");
    ASSERT_FALSE(undone.is_error) << undone.text;
    EXPECT_TRUE(undone.value.find("undone")->as_string().starts_with("Move ")) << undone.text;
    EXPECT_EQ(slurp(yard), laid);
    ASSERT_FALSE(call(p, 9, "redo").is_error);
    EXPECT_EQ(slurp(yard), moved_text);
}

TEST(FileMode, NewLayoutRefusesWhatItWouldWriteOver) {
    Folder d;
    McpProcess p;
    const std::string layout = d / "old.cv-layout.json";
    const std::string other = d / "notes.cv-layout.json";
    const std::string plain = d / "notes.txt";
    // The library writes this file directly, so the program meets a valid layout that it did not
    // make in its own session.
    ASSERT_TRUE(save_layout_file(layout, Layout{}).ok());
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the program looks at it.
    std::ofstream(other) << "my notes";
    const std::string old_text = slurp(layout);

    auto refused = call(p, 1, "new_layout", path_arg(layout));
    EXPECT_EQ(refused.text, layout + " exists; open_layout edits it, or pass overwrite: true to replace it");
    EXPECT_EQ(slurp(layout), old_text);

    // The overwrite flag allows one layout to replace another, no more: a file with the right name
    // whose content does not read as a layout is refused even with the flag, and its text is kept.
    auto not_layout = call(p, 2, "new_layout", path_arg(other, R"(,"overwrite":true)"));
    EXPECT_TRUE(not_layout.is_error);
    EXPECT_TRUE(not_layout.text.starts_with(other + " is not a layout file")) << not_layout.text;
    EXPECT_EQ(slurp(other), "my notes");

    auto wrong_name = call(p, 3, "new_layout", path_arg(plain));
    EXPECT_EQ(wrong_name.text, plain + ": a new layout's file name ends in .cv-layout.json");
    EXPECT_FALSE(fs::exists(plain));

    EXPECT_EQ(call(p, 4, "new_layout", "{}").text, "path is required (a string)");
    // Boards no layout can hold; no file is made.
    const std::string sized = d / "sized.cv-layout.json";
    // Sizes at or past the bounds, with the start of the message each one gets. A side that is not
    // given shows its default, so a width of 0 alone reads 0 × 1220 and a depth of 10000001, one
    // above the limit, reads 2440 × 10000001. The first row has both sides out of range and gets
    // one message that shows both.
    const std::pair<const char *, const char *> sizes[] = {
        {R"(,"width_mm":1e308,"depth_mm":-5)", "board Board: 1e+308 × -5 mm"},
        {R"(,"width_mm":0)", "board Board: 0 × 1220 mm"},
        {R"(,"depth_mm":10000001)", "board Board: 2440 × 10000001 mm"},
    };
    for (const auto &[more, what] : sizes) {
        EXPECT_EQ(call(p, 7, "new_layout", path_arg(sized, more)).text,
                  std::string(what) + ": width and depth are each above 0 and at most 10000000 mm")
            << more;
        // Checked in every pass, because the rows share one path: a file left by one row would
        // make the next row fail for being there already and not for its size.
        EXPECT_FALSE(fs::exists(sized));
    }
    // A path of the wrong type gets an answer of its own that names the type found, unlike the
    // missing path above.
    EXPECT_EQ(call(p, 5, "open_layout", R"({"path":7})").text, "path must be a string; it was a number");

    auto replaced = call(p, 6, "new_layout", path_arg(layout, R"(,"overwrite":true)"));
    ASSERT_FALSE(replaced.is_error) << replaced.text;
    // The old layout had no boards. Finding exactly one board of the default 2440 × 1220 mm shows
    // that the file was replaced and not merely left in place with a good answer.
    auto l = load_layout_file(layout);
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l->boards, std::vector<Board>{Board::rectangle("Board", 2440, 1220)});
}

TEST(FileMode, AWriteThatFailsIsTheAnswerAndKeepsThePreviousLayout) {
    Folder d;
    McpProcess p;
    const std::string first = d / "first.cv-layout.json";
    ASSERT_FALSE(call(p, 1, "new_layout", path_arg(first)).is_error);
    // The name is valid but its folder does not exist, so the request passes the check of the name
    // and fails at the file system. That is why the expected texts carry the "i/o: " prefix.
    const std::string nowhere = d / "no-such-folder/second.cv-layout.json";
    auto made = call(p, 2, "new_layout", path_arg(nowhere));
    EXPECT_TRUE(made.is_error);
    EXPECT_TRUE(made.text.starts_with("i/o: ")) << made.text;
    EXPECT_FALSE(fs::exists(nowhere));
    auto opened = call(p, 3, "open_layout", path_arg(nowhere));
    EXPECT_TRUE(opened.text.starts_with("cannot open " + nowhere + ": i/o: ")) << opened.text;
    // After a new_layout and an open_layout that both failed, the session must still hold the
    // layout made first; a failure that had already swapped the layout would show another name
    // here.
    auto plan = call(p, 4, "plan_summary");
    ASSERT_FALSE(plan.is_error) << plan.text;
    EXPECT_EQ(plan.value.find("name")->as_string(), "first");

    // The layout's folder is gone: a save cannot write, and says so.
    fs::remove_all(d.path);
    auto saved = call(p, 5, "save");
    EXPECT_TRUE(saved.is_error);
    EXPECT_TRUE(saved.text.starts_with("i/o: ")) << saved.text;
    // The id list is empty, so no vehicle can change, and still the answer is the write failure
    // and not a count of vehicles.
    auto vehicles = call(p, 6, "set_vehicles", R"({"ids":[],"detected":true})");
    EXPECT_TRUE(vehicles.text.starts_with("i/o: ")) << vehicles.text;
}

// A plain user's session on a plan whose folder turns read-only: each move
// whose write fails is answered so, names the folder, and is taken back,
// so that neither a later save nor a retried move brings it in twice.
// Only root may run the program as another account here.
TEST(FileMode, AMoveWhoseWriteFailsIsTakenBack) {
    // Root is not held back by the permission bits of a folder, so the failure can be provoked
    // only in a program running as another account, and changing to one takes root and setpriv.
    // Without either the test is skipped and does not fail.
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "needs root, to run cv-mcp as a plain user";
    Folder d;
    const fs::path folder = d.path / "plans";
    fs::create_directories(folder);
    // The other account must be able to pass through the outer folder to reach the plan, whatever
    // umask the test runs under.
    ASSERT_EQ(::chmod(d.path.c_str(), 0755), 0);
    const std::string plan = (folder / "chain.cv-layout.json").string();
    ASSERT_TRUE(save_layout_file(plan, cv::test::chain(2)).ok());
    // Folder and file both go to the account the program will run as. The later chmod calls
    // therefore decide alone whether it can write there.
    for (const fs::path &p : {folder, fs::path(plan)})
        ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    // The program started here is setpriv, which drops to user and group 65534 and clears the
    // extra groups, then runs cv-mcp with the rest of the arguments. Leaving the groups in place
    // could still grant rights through them.
    McpProcess p({"--reuid=65534", "--regid=65534", "--clear-groups", CV_MCP_EXE, "--layout", plan},
                 "/usr/bin/setpriv");
    // Reads the file anew at each call and gives the x of the first edge's start. gtest's ASSERT
    // macros return without a value and so cannot stand in a lambda that returns a double; a
    // failed read is noted with EXPECT and gives -1.
    auto x_of_e1 = [&] {
        auto l = load_layout_file(plan);
        EXPECT_TRUE(l.ok()) << l.error();
        return l.ok() ? l->edges.front().pose_at(0).pos.x : -1.0;
    };
    const double x0 = x_of_e1();
    constexpr const char *kMove = R"({"edges":["e1"],"dx":1,"dy":0})";

    // Takes the write permission from the folder and leaves the plan file as it is. The save makes
    // a temporary file in that folder first, so it is already stopped there and the plan is not
    // touched.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // The same move is tried twice, with the same answer expected. If a refused move stayed in the
    // session, each try would add 1 mm that the next good write would bring into the file.
    for (int id : {1, 2}) {
        auto moved = call(p, id, "move", kMove);
        EXPECT_TRUE(moved.is_error);
        EXPECT_EQ(moved.text, fmt::format("i/o: {}: the folder {} refused the temporary file: Permission denied; "
                                          "the edit was not saved and is taken back, so the session holds the "
                                          "file's version",
                                          plan, folder.string()));
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // The folder is writable again, so this save would write whatever the session still holds. The
    // x must be the one from before the failures; the one move after it then gives x0 + 1, where a
    // leftover from the two refused tries would give x0 + 2 or x0 + 3.
    auto saved = call(p, 3, "save");
    ASSERT_FALSE(saved.is_error) << saved.text;
    EXPECT_EQ(x_of_e1(), x0);
    ASSERT_FALSE(call(p, 4, "move", kMove).is_error);
    EXPECT_EQ(x_of_e1(), x0 + 1);
}

// The file written after each edit holds a large sculpted grid many
// heights a line, and reads back as the plan was.
TEST(FileMode, ALargeGridIsSavedPackedAndReadsBack) {
    Folder d;
    const std::string path = d / "hills.cv-layout.json";
    // Kept in the test as the reference: the terrain read back at the end is compared with this
    // one, after a save by the library and another by the program.
    Layout l = cv::test::sculpted_plan(1024, 1024);
    ASSERT_TRUE(save_layout_file(path, l).ok());
    McpProcess p({"--layout", path});
    // A small edit that does not concern the terrain. It is there to make the program write the
    // file itself, so that the size and content checked below are those of its own save and not of
    // the one made above.
    auto deleted = call(p, 1, "delete", R"({"edges":["e2"]})");
    ASSERT_FALSE(deleted.is_error) << deleted.text;
    // The bound is worked out for 1024 × 1024 = 1048576 heights. Without it, a file with far more
    // text for the same grid would still pass the check of what reads back.
    EXPECT_LT(fs::file_size(path), cv::test::packed_file_bound(1024 * 1024));
    auto back = load_layout_file(path);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->terrain, l.terrain);
    EXPECT_LT(back->edges.size(), 2u);
}

TEST(FileMode, TerrainFindingsAreAmongTheProblems) {
    Folder d;
    const std::string path = d / "river.cv-layout.json";
    // Two rivers of 100 mm reaches along x: the first has a step without a
    // fall, the second a middle reach below both of its neighbours.
    auto river = [](std::vector<double> levels) {
        Water w;
        double len = 100.0 * static_cast<double>(levels.size());
        w.outline = {{0, 0}, {len, 0}, {len, 40}, {0, 40}};
        w.level_mm = levels[0];
        for (std::size_t i = 1; i < levels.size(); ++i)
            w.steps.push_back({{Vec2{100.0 * static_cast<double>(i), 10}, Vec2{100.0 * static_cast<double>(i), 30}},
                               levels[i]});
        return w;
    };
    Layout l;
    // Terrain is optional in a layout, so it has to be created before its waters can be set.
    l.terrain.emplace();
    l.terrain->waters = {river({100, 100}), river({100, 80, 90})};
    ASSERT_TRUE(save_layout_file(path, l).ok());
    McpProcess p({"--layout", path});
    // Picks the terrain findings from a list of problems and joins object and message into one
    // string. Other kinds of finding are passed over, and the order of the answer is kept.
    auto terrain_messages = [](const json::Value &problems) {
        std::vector<std::string> out;
        for (const json::Value &i : problems.as_array())
            if (i.find("check")->as_string() == "terrain")
                out.push_back(i.find("object")->as_string() + ": " + i.find("message")->as_string());
        return out;
    };
    // One list serves both tools. The comparison is of whole vectors, so a finding that is
    // missing, extra or in another place in either answer fails the test.
    const std::vector<std::string> want{"water-1: step 1 has the same level on either side",
                                        "water-2: reach 3 is lower than every reach beside it"};
    auto checked = call(p, 1, "check");
    ASSERT_FALSE(checked.is_error) << checked.text;
    EXPECT_EQ(terrain_messages(*checked.value.find("problems")), want);
    auto plan = call(p, 2, "plan_summary");
    ASSERT_FALSE(plan.is_error) << plan.text;
    EXPECT_EQ(terrain_messages(*plan.value.find("problems")), want);
}

TEST(FileMode, DesignRulesMeasureTheTunnelPortals) {
    Folder d;
    const std::string path = d / "tunnel.cv-layout.json";
    // Open track into a tunnel at m, whose portal is 40 mm wide: NEM's
    // room beside H0 track is 24 mm either side.
    Layout l;
    // The tunnel runs from m to t and the portal stands at m, where the open track meets it. Its
    // 40 mm are less than twice 24, which is the 48 mm the message names as the least.
    l.nodes = {cv::test::node("a", 0, 0), cv::test::node("m", 300, 0), cv::test::node("t", 900, 0)};
    l.edges = {cv::test::straight("open", "a", "m", {0, 0}, {300, 0}),
               cv::test::straight("tun", "m", "t", {300, 0}, {900, 0})};
    l.edges[1].tunnel = true;
    l.terrain.emplace().portals = {Portal{"m", 0, 40.0, {}, {}, {}, {}}};
    ASSERT_TRUE(save_layout_file(path, l).ok());
    McpProcess p({"--layout", path});
    auto a = call(p, 1, "design_rules", R"({"set":"nem"})");
    ASSERT_FALSE(a.is_error) << a.text;
    EXPECT_NE(a.text.find("\"tunnel portal 40 mm wide (least 48 mm)\""), std::string::npos) << a.text;
    EXPECT_NE(a.text.find("\"drc-portal-width\""), std::string::npos) << a.text;
    // The rule for the height must stay silent, so that the finding about the width is shown to
    // come from the width alone.
    EXPECT_EQ(a.text.find("\"drc-portal-height\""), std::string::npos) << "91 mm high is enough";
}

TEST(FileMode, CarFindingsAreAmongTheProblems) {
    cv::test::TempConfig cfg; // the program reads the car rules from here
    Folder d;
    const std::string path = d / "cars.cv-layout.json";
    Layout l;
    // The arc is 60 mm in radius, and marking it as a guide makes the check of cars look at it.
    // The helper returns the new edge, so the mark can be set on the spot.
    cv::test::add_arc(l, "bend", "a", "b", {0, 0}, 0, 60, 90).guide = true;
    ASSERT_TRUE(save_layout_file(path, l).ok());
    auto car_problems = [](const json::Value &answer) {
        std::vector<std::string> out;
        for (const json::Value &i : answer.find("problems")->as_array())
            if (i.find("check")->as_string() == "car")
                out.push_back(compact(i));
        return out;
    };
    {
        // The inner scope ends this process before the rules file is written. The second process
        // further down then starts with the file in place, and the two answers differ by that file
        // alone.
        McpProcess p({"--layout", path});
        auto checked = call(p, 1, "check");
        ASSERT_FALSE(checked.is_error) << checked.text;
        auto found = car_problems(checked.value);
        ASSERT_EQ(found.size(), 1u) << checked.text;
        EXPECT_NE(found[0].find(R"("message":"guide radius 60 mm, tighter than the )"), std::string::npos) << found[0];
        EXPECT_NE(found[0].find(R"("object":"bend","severity":"Warning")"), std::string::npos) << found[0];
    }
    // The user's own car-system set takes the place of the built-in one.
    cfg.write("rules/car-system.cv-rules.json",
              R"({"format_version": 1, "id": "car-system", "name": "Club", "rules": [)"
              R"({"kind": "car_radius", "severity": "error", "source": "club", "value": 50}]})");
    McpProcess p({"--layout", path});
    auto checked = call(p, 1, "check");
    ASSERT_FALSE(checked.is_error) << checked.text;
    EXPECT_TRUE(car_problems(checked.value).empty()) << checked.text;
}

// The trains beside the plan are its trains: two locos on one address are
// a warning of `check`, of the plan summary's problems and of the state an
// edit or an undo answers.
TEST(FileMode, LocosSharingAnAddressAreAmongTheProblems) {
    Folder d;
    const std::string path = d / "yard.cv-layout.json";
    Layout l;
    cv::test::add_straight(l, "s1", "a", "b", {0, 0}, {300, 0});
    ASSERT_TRUE(save_layout_file(path, l).ok());
    const TrainsFile t = cv::test::locos_sharing_address();
    // The trains file shares the name "yard" with the layout and differs in the ending. The
    // program is given the layout's path alone and has to find this file by itself.
    ASSERT_TRUE(save_trains_file(d / "yard.cv-trains.json", t).ok());
    McpProcess p({"--layout", path});
    const std::string want =
        R"({"check":"trains","message":"loco1 and loco2 share address 3: one throttle drives )"
        R"(both","object":"loco1","severity":"Warning"})";
    struct Ask {
        const char *tool, *args;
        bool in_state; // the problems of the state the tool answers
    };
    // The order counts: undo needs the move before it to have something to take back. The two
    // queries carry the problems at the top of their answer, the two edits carry them inside
    // "state".
    for (const Ask &ask :
         {Ask{"check", "{}", false}, Ask{"plan_summary", "{}", false},
          Ask{"move", R"({"edges":["s1"],"dx":10,"dy":0})", true}, Ask{"undo", "{}", true}}) {
        auto answer = call(p, 1, ask.tool, ask.args);
        ASSERT_FALSE(answer.is_error) << answer.text;
        // A missing "state" gives a null pointer, which is passed on as null instead of being
        // read. The assertion below then fails with the text of the answer.
        const json::Value *holder = ask.in_state ? answer.value.find("state") : &answer.value;
        const json::Value *problems = holder ? holder->find("problems") : nullptr;
        ASSERT_TRUE(problems) << answer.text;
        std::vector<std::string> found;
        for (const json::Value &i : problems->as_array())
            if (i.find("check")->as_string() == "trains")
                found.push_back(compact(i));
        // Exactly one finding is expected, so the warning must not be repeated after the move or
        // the undo either.
        EXPECT_EQ(found, std::vector<std::string>{want}) << ask.tool;
    }
}

// Files an earlier version wrote open as the layout file: a plan with an id
// past the bound a new one has (the demo's node n0 of 1,025 bytes) is
// edited and saved with it, while an id made that long anew is refused;
// a trains file whose train X shares L3 with F1 is among the findings.
TEST(FileMode, FilesAnEarlierVersionWroteAreOpenedAndEdited) {
    Folder d;
    const std::string plan = cv::test::copy_earlier_plan("long-id", d.path).string();
    McpProcess p({"--layout", plan});
    auto checked = call(p, 1, "check");
    ASSERT_FALSE(checked.is_error) << checked.text;
    // The long id is reported by the check but does not keep the file from being opened. The
    // number 1025 is one past the bound of 1024.
    EXPECT_NE(checked.text.find("nodes[0].id has 1025 bytes, more than the 1024 a new id may have"),
              std::string::npos)
        << checked.text.substr(0, 2000);
    // The same length, 1025 bytes, now as a new name: what is tolerated in a file that was read is
    // refused when an edit would make it.
    auto renamed = call(p, 2, "edit",
                        R"({"command":{"op":"rename_block","id":"B0","name":")" + std::string(1025, 'b') + R"("}})");
    EXPECT_TRUE(renamed.is_error) << renamed.text.substr(0, 300);
    EXPECT_NE(renamed.text.find(": an id has at most 1024 bytes, this one 1025"), std::string::npos)
        << renamed.text.substr(0, 300);
    // An ordinary edit makes the program write the whole plan again. Reading it back shows that
    // the long id passed through the save unchanged, and that the refused rename left block B0
    // with its name.
    auto moved = call(p, 3, "move", R"({"edges":["e0"],"dx":10,"dy":0})");
    ASSERT_FALSE(moved.is_error) << moved.text.substr(0, 300);
    auto back = load_layout_file(plan);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(edge_by_id(*back, "e0")->a, cv::test::kLongNodeId);
    EXPECT_EQ(back->blocks[0].id, "B0");

    const std::string shared = cv::test::copy_earlier_plan("shared-vehicle", d.path).string();
    // A second process on another plan in the same folder. The first one is still running, but the
    // two work on different files.
    McpProcess q({"--layout", shared});
    auto found = call(q, 1, "check");
    ASSERT_FALSE(found.is_error) << found.text;
    EXPECT_NE(compact(found.value).find(
                  R"({"check":"trains","message":"X is left off the track: L3 already runs in train F1",)"
                  R"("object":"X","severity":"Warning"})"),
              std::string::npos)
        << found.text;
}

TEST(FileMode, RenderPlanIsOneImage) {
    Folder d;
    const std::string path = d / "board.cv-layout.json";
    Layout l;
    l.boards.push_back(Board::rectangle("Board", 600, 400));
    ASSERT_TRUE(save_layout_file(path, l).ok());
    McpProcess p({"--layout", path});
    // Sent as a raw line and read back whole, because the test looks at the result object itself:
    // a good answer has no "isError" member at all, and its content is a single entry.
    p.send(test::call_line(1, "render_plan", R"({"px_per_mm":1})"));
    auto line = p.line();
    ASSERT_TRUE(line);
    auto v = json::parse(*line);
    ASSERT_TRUE(v.ok()) << *line;
    const json::Value *result = v->find("result");
    ASSERT_TRUE(result) << line->substr(0, 300);
    EXPECT_EQ(result->find("isError"), nullptr);
    const auto content = result->find("content")->as_array();
    ASSERT_EQ(content.size(), 1u);
    EXPECT_EQ(content[0].find("type")->as_string(), "image");
    EXPECT_EQ(content[0].find("mimeType")->as_string(), "image/png");
    // The PNG signature in base64.
    EXPECT_EQ(content[0].find("data")->as_string().rfind("iVBORw0KGgo", 0), 0u);
}

TEST(FileMode, OpenLayoutTellsOfATrainsFileThatDoesNotReadAndLeavesIt) {
    Folder d;
    const std::string layout = d / "Station.cv-layout.json";
    const std::string trains = d / "Station.cv-trains.json";
    ASSERT_TRUE(save_layout_file(layout, Layout{}).ok());
    // Text that does not parse as JSON. It serves twice: as the cause of the error reported on
    // opening, and as the content that has to be there unchanged at the end.
    std::ofstream(trains) << "{ broken";
    McpProcess p;
    // Opening a missing file through the tool is an error, unlike naming a missing file with
    // --layout at the start, which gives an empty plan that the first save writes.
    auto missing = call(p, 1, "open_layout", path_arg(d / "none.cv-layout.json"));
    EXPECT_TRUE(missing.text.starts_with("cannot open " + (d / "none.cv-layout.json") + ": i/o: ")) << missing.text;
    auto opened = call(p, 2, "open_layout", path_arg(layout));
    ASSERT_FALSE(opened.is_error) << opened.text;
    EXPECT_EQ(opened.value.find("opened")->as_string(), layout);
    EXPECT_EQ(opened.value.find("mode")->as_string(), "file");
    // Trouble with the trains file does not fail the opening; it comes as an extra member of a
    // good answer. The plan can be edited all the same, and the caller learns which file did not
    // read and why.
    ASSERT_NE(opened.value.find("trains_error"), nullptr);
    EXPECT_TRUE(opened.value.find("trains_error")->as_string().starts_with(trains + ": json: "));
    // The save succeeds for the layout and must not write trains: the session could not read them,
    // so writing its empty view would destroy what the user still has in the broken file.
    EXPECT_FALSE(call(p, 3, "save").is_error);
    EXPECT_EQ(slurp(trains), "{ broken");
}

TEST(FileMode, SetVehiclesWritesTheTrainsFileBesideTheLayout) {
    Folder d;
    const std::string layout = d / "Shed.cv-layout.json";
    const std::string trains = d / "Shed.cv-trains.json";
    ASSERT_TRUE(save_layout_file(layout, Layout{}).ok());
    // One wagon is not yet detected and the other already is, which makes the number picked differ
    // from the number changed in the call further down.
    std::ofstream(trains) << R"({"format_version":1,"vehicles":[)"
                             R"({"id":"w1","name":"Wagon","length_over_buffers_mm":115.0,"detected":false,"kind":{"type":"car"}},)"
                             R"({"id":"w2","name":"Tank wagon","length_over_buffers_mm":110.0,"detected":true,"kind":{"type":"car"}}],)"
                             R"("consists":[],"placements":[]})";
    McpProcess p({"--layout", layout});
    // The search does not regard case: "TANK" finds "Tank wagon" and not "Wagon", so the count is
    // 1 of the two vehicles.
    auto listed = call(p, 1, "vehicles", R"({"name_contains":"TANK"})");
    ASSERT_FALSE(listed.is_error) << listed.text;
    EXPECT_EQ(listed.value.find("count")->as_uint(), 1u);

    auto set = call(p, 2, "set_vehicles", R"({"ids":["w1","w2"],"detected":true})");
    ASSERT_FALSE(set.is_error) << set.text;
    // Both ids match, so "picked" is 2, but w2 was detected before and stays as it was. "changed"
    // is therefore 1 and names w1 alone.
    EXPECT_EQ(compact(set.value), R"({"changed":1,"changed_ids":["w1"],"picked":2})");
    // Read as plain JSON, without the trains loader, so that the flag is checked as it stands in
    // the file.
    auto back = json::parse(slurp(trains));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(compact(*back->find("vehicles")->as_array().at(0).find("detected")), "true");
    // Saved with the change: nothing of the trains file is left to write.
    auto saved = call(p, 3, "save");
    ASSERT_FALSE(saved.is_error) << saved.text;
    EXPECT_EQ(saved.value.find("trains_saved"), nullptr) << saved.text;
}

TEST(FileMode, AMissingLayoutFileAtStartIsMadeByTheFirstSave) {
    Folder d;
    const std::string layout = d / "fresh.cv-layout.json";
    McpProcess p({"--layout", layout});
    auto plan = call(p, 1, "plan_summary");
    ASSERT_FALSE(plan.is_error) << plan.text;
    EXPECT_EQ(plan.value.find("mode")->as_string(), "file");
    // Asking for the plan of a file that is not there must not create it; the save after it does.
    EXPECT_FALSE(fs::exists(layout));
    EXPECT_FALSE(call(p, 2, "save").is_error);
    auto l = load_layout_file(layout);
    ASSERT_TRUE(l.ok());
    EXPECT_EQ(l->name, "fresh");
    // A plan begun this way is empty, whereas new_layout puts one board in. The name comes from
    // the file name in both cases.
    EXPECT_TRUE(l->boards.empty());
}

TEST(FileMode, ReportsGoOnlyToFilesOfTheirKindInTheLayoutsFolder) {
    Folder d;
    McpProcess p;
    ASSERT_FALSE(call(p, 1, "new_layout", path_arg(d / "r.cv-layout.json")).is_error);
    // Three ways to a file the tools must not write: an absolute path in another folder, a name in
    // the right folder with the wrong ending, and a path that climbs out with "..". All are
    // expected to get the same kind of message.
    const std::pair<const char *, const char *> refused[] = {
        {"design_rules", R"({"html":"/tmp/elsewhere.html"})"},
        {"design_rules", R"({"html":"report.txt"})"},
        {"substructure", R"({"svg":"../up.svg"})"},
    };
    int id = 2;
    for (const auto &[tool, args] : refused) {
        auto a = call(p, id++, tool, args);
        EXPECT_TRUE(a.is_error) << tool << " " << args;
        EXPECT_NE(a.text.find(" file name in the layout's folder"), std::string::npos) << a.text;
    }
    EXPECT_FALSE(fs::exists("/tmp/elsewhere.html"));
    // A path counts by where it leads: the folder's own path is as good as
    // a bare name.
    auto full = call(p, id++, "design_rules", fmt::format(R"({{"html":{}}})", compact(json::Value(d / "rules.html"))));
    ASSERT_FALSE(full.is_error) << full.text;
    EXPECT_EQ(full.value.find("html")->as_string(), d / "rules.html");
    EXPECT_TRUE(slurp(d / "rules.html").starts_with("<!doctype html>"));
    // A report file that is there already is kept: the check answers, and
    // says why the report was not written.
    std::ofstream(d / "report.html") << "mine";
    auto kept = call(p, id++, "design_rules", R"({"html":"report.html"})");
    // The check as a whole succeeds, so its findings are not lost to a report that could not be
    // written. The "html" member is then an object with an "error" instead of the file name as a
    // string.
    ASSERT_FALSE(kept.is_error) << kept.text;
    ASSERT_NE(kept.value.find("html"), nullptr) << kept.text;
    EXPECT_TRUE(member_or_null(*kept.value.find("html"), "error").as_string().starts_with("report.html exists already"));
    EXPECT_EQ(slurp(d / "report.html"), "mine");
    auto replaced = call(p, id++, "design_rules", R"({"html":"report.html","replace":true})");
    ASSERT_FALSE(replaced.is_error) << replaced.text;
    EXPECT_EQ(replaced.value.find("html")->as_string(), "report.html");
    EXPECT_NE(slurp(d / "report.html"), "mine");
}

TEST(FileMode, SubstructureWritesItsTemplatesBesideTheLayout) {
    Folder d;
    Layout l;
    l.boards.push_back(Board::rectangle("b", 1000, 600));
    l.boards[0].free_edge = true;
    Profile frame;
    // The frame line runs from x = -50 to 1050 across a board 1000 mm wide and so stands out 50 mm
    // on either side. The heights are given along the line, from 0 to its full length of 1100, and
    // stay at 100 throughout.
    frame.points = {{-50, 300}, {1050, 300}};
    frame.heights = {{0, 100}, {1100, 100}};
    frame.frame = true;
    l.terrain.emplace().profiles.push_back(frame);
    const std::string layout = d / "framed.cv-layout.json";
    ASSERT_TRUE(save_layout_file(layout, l).ok());
    McpProcess p({"--layout", layout});
    auto a = call(p, 1, "substructure", R"({"pdf":"cut.pdf"})");
    ASSERT_FALSE(a.is_error) << a.text;
    EXPECT_EQ(a.value.find("pdf")->as_string(), "cut.pdf");
    // The frame is the one profile in the plan, and it heads the cut list under the id F1.
    EXPECT_EQ(a.value.find("cut_list")->as_array().at(0).find("id")->as_string(), "F1");
    EXPECT_TRUE(slurp(d / "cut.pdf").starts_with("%PDF-"));
    auto up = call(p, 2, "substructure", R"({"pdf":"../x.pdf"})");
    EXPECT_TRUE(up.is_error) << up.text;
    // The parent of the test's folder is the shared temporary directory, which is where "../x.pdf"
    // would lead.
    EXPECT_FALSE(fs::exists(d.path.parent_path() / "x.pdf"));
}

// The system ends a name at a NUL: each of these names passes the check of
// its kind of name and would replace the layout.
TEST(FileMode, NamesWithANulLeaveTheLayoutAsItWas) {
    Folder d;
    const std::string layout = d / "demo.cv-layout.json";
    ASSERT_TRUE(save_layout_file(layout, Layout{}).ok());
    const std::string before = slurp(layout);
    McpProcess p({"--layout", layout});
    // This one stays an escape in the text sent, and the program's JSON reader turns it into the
    // character. Ending in .html, it has the form of a report name, yet a system call would see
    // demo.cv-layout.json.
    const std::string nul_name = R"("demo.cv-layout.json\u0000.html")";
    // Here the string holds a real NUL, which the JSON writer escapes. The length must be given,
    // since a constructor that looks for the end of the text would stop at the leading NUL and add
    // nothing: 1 for the NUL and 15 for .cv-layout.json make 16.
    const std::string nul_path = compact(json::Value(layout + std::string("\0.cv-layout.json", 16)));
    struct Case {
        const char *tool;
        std::string args, answer;
    };
    const Case refused[] = {
        {"design_rules", "{\"html\":" + nul_name + ",\"replace\":true}",
         "demo.cv-layout.json\\u0000.html: a file name cannot hold the control character U+0000"},
        {"new_layout", "{\"path\":" + nul_path + ",\"overwrite\":true}",
         layout + "\\u0000.cv-layout.json: a file name cannot hold the control character U+0000"},
    };
    int id = 1;
    for (const Case &c : refused) {
        auto a = call(p, id++, c.tool, c.args);
        EXPECT_TRUE(a.is_error) << c.tool;
        EXPECT_EQ(a.text, c.answer);
    }
    EXPECT_EQ(slurp(layout), before);
    EXPECT_FALSE(call(p, id, "plan_summary").is_error) << "the session is the one it was";
}

// open_layout reads only regular files: /dev/zero would fill the memory and
// a FIFO would wait for a writer for ever.
TEST(FileMode, OpenLayoutAnswersAtOnceForWhatIsNotAFile) {
    Folder d;
    const std::string fifo = d / "x.cv-layout.json";
    // No one opens the other end of this FIFO, so an ordinary open for reading would block.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    McpProcess p;
    int id = 1;
    for (const std::string &path : {std::string("/dev/zero"), fifo}) {
        // `call` gives up after 20 s: a reader that hangs fails here.
        auto a = call(p, id++, "open_layout", path_arg(path));
        EXPECT_TRUE(a.is_error) << path;
        EXPECT_EQ(a.text, "cannot open " + path + ": i/o: " + path + ": not a regular file");
    }
    const std::string layout = d / "real.cv-layout.json";
    ASSERT_TRUE(save_layout_file(layout, Layout{}).ok());
    // A regular file opens in the same process afterwards, so the refusals have not left the
    // program stuck.
    auto opened = call(p, id, "open_layout", path_arg(layout));
    EXPECT_FALSE(opened.is_error) << opened.text;
}

TEST(FileMode, StandardOutputCarriesOnlyAnswersAlsoWithALog) {
    Folder d;
    ::setenv("CV_LOG", "trace", 1);
    // The variable is set just around the start of the process, which takes over the environment
    // as it is then. Clearing it afterwards keeps the log setting away from processes that later
    // tests start.
    McpProcess p({"--layout", d / "log.cv-layout.json"});
    ::unsetenv("CV_LOG");
    // Three requests go out without waiting, then the input is closed, which ends the session and
    // lets the rest of the output be read to its end.
    p.send(test::call_line(1, "library_search", R"({"query":"24188"})"));
    p.send(test::call_line(2, "plan_summary"));
    p.send(test::call_line(3, "save"));
    p.close_input();
    std::istringstream out(p.rest());
    int n = 0;
    // Each line must parse as JSON and carry the members of an answer, and there must be exactly
    // three. A log line on standard output would fail the parse or raise the count.
    for (std::string l; std::getline(out, l); ++n) {
        auto v = json::parse(l);
        ASSERT_TRUE(v.ok() && v->find("jsonrpc") && v->find("id")) << l;
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(p.wait(), 0);
}

// One editing tool on a file that holds a one-turn helix (twelve 24130
// curves p1 to p12, open at p12:A and p1:B): the tool's main path, a key fact
// of its answer, and whether the file changed.
struct ToolCase {
    const char *tool;
    const char *args;
    std::vector<std::pair<const char *, const char *>> before; // calls that set the case up
    std::vector<const char *> facts; // parts of the compact answer, or the start of the error
    bool error = false;
    bool changes_file = false;
};

// gtest finds this by argument-dependent lookup when it prints a parameter; without it a failing
// case would be shown as raw bytes.
void PrintTo(const ToolCase &c, std::ostream *os) { *os << c.tool << " " << c.args; }

class FileModeTool : public ::testing::TestWithParam<ToolCase> {};

// Every row gets its own folder, process and helix, so rows do not depend on each other or on
// their order.
TEST_P(FileModeTool, RunsOnTheFile) {
    const ToolCase &c = GetParam();
    Folder d;
    const std::string path = d / "helix.cv-layout.json";
    McpProcess p;
    ASSERT_FALSE(call(p, 1, "new_layout", path_arg(path)).is_error);
    auto helix = call(p, 2, "apply_template", R"({"generator":"helix","params":{"radius":360,"turns":1,"rise_per_turn":80}})");
    ASSERT_FALSE(helix.is_error) << helix.text;
    // The rows rely on the ids and positions of this very helix, so a different one stops the case
    // here and not with a puzzling mismatch later.
    ASSERT_EQ(helix.value.find("name")->as_string(), "Helix R360, 1 turns, 3.5 %");
    int id = 3;
    for (const auto &[tool, args] : c.before) {
        auto b = call(p, id++, tool, args);
        ASSERT_FALSE(b.is_error) << tool << ": " << b.text;
    }
    // Taken after the preparing calls, so the comparison at the end tells what the tool under test
    // did and not what its setup did.
    const std::string before = slurp(path);

    auto a = call(p, id++, c.tool, c.args);
    // A row that expects a refusal fails if the call succeeds, and the other way round. The form
    // of the answer compared next depends on it: plain text for an error, compact JSON otherwise.
    ASSERT_EQ(a.is_error, c.error) << a.text;
    const std::string answer = a.is_error ? a.text : compact(a.value);
    for (const char *fact : c.facts) {
        // Refusals are compared from their start, because they may go on with more detail; facts
        // of a good answer may stand anywhere in it.
        if (c.error)
            EXPECT_TRUE(answer.starts_with(fact)) << answer;
        else
            EXPECT_NE(answer.find(fact), std::string::npos) << fact << " not in " << answer;
    }
    const std::string after = slurp(path);
    // Compared in both directions: an edit must reach the file at once, and a query or refused
    // call must leave it byte for byte.
    EXPECT_EQ(after != before, c.changes_file);
    // What is on disk is the session's layout: it reads back as a layout.
    auto l = load_layout_file(path);
    ASSERT_TRUE(l.ok()) << l.error();
}

// New pieces are numbered on from p12. Three 24188 of 188.3 mm laid from x = 100 end at 100 + 3 ×
// 188.3 = 664.9, with the last one named p15; one laid at p12:A, which stands at x = 1220, ends at
// 1408.3. Rows that close a gap first delete or unjoin p6, which opens p5:A and p7:B. Moving p1 is
// answered as 12 pieces, because the joined track moves as a whole.
const ToolCase kToolCases[] = {
    {"plan_summary", R"({"limit":1})", {}, {R"("mode":"file")", R"("pieces":12)"}},
    {"library_search", R"({"system":"Maerklin H0 C","query":"24130"})", {}, {R"("part_no":"24130")"}},
    {"add_piece", R"({"part_no":"24188","x":100,"y":600,"count":3})", {},
     {R"("name":"Add 24188")", R"("new_ends":[{"edge":"p15","end":"B","heading":0.0,"x":664.9,"y":600.0)"}, false, true},
    {"add_piece", R"({"part_no":"24188","at":{"edge":"p12","end":"A"}})", {},
     {R"("new_ends":[{"edge":"p13","end":"B","heading":0.0,"x":1408.3,"y":250.0)"}, false, true},
    {"add_piece", R"({"part_no":"99999","x":100,"y":900})", {}, {"99999 is not a placeable part of Maerklin H0 C"}, true},
    {"add_flex", R"({"from":{"edge":"p12","end":"A"},"x":1600,"y":250})", {},
     {R"("new_ends":[{"edge":"flex1","end":"B","heading":0.0,"x":1600.0,"y":250.0)"}, false, true},
    {"add_flex", R"({"from":{"edge":"p6","end":"A"},"x":1600,"y":250})", {}, {"p6.A is not an open end; p6 has no open end"}, true},
    {"connect_ends", R"({"a":{"edge":"p5","end":"A"},"b":{"edge":"p7","end":"B"},"with":"flex"})",
     {{"delete", R"({"edges":["p6"]})"}}, {R"("name":"Connect with flex")"}, false, true},
    {"connect_ends", R"({"a":{"edge":"p5","end":"A"},"b":{"edge":"p7","end":"B"}})",
     {{"delete", R"({"edges":["p6"]})"}}, {R"("name":"Connect with 24130")"}, false, true},
    // The closure marking is an edit of its own, undone on its own.
    {"undo", "{}",
     {{"delete", R"({"edges":["p6"]})"}, {"connect_ends", R"({"a":{"edge":"p5","end":"A"},"b":{"edge":"p7","end":"B"},"closure":true})"}},
     {R"("undone":"Mark as closure")"}, false, true},
    {"join", R"({"a":{"edge":"p5","end":"A"},"b":{"edge":"p6","end":"B"}})",
     {{"edit", R"({"command":{"op":"unjoin","edges":["p6"]}})"}}, {R"("name":"Join ends")"}, false, true},
    {"join", R"({"a":{"edge":"p12","end":"A"},"b":{"edge":"p7","end":"B"}})", {}, {"p7.B is not an open end; p7 has no open end"}, true},
    {"move", R"({"edges":["p1"],"dx":10,"dy":0})", {}, {R"("name":"Move 12 pieces 10 mm")"}, false, true},
    {"rotate", R"({"edges":["p1"],"deg":10})", {}, {"\"name\":\"Rotate 10\u00b0\""}, false, true},
    {"delete", R"({"edges":["p6"]})", {}, {R"("name":"Delete 24130")", R"("edge":"p5","end":"A")"}, false, true},
    {"set_grade", R"({"edge":"p5","start_z":0,"end_z":60})", {}, {R"("name":"Grade )"}, false, true},
    {"set_grade", R"({"edge":"nope","start_z":0,"end_z":60})", {}, {"no run at nope: the plan has no edge nope"}, true},
    // The longest run of an oval with two sidings starts and ends at one
    // joint of two turnouts: two heights there are refused, the file kept.
    {"set_grade", R"({"edge":"p24.straight","start_z":0,"end_z":40})",
     {{"apply_template", R"({"generator":"oval","params":{"sidings":2}})"}},
     {"tp24 holds both ends of the run at one height, so it cannot climb from 0 to 40 mm"}, true},
    {"set_profile", R"({"points":[{"edge":"p12","end":"A","z":90}]})", {}, {R"("name":"Heights at 1 point(s))"}, false, true},
    {"set_heights", R"({"nodes":[["p3:n0",40]],"refit_edge":"p3"})", {}, {R"("name":"Set heights")"}, false, true},
    {"edit", R"({"command":{"op":"add_layer","name":"Upper"}})", {}, {R"("name":"New layer Upper")"}, false, true},
    {"edit", R"({"command":{"op":"fly"}})", {}, {"not an edit command: "}, true},
    {"undo", "{}", {}, {R"("undone":"Helix R360, 1 turns, 3.5 %")"}, false, true},
    {"redo", "{}", {{"undo", "{}"}}, {R"("redone":"Helix R360, 1 turns, 3.5 %")"}, false, true},
    {"redo", "{}", {}, {"nothing to redo"}, true},
    {"save", "{}", {}, {R"("saved":")"}},
    {"vehicles", R"({"kind":"all"})", {}, {R"("count":0)"}},
    {"set_vehicles", R"({"kind":"all","detected":true})", {}, {R"("picked":0)"}},
    // A change of vehicles through the raw edit goes where the server sends it.
    {"edit", R"({"command":{"op":"set_vehicles","kind":"all","detected":true}})", {}, {R"("picked":0)"}},
    {"check", "{}", {}, {R"("open_ends":[{"edge":"p12","end":"A")", R"("check":"grade")"}},
    {"runs", "{}", {}, {R"("first_edge":"p12")", R"("pieces":12)"}},
    {"run_longest_train", "{}", {}, {R"("train":"default")", R"("train_length_mm":)"}},
    {"parts_list", "{}", {}, {R"("count":12)", R"("part_no":"24130")"}},
    {"set_reference_parts", R"({"text":"24130 12"})", {}, {R"("name":"Reference parts list")"}, false, true},
    {"set_reference_parts", R"({"text":"twelve curves"})", {}, {"cannot read: "}, true},
    {"design_rules", R"({"list":true})", {}, {R"("id":"home")"}},
    {"send_to_dispatcher", "{}", {}, {"send_to_dispatcher needs the running editor connected to Orvinta, not a layout file"}, true},
    // Numbers no plan can hold are refused naming the key and its bounds.
    {"add_piece", R"({"part_no":"24188","x":1e308,"y":900})", {},
     {"add_piece: pose.pos.x 1e+308 mm is not within ±10000000 mm"}, true},
    {"rotate", R"({"edges":["p1"],"deg":-1e300})", {}, {"rotate: deg -1e+300° is not within ±1000000°"}, true},
};

INSTANTIATE_TEST_SUITE_P(EachTool, FileModeTool, ::testing::ValuesIn(kToolCases),
                         [](const ::testing::TestParamInfo<ToolCase> &i) {
                             // Several rows use the same tool, so the index makes the test names
                             // unique. A row put in the middle of the table shifts the numbers of
                             // those after it.
                             return fmt::format("{}_{}", i.param.tool, i.index);
                         });

TEST(FileMode, TheGuidesExampleRunsOnAFile) {
    Folder d;
    const std::string path = d / "8x4.cv-layout.json";
    McpProcess p;
    ASSERT_FALSE(call(p, 1, "new_layout", path_arg(path)).is_error);
    // The text of the file with nothing but its board, to compare with once the template is laid.
    const std::string empty = slurp(path);
    auto oval = call(p, 2, "apply_template", R"({"generator":"oval","params":{"passing_loop":true}})");
    ASSERT_FALSE(oval.is_error) << oval.text;
    EXPECT_EQ(oval.value.find("name")->as_string(), "Oval R515 with passing loop");
    // The oval is in the file at once: a closed plan of 28 pieces.
    EXPECT_NE(slurp(path), empty);
    auto l = load_layout_file(path);
    ASSERT_TRUE(l.ok()) << l.error();
    EXPECT_FALSE(l->edges.empty());
    auto checked = call(p, 3, "check");
    ASSERT_FALSE(checked.is_error) << checked.text;
    // The whole answer is compared, so the oval must have no open end and no finding of any kind,
    // warnings included.
    EXPECT_EQ(compact(checked.value), R"({"open_ends":[],"problems":[]})");
    auto runs = call(p, 4, "run_longest_train");
    ASSERT_FALSE(runs.is_error) << runs.text;
    EXPECT_EQ(compact(runs.value), R"({"runs":[]})");
}

// A second oval laid over the first says so in its own answer: the same
// findings as the check lists for it.
TEST(FileMode, ATemplateLaidOverTrackWarnsOfIt) {
    Folder d;
    const std::string path = d / "ovals.cv-layout.json";
    McpProcess p;
    ASSERT_FALSE(call(p, 1, "new_layout", path_arg(path)).is_error);
    // On an empty board the first oval has nothing beneath it and must give an empty list of
    // warnings. The second, with the same parameters, then comes to lie over it.
    auto first = call(p, 2, "apply_template", R"({"generator":"oval","params":{}})");
    ASSERT_FALSE(first.is_error) << first.text;
    EXPECT_EQ(compact(*first.value.find("warnings")), "[]");
    auto second = call(p, 3, "apply_template", R"({"generator":"oval","params":{}})");
    ASSERT_FALSE(second.is_error) << second.text;
    std::vector<std::string> warned;
    for (const json::Value &w : second.value.find("warnings")->as_array())
        warned.push_back(w.as_string());
    auto checked = call(p, 4, "check");
    ASSERT_FALSE(checked.is_error) << checked.text;
    std::vector<std::string> found;
    for (const json::Value &i : checked.value.find("problems")->as_array())
        if (i.find("check")->as_string() == "over_track")
            found.push_back(i.find("message")->as_string());
    // Guards the comparison below, which two empty lists would pass as well.
    ASSERT_FALSE(found.empty());
    EXPECT_NE(found.front().find(" lies over "), std::string::npos) << found.front();
    // The two answers may list their findings in different orders, so both are sorted. They stay
    // vectors and not sets, so a message given twice on one side and once on the other still
    // counts as a difference.
    std::sort(warned.begin(), warned.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(warned, found);
}

// A helix of one and a half turns on its system's narrowest curve, joined
// at an end of an oval it then winds over: the file holds it at the rise
// asked (the system's default a turn), and its answer names every problem
// that `check` then lists and did not list before.
class FileModeHelixAtAnEnd : public ::testing::TestWithParam<const char *> {};

TEST_P(FileModeHelixAtAnEnd, ClimbsAsAskedAndNamesWhatTheCheckFinds) {
    const std::string system = GetParam();
    Folder d;
    const std::string path = d / "helix.cv-layout.json";
    McpProcess p;
    // The system's name goes through the JSON writer to be quoted. The board is 6000 × 4000 mm, so
    // that one size serves every system in the list.
    ASSERT_FALSE(call(p, 1, "new_layout",
                      path_arg(path, fmt::format(R"(,"system":{},"width_mm":6000,"depth_mm":4000)",
                                                 compact(json::Value(system)))))
                     .is_error);
    auto oval = call(p, 2, "apply_template", R"({"generator":"oval","params":{}})");
    ASSERT_FALSE(oval.is_error) << oval.text;
    // Taking one piece out of the closed oval gives the open ends to which the helix can be
    // joined.
    auto gap = call(p, 3, "edit", R"({"command":{"op":"delete","edges":["p1"]}})");
    ASSERT_FALSE(gap.is_error) << gap.text;
    auto before = call(p, 4, "check");
    ASSERT_FALSE(before.is_error) << before.text;
    // References into the answer held by `before`, which has to stay alive and unchanged until the
    // helix has been asked for.
    const json::Array &ends = before.value.find("open_ends")->as_array();
    ASSERT_FALSE(ends.empty());
    const json::Value &end = ends.front();
    auto plan = load_layout_file(path);
    ASSERT_TRUE(plan.ok()) << plan.error();
    // The radius comes from the curves the oval really has in the file, so it need not be listed
    // for each system. The start value is larger than a real curve, so the first arc found
    // replaces it.
    double narrowest = 1e9;
    for (const Edge &e : plan->edges)
        if (const auto *a = std::get_if<Arc>(&e.geometry))
            narrowest = std::min(narrowest, a->radius);
    // Edge and end are put in as JSON values and keep their quotes. No rise is given, which leaves
    // the climb a turn to the default that is worked out again at the end.
    auto helix = call(p, 5, "apply_template",
                      fmt::format(R"({{"generator":"helix","params":{{"turns":1.5,"radius":{}}},)"
                                  R"("at":{{"edge":{},"end":{}}}}})",
                                  narrowest, compact(*end.find("edge")), compact(*end.find("end"))));
    ASSERT_FALSE(helix.is_error) << helix.text;
    std::vector<std::string> warned;
    for (const json::Value &w : helix.value.find("warnings")->as_array())
        warned.push_back(w.as_string());
    auto after = call(p, 6, "check");
    ASSERT_FALSE(after.is_error) << after.text;
    // The findings from before the helix, keyed by object and message together, so the same
    // message about another object counts as new.
    std::set<std::string> was;
    for (const json::Value &i : before.value.find("problems")->as_array())
        was.insert(i.find("object")->as_string() + " " + i.find("message")->as_string());
    const std::string name = helix.value.find("name")->as_string();
    for (const json::Value &i : after.value.find("problems")->as_array()) {
        const std::string message = i.find("message")->as_string();
        if (was.contains(i.find("object")->as_string() + " " + message))
            continue;
        // The grade the helix states in its own words.
        const bool grade = message.starts_with("grade ") &&
                           std::any_of(warned.begin(), warned.end(), [&](const std::string &w) {
                               return w.starts_with("grade ") && message.starts_with(w.substr(0, w.find(" above")));
                           });
        EXPECT_TRUE(grade || std::find(warned.begin(), warned.end(), message) != warned.end())
            << name << ": the answer does not name \"" << message << "\"";
    }
    // The climb asked: the default rise a turn, one and a half times.
    auto l = load_layout_file(path);
    ASSERT_TRUE(l.ok()) << l.error();
    // Clearance, the height of the system and the roadbed are added, rounded up to whole
    // millimetres, and 1 mm is put on top: 80.3 gives 81 + 1 = 82. The small amount taken off
    // first keeps a sum that should be exactly 80, but comes out a hair above it in floating
    // point, from being rounded up to 81.
    const double per_turn = std::ceil(l->settings.limits().clearance_mm +
                                      tracklib::Library::global().height_mm(system) +
                                      l->settings.effective_construction().roadbed_thickness_mm - 1e-9) +
                            1;
    double high = 0;
    for (const Node &n : l->nodes)
        high = std::max(high, n.pos.z);
    // One and a half turns at 82 mm, for example, must bring the highest node to 123 mm. Half a
    // millimetre is allowed either way.
    EXPECT_NEAR(high, 1.5 * per_turn, 0.5) << name;
}

INSTANTIATE_TEST_SUITE_P(Systems, FileModeHelixAtAnEnd,
                         ::testing::Values("Rokuhan Z", "Kato Unitrack N", "Tillig TT Modellgleis", "Roco TT",
                                           "Lenz Spur 0", "LGB", "Maerklin H0 C"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string out;
                             // Names of gtest cases may hold letters, digits and underscores, so
                             // other characters are replaced: "Kato Unitrack N" becomes
                             // Kato_Unitrack_N. The cast is needed because isalnum is undefined
                             // for negative char values.
                             for (const char *c = info.param; *c; ++c)
                                 out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return out;
                         });

TEST(FileMode, AParallelBesideALibraryCurveFollowsItsArc) {
    Folder d;
    const std::string path = d / "curve.cv-layout.json";
    McpProcess p;
    ASSERT_FALSE(call(p, 1, "new_layout", path_arg(path)).is_error);
    auto curve = call(p, 2, "add_piece", R"({"part_no":"24130","x":0,"y":0,"heading":0})");
    ASSERT_FALSE(curve.is_error) << curve.text;
    // The spacing of 77.5 mm on a curve of radius 360 asks for a radius of 437.5 about the same
    // centre, and the library part found for it is 24230.
    auto beside = call(p, 3, "edit",
                       R"({"command":{"op":"parallel","edge":"p1","side":1,"spacing_mm":77.5,"system":"Maerklin H0 C"}})");
    ASSERT_FALSE(beside.is_error) << beside.text;
    auto l = load_layout_file(path);
    ASSERT_TRUE(l.ok()) << l.error();
    const Edge *e = edge_by_id(*l, "p2");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->source.part_no, "24230");
    // Concentric with the 24130: its far end 77.5 mm to the right of the
    // curve's, heading −30°.
    const Pose far = pose_at(e->geometry, length(e->geometry));
    const Pose near = pose_at(e->geometry, 0);
    // The new edge may run in either direction, so the end away from its start beside the first
    // curve, (0, 77.5), is the one to measure.
    const Pose end = Vec2::distance(far.pos, {0, 77.5}) < 1 ? near : far;
    // Both arcs turn about (0, -360). At radius 437.5 and 30° the far end lies at x = 437.5 × sin
    // 30° = 218.75 and y = -360 + 437.5 × cos 30° = 18.89, which is within the 0.05 allowed around
    // 18.9.
    EXPECT_NEAR(end.pos.x, 218.75, 0.05);
    EXPECT_NEAR(end.pos.y, 18.9, 0.05);
}

} // namespace
} // namespace cv::mcp

namespace cv::mcp {
namespace {

// Blocks proposed through edit: the answer names how many, as the
// editor's undo entry does.
TEST(FileMode, ProposeBlocksNamesHowManyItMade) {
    Folder d;
    McpProcess p;
    ASSERT_FALSE(call(p, 1, "new_layout", path_arg(d / "b.cv-layout.json")).is_error);
    ASSERT_FALSE(call(p, 2, "apply_template", R"({"generator":"oval","params":{"passing_loop":true}})").is_error);
    auto made = call(p, 3, "edit", R"({"command":{"op":"propose_blocks"}})");
    ASSERT_FALSE(made.is_error) << made.text;
    // The number of blocks is counted in the saved file and the expected name is built from it, so
    // the test holds however many blocks the oval yields, as long as there is at least one.
    auto l = load_layout_file(d / "b.cv-layout.json");
    ASSERT_TRUE(l.ok()) << l.error();
    ASSERT_FALSE(l->blocks.empty());
    // One block takes the singular, more take the plural with their count.
    EXPECT_EQ(made.value.find("name")->as_string(),
              l->blocks.size() == 1 ? std::string("Propose 1 block") : fmt::format("Propose {} blocks", l->blocks.size()));
}

} // namespace
} // namespace cv::mcp
