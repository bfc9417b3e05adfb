/*
 * Drives a session through edits, history and saving on generated plans and compares the outcome
 * with plain layouts, step counts and exact texts. An edit enters as a callable through
 * `apply_operation` or `change`, or as a command through `apply` and its variants, and `undo` and
 * `redo` then move between the steps it left. The `UndoSteps` tests go beneath the session to
 * `detail::Snapshot`, which is taken of a layout together with an earlier snapshot whose chunks it
 * may share. Calls within a test build on one another, so an edit put in between shifts the step
 * counts expected after it.
 */
#include "cv/edit/session.hpp"
#include "cv/edit/shared_layout.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <unistd.h>

#include "cv/json/write.hpp"
#include "cv/layout/edit.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/plan_edit.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/testing/flex_yard_plan.hpp"
#include "cv/testing/samples.hpp"
#include "session/session_steps.hpp"
#include "cv/testing/temp_dir.hpp"
#include "session_fixtures.hpp"
#include "session/snapshot.hpp"

namespace cv::edit {
namespace {

namespace fs = std::filesystem;
using test::chain;

// Goes through the guarded frame like a real command and leaves one undo step labelled `Rename
// <name>`, so both the layout's name and the labels tell which step a test stands at.
Result<EditOutcome> rename(EditSession &s, const std::string &name) {
    return apply_operation(s, Guard::guarded, test::rename_to(name));
}

// The folder with the names of what is in it.
struct TempDir : cv::test::TempDir {
    // Sorted, because a directory iterator gives the entries in no fixed order and the tests
    // compare the whole list.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(path()))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Reads in binary mode so that line ends arrive as they were written. A file that cannot be opened
// gives an empty string.
std::string slurp(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The history holds 200 steps. Edit 201 pushes out the step of `Rename v1`, the one that led back
// to the name `chain`, so the oldest label left is `Rename v2`.
TEST(EditSession, TheOldestOf201StepsIsDropped) {
    EditSession s(tracklib::Library::global(), chain(1));
    for (int i = 1; i <= 201; ++i)
        ASSERT_TRUE(rename(s, "v" + std::to_string(i)).ok());
    EXPECT_EQ(s.undo_steps(), 200u);
    EXPECT_EQ(s.undo_labels().front(), "Rename v2");
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(s.undo().ok());
    // Undoing `Rename v2` restores the layout before it, which is named `v1`. The start itself can
    // no longer be reached.
    EXPECT_EQ(s.layout().name, "v1");
    auto none = s.undo();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error(), "nothing to undo");
    // All 200 steps undone wait on the redo side; the refused undo took none away.
    EXPECT_EQ(s.redo_steps(), 200u);
}

TEST(EditSession, AFailedCommandChangesNothing) {
    EditSession s(tracklib::Library::global(), chain(2));
    ASSERT_TRUE(rename(s, "a").ok());
    ASSERT_TRUE(rename(s, "b").ok());
    // Leaves one step on each side, `a` to undo and `b` to redo, so a failure that dropped either
    // would show in the counts.
    ASSERT_TRUE(s.undo().ok());
    const Layout before = s.layout();
    // The callable spoils the layout it is given before it fails, so the session must not let that
    // half-done state become its layout.
    auto bad = apply_operation(s, Guard::guarded, [](Layout &l) -> Result<EditOutcome> {
        l.edges.clear(); // half done, then fails
        return fail("that would change something on a locked layer");
    });
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), "that would change something on a locked layer");
    EXPECT_EQ(s.layout(), before);
    EXPECT_EQ(s.undo_steps(), 1u);
    EXPECT_EQ(s.redo_steps(), 1u);
    EXPECT_TRUE(s.dirty());
    // The redo after the failure must still find its step whole, not just counted.
    auto again = s.redo();
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(s.layout().name, "b");
}

// An operation that succeeds counts as a step even when the layout stays equal: it adds an undo
// step and drops the redo step left by the undo. `change` differs here and makes no step of an
// edit without effect.
TEST(EditSession, AnEditThatChangesNothingIsAStep) {
    EditSession s(tracklib::Library::global(), chain(1));
    ASSERT_TRUE(rename(s, "a").ok());
    ASSERT_TRUE(s.undo().ok());
    auto out = apply_operation(s, Guard::guarded,
                                 [](Layout &) -> Result<EditOutcome> { return EditOutcome::make("Nothing"); });
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(s.undo_steps(), 1u);
    EXPECT_EQ(s.redo_steps(), 0u);
    EXPECT_TRUE(s.dirty());
}

TEST(EditSession, UndoThenRedoGivesTheExactRepliesAndLayout) {
    EditSession s(tracklib::Library::global(), chain(2));
    ASSERT_TRUE(rename(s, "after").ok());
    const Layout after = s.layout();
    auto u = s.history("undo");
    ASSERT_TRUE(u.ok()) << u.error();
    // The reply is built before the redo because it takes the session as well as the outcome, and
    // its state should be that of the undone layout.
    const json::Value undone = reply_json(s, *u);
    EXPECT_EQ(s.layout().name, "chain");
    auto r = s.history("redo");
    ASSERT_TRUE(r.ok()) << r.error();
    const json::Value redone = reply_json(s, *r);
    EXPECT_EQ(s.layout(), after);

    // The order of the keys is part of the reply: they come alphabetically, so `state` stands
    // before `undone` but after `redone`.
    const auto &uo = undone.as_object();
    ASSERT_EQ(uo.size(), 2u);
    EXPECT_EQ(uo[0].key, "state");
    EXPECT_EQ(uo[1].key, "undone");
    EXPECT_EQ(uo[1].value, json::Value("Rename after"));
    const auto &ro = redone.as_object();
    ASSERT_EQ(ro.size(), 2u);
    EXPECT_EQ(ro[0].key, "redone");
    EXPECT_EQ(ro[0].value, json::Value("Rename after"));
    EXPECT_EQ(ro[1].key, "state");
    EXPECT_NE(ro[1].value.find("pieces"), nullptr);
    // The one redo step was used up above, so a second redo is an error and not a silent success.
    auto nothing = s.redo();
    ASSERT_FALSE(nothing.ok());
    EXPECT_EQ(nothing.error(), "nothing to redo");
}

// Actions match exactly, so a capital letter or a trailing blank makes one unknown. The message
// quotes it with escapes: each quote mark and backslash of the input gets a backslash in front.
TEST(EditSession, UnknownHistoryActionsAreQuoted) {
    EditSession s(tracklib::Library::global(), chain(1));
    for (auto [action, text] : std::initializer_list<std::pair<const char *, const char *>>{
             {"Undo", "unknown history action \"Undo\""},
             {"undo ", "unknown history action \"undo \""},
             {"say \"hi\"\\", "unknown history action \"say \\\"hi\\\"\\\\\""},
         }) {
        auto r = s.history(action);
        ASSERT_FALSE(r.ok()) << action;
        EXPECT_EQ(r.error(), text);
    }
}

TEST(EditSession, SaveWritesOneLineFeedAndNoTemporaryFile) {
    EditSession never(tracklib::Library::global(), chain(1));
    ASSERT_TRUE(rename(never, "x").ok());
    // This session was built without a path, so there is nowhere to write. The failed save must
    // leave it dirty.
    auto no = never.save();
    ASSERT_FALSE(no.ok());
    EXPECT_EQ(no.error(), "no file: the layout was never saved");
    EXPECT_TRUE(never.dirty());

    TempDir dir;
    fs::path file = dir.path() / "yard.cv-layout.json";
    EditSession s(tracklib::Library::global(), chain(2), file);
    ASSERT_TRUE(rename(s, "yard").ok());
    auto saved = s.history("save");
    ASSERT_TRUE(saved.ok()) << saved.error();
    // Comparing the whole reply also shows that no key about trains appears when there are none to
    // save.
    EXPECT_EQ(reply_json(s, *saved), json::Value(json::make_object({{"saved", json::Value(file.string())}})));
    EXPECT_FALSE(s.dirty());
    std::string text = slurp(file);
    // The size is checked first since the next lines look at the last two characters.
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text[text.size() - 2], '\n');
    // Any temporary file left by the save would show up as a second name in the folder.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"yard.cv-layout.json"}));
    auto back = layout_from_json(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->name, "yard");
    // Undoing back to the saved layout still leaves it changed.
    ASSERT_TRUE(rename(s, "other").ok());
    ASSERT_TRUE(s.undo().ok());
    EXPECT_TRUE(s.dirty());
}

TEST(EditSession, SaveFailures) {
    TempDir dir;
    // A folder that does not exist.
    EditSession lost(tracklib::Library::global(), chain(1), dir.path() / "gone" / "a.cv-layout.json");
    ASSERT_TRUE(rename(lost, "x").ok());
    auto io = lost.save();
    ASSERT_FALSE(io.ok());
    // Only the prefix is fixed; what follows depends on the system.
    EXPECT_TRUE(io.error().starts_with("i/o: ")) << io.error();
    EXPECT_TRUE(lost.dirty());

    // A number that would not read back names its record and key.
    EditSession nan(tracklib::Library::global(), chain(1), dir.path() / "nan.cv-layout.json");
    // The edit itself goes through: the frame accepts the value that is not a number, and it is
    // the save that refuses it.
    ASSERT_TRUE(apply_operation(nan, Guard::guarded, [](Layout &l) -> Result<EditOutcome> {
                       l.edges[0].length_mm = std::nan("");
                       return EditOutcome::make("Break");
                   }).ok());
    auto bad = nan.save();
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error().find("length_mm"), std::string::npos) << bad.error();
    // The refusal must come without leaving a file under the layout's name.
    EXPECT_FALSE(fs::exists(dir.path() / "nan.cv-layout.json"));
}

json::Value detect_all() {
    return json::Value(json::make_object({{"kind", json::Value("all")}, {"detected", json::Value(true)}}));
}

// Both vehicles keep their default for `detected`, which is false: the first call below sets false
// and expects no change, and `detect_all` then makes one.
TrainsFile two_cars() {
    TrainsFile t;
    t.vehicles.resize(2);
    t.vehicles[0].id = "c1";
    t.vehicles[1].id = "c2";
    return t;
}

TEST(EditSession, TrainsAreSavedOnlyWithTheirPath) {
    TempDir dir;
    // Changed vehicles with no trains file: the layout is written, the save fails.
    EditSession s(tracklib::Library::global(), chain(1), dir.path() / "a.cv-layout.json");
    s.set_trains(two_cars(), dir.path() / "a.cv-trains.json");
    // Setting the value the vehicles already have does not mark the trains as changed, so the save
    // after it mentions no trains.
    auto unchanged = s.set_vehicles(json::Value(json::make_object(
        {{"kind", json::Value("all")}, {"detected", json::Value(false)}})));
    ASSERT_TRUE(unchanged.ok());
    EXPECT_FALSE(s.trains_dirty());
    auto saved_plain = s.save();
    ASSERT_TRUE(saved_plain.ok());
    EXPECT_EQ(reply_json(s, *saved_plain).find("trains_saved"), nullptr);

    // Now the value differs, the trains become dirty, and the next save writes both files and
    // names the trains file in its reply.
    ASSERT_TRUE(s.set_vehicles(detect_all()).ok());
    EXPECT_TRUE(s.trains_dirty());
    auto both = s.save();
    ASSERT_TRUE(both.ok()) << both.error();
    const json::Value both_reply = reply_json(s, *both);
    ASSERT_NE(both_reply.find("trains_saved"), nullptr);
    EXPECT_EQ(both_reply.find("trains_saved")->as_string(), (dir.path() / "a.cv-trains.json").string());
    EXPECT_FALSE(s.trains_dirty());
    EXPECT_EQ(slurp(dir.path() / "a.cv-trains.json").back(), '\n');

    // A trains file in a folder that is gone.
    EditSession t(tracklib::Library::global(), chain(1), dir.path() / "b.cv-layout.json");
    // The layout's folder exists but the trains' folder does not, so the two halves of one save
    // end differently.
    t.set_trains(two_cars(), dir.path() / "gone" / "b.cv-trains.json");
    ASSERT_TRUE(t.set_vehicles(detect_all()).ok());
    ASSERT_TRUE(rename(t, "b").ok());
    auto io = t.save();
    ASSERT_FALSE(io.ok());
    EXPECT_TRUE(io.error().starts_with("i/o: ")) << io.error();
    // The layout is on disk and no longer dirty although the save as a whole failed. The trains
    // stay dirty, so their change is not taken for saved.
    EXPECT_TRUE(fs::exists(dir.path() / "b.cv-layout.json"));
    EXPECT_FALSE(t.dirty());
    EXPECT_TRUE(t.trains_dirty());
}

TEST(EditSession, QueriesSeeTheSessionLayout) {
    EditSession s(tracklib::Library::global(), chain(3));
    auto r = s.run_query("pieces", json::Value(nullptr));
    ASSERT_NE(r.find("pieces"), nullptr);
    EXPECT_EQ(r.find("pieces")->as_array().size(), 3u);
}

// A snapshot taken with an earlier one shares the chunks the edit did not touch. The plan is long
// and its sculpt large so that untouched chunks far outnumber the touched ones.
TEST(UndoSteps, ShareWhatAnEditLeftAlone) {
    Layout l = chain(2000);
    l.terrain = Terrain{};
    Sculpt sc;
    sc.cell_mm = 10;
    sc.nx = 300;
    sc.ny = 200;
    sc.tenths.assign(sc.nx * sc.ny, 0);
    // Varying values make a tile that comes back in the wrong place show as a different layout.
    for (std::size_t i = 0; i < sc.tenths.size(); ++i)
        sc.tenths[i] = static_cast<std::int32_t>(i % 97);
    l.terrain->sculpt = sc;
    // With a null predecessor there is nothing to share and the snapshot stands by itself.
    auto first = detail::Snapshot::of(l, nullptr);
    EXPECT_EQ(first.layout(), l);

    Layout changed = l;
    changed.edges[1000].height_b = 4;
    // This is value 45120 of 60000, well inside the list, so a single tile is affected.
    changed.terrain->sculpt->tenths[150 * 300 + 120] = -5;
    // Erasing record 10 shifts all the edges behind it by one, the changed one from 1000 to 999.
    // Sharing must therefore find equal records at a shifted place and not just at the same index.
    changed.edges.erase(changed.edges.begin() + 10);
    auto second = detail::Snapshot::of(changed, &first);
    EXPECT_EQ(second.layout(), changed);
    // Only the chunks around the changed records and the changed tile are new.
    EXPECT_GE(second.shared_with(first) + 6, second.chunk_count());
}

// Steps whose records moved in the list, came in or went out at either end,
// or were all changed: each step's layout is the one it was taken of, and
// what an edit left in place is shared.
TEST(UndoSteps, ListsThatShiftOrChangeComeBackAsTheyWere) {
    const Layout base = chain(1500);
    // Some rows leave two edges with one id, as `inserted first` does with a copy of edge 700, so
    // matching records by id alone would not restore the list.
    const std::pair<const char *, std::function<void(Layout &)>> edits[] = {
        {"inserted first", [](Layout &l) { l.edges.insert(l.edges.begin(), l.edges[700]); }},
        {"appended", [](Layout &l) { l.edges.push_back(l.edges.front()); }},
        {"first erased", [](Layout &l) { l.edges.erase(l.edges.begin()); }},
        {"last erased", [](Layout &l) { l.nodes.pop_back(); }},
        {"reversed", [](Layout &l) { std::reverse(l.edges.begin(), l.edges.end()); }},
        {"every one changed", [](Layout &l) {
             // No edge equals its former self here, so there is no edge chunk to share and the
             // list must be taken anew.
             for (Edge &e : l.edges)
                 e.height_a += 1;
         }},
        {"one changed", [](Layout &l) { l.nodes[900].pos.x += 1; }},
        {"emptied", [](Layout &l) { l.edges.clear(); }},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        Layout before = base;
        auto first = detail::Snapshot::of(before, nullptr);
        Layout after = base;
        edit(after);
        // Built on `first`, which must still give the base afterwards: shared chunks may be read
        // by both but not written.
        auto second = detail::Snapshot::of(after, &first);
        EXPECT_EQ(second.layout(), after);
        EXPECT_EQ(first.layout(), base);
        // The opposite direction, a snapshot of the old state built on the newer one, as when a
        // step is turned back. In the row `emptied` it starts from a list with no edges at all.
        auto again = detail::Snapshot::of(before, &second);
        EXPECT_EQ(again.layout(), base);
    }
    // A one-record change keeps all but its own chunk.
    Layout changed = base;
    changed.nodes[900].pos.x += 1;
    Layout copy = base;
    auto first = detail::Snapshot::of(copy, nullptr);
    auto second = detail::Snapshot::of(changed, &first);
    // Here the count is exact: node 900 lies in one chunk, and that chunk alone differs.
    EXPECT_EQ(second.shared_with(first) + 1, second.chunk_count());
}

// A plan laid through the edit commands holds every piece in its plan
// edits: a step of a delete, an add or a change among them, taken and
// turned back either way, gives the layout it was taken of, and keeps the
// earlier step's chunks of those lists.
TEST(UndoSteps, PlanEditListsComeBackAsTheyWere) {
    Layout base = chain(20);
    for (std::size_t i = 0; i < 600; ++i) {
        AddedPiece a;
        a.id = "p" + std::to_string(i);
        a.part_no = "G1";
        a.at = EdgeEnd{"e1", End::B};
        // The number differs in each record, so records that changed places are told apart by
        // value as well as by id.
        a.values["length"] = static_cast<double>(i);
        base.plan_edits.added.push_back(std::move(a));
    }
    for (std::size_t i = 0; i < 200; ++i) {
        FlexEdit f;
        f.id = "flex" + std::to_string(i);
        f.from = EdgeEnd{"e2", End::A};
        f.pins = {FlexPin{static_cast<double>(i), 1, 90, std::nullopt, std::nullopt}};
        // Moved in, so `f` is not to be read after this; each round makes a new one.
        base.plan_edits.flex.push_back(std::move(f));
    }
    // Returns a reference, so the rows edit the list of the layout they are given and not a copy.
    const auto added = [](Layout &l) -> std::vector<AddedPiece> & { return l.plan_edits.added; };
    const std::pair<const char *, std::function<void(Layout &)>> edits[] = {
        {"first added deleted", [&](Layout &l) { added(l).erase(added(l).begin()); }},
        {"middle added deleted", [&](Layout &l) { added(l).erase(added(l).begin() + 300); }},
        {"last added deleted", [&](Layout &l) { added(l).pop_back(); }},
        {"one added", [&](Layout &l) { added(l).push_back(added(l)[5]); added(l).back().id = "p600"; }},
        {"a repeated id added", [&](Layout &l) { added(l).insert(added(l).begin() + 10, added(l)[10]); }},
        {"one moved", [&](Layout &l) { added(l)[420].values["length"] += 1; }},
        {"a flex deleted with its pieces", [&](Layout &l) {
             // One step changes three lists at once: a flex goes, the pieces `p100` to `p102` go,
             // and an id joins the deleted ones. They must come back together.
             l.plan_edits.flex.erase(l.plan_edits.flex.begin() + 100);
             added(l).erase(added(l).begin() + 100, added(l).begin() + 103);
             l.plan_edits.deleted.push_back("7");
         }},
        {"a flex reshaped", [](Layout &l) { l.plan_edits.flex[199].pins.push_back(FlexPin{3, 4, 5, 2.0, std::nullopt}); }},
        {"renamed and emptied", [](Layout &l) {
             // The name changes along with the two lists, so the snapshot must take over a plain
             // field while the lists become empty.
             l.name = "other";
             l.plan_edits.added.clear();
             l.plan_edits.flex.clear();
         }},
    };
    for (const auto &[name, edit] : edits) {
        SCOPED_TRACE(name);
        Layout before = base;
        auto first = detail::Snapshot::of(before, nullptr);
        Layout after = base;
        edit(after);
        auto second = detail::Snapshot::of(after, &first);
        // Taking a snapshot, also as the base of another, leaves the layout it was taken of as it
        // was.
        EXPECT_EQ(before, base);
        EXPECT_EQ(second.layout(), after);
        EXPECT_EQ(first.layout(), base);
        // Every row changes the plan, so false is expected here. Writing it as a comparison of the
        // layouts keeps it right for a row that would change nothing.
        EXPECT_EQ(first.same_as(second), after == base);
        // `turn_into` changes a layout in place. `work` holds what the calling snapshot was taken
        // of, goes to the state of the other and back again, so an error on the way there would
        // also spoil the return.
        Layout work = base;
        first.turn_into(work, second); // the edit redone
        EXPECT_EQ(work, after);
        second.turn_into(work, first); // and undone
        EXPECT_EQ(work, base);
        auto again = detail::Snapshot::of(before, &second);
        EXPECT_EQ(again.layout(), base);
    }
    // A delete in the middle keeps all but the chunk it was in.
    Layout after = base;
    added(after).erase(added(after).begin() + 300);
    Layout copy = base;
    auto first = detail::Snapshot::of(copy, nullptr);
    auto second = detail::Snapshot::of(after, &first);
    // Deleting record 300 of 600 may cost one new chunk at most; the 299 records behind it are
    // found again at their shifted places.
    EXPECT_GE(second.shared_with(first) + 1, second.chunk_count());
    // The snapshots differ in the plan edits alone, and `same_rest_as` counts these: sharing
    // nearly all chunks does not make the rest the same.
    EXPECT_FALSE(second.same_rest_as(first));
}

// The edges a session's layout shares at the front and the back with one
// taken before are those very records, whatever the edit; on a long plan
// they are all but the chunks around the edit.
TEST(SharedLayouts, EdgesKeptAtTheEndsAreTheSameRecords) {
    // The rows below run in order on this one session: the undo brings back `e400`, the edge
    // deleted just before it, and the redo takes it away again.
    EditSession s(tracklib::Library::global(), chain(400));
    auto remove = [&](const char *id) { return s.apply(EditCommand(Delete{{id}})).ok(); };
    const std::pair<const char *, std::function<bool()>> steps[] = {
        {"the first deleted", [&] { return remove("e1"); }},
        {"one in the middle deleted", [&] { return remove("e200"); }},
        {"the last deleted", [&] { return remove("e400"); }},
        {"an undo", [&] { return s.undo().ok(); }},
        {"a redo", [&] { return s.redo().ok(); }},
        {"a move", [&] {
             Move m;
             m.edges = {"e100"};
             m.dx = 3;
             m.strand = false;
             return s.apply(EditCommand(m)).ok();
         }},
        {"nothing", [] { return true; }},
    };
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        const SharedLayout before = shared_layout(s);
        // A full copy, since `layout()` gives the session's current layout and the step is about
        // to change it.
        const Layout was = s.layout();
        ASSERT_TRUE(step());
        const SharedLayout now = shared_layout(s);
        const std::vector<Edge> &a = was.edges, &b = s.layout().edges;
        const SharedLayout::EdgesKept kept = now.edges_kept(before);
        // The two runs must not overlap. Going from 400 edges to 399 they can cover 399 at most,
        // so no record is counted at the front and at the back.
        ASSERT_LE(kept.front + kept.back, std::min(a.size(), b.size()));
        for (std::size_t i = 0; i < kept.front; ++i)
            ASSERT_EQ(a[i], b[i]) << i;
        // Counted from the ends, because after a delete the same record has a different index in
        // the two lists.
        for (std::size_t i = 1; i <= kept.back; ++i)
            ASSERT_EQ(a[a.size() - i], b[b.size() - i]) << i;
        // At most 96 edges around the change may fall outside the kept runs. With 399 edges left,
        // at least 303 must be reported as kept.
        EXPECT_GE(kept.front + kept.back + 96, b.size());
    }
    // An empty handle has no edges in common with anything, and asking it is allowed.
    const SharedLayout::EdgesKept none = SharedLayout().edges_kept(shared_layout(s));
    EXPECT_EQ(none.front + none.back, 0u);
}

// The sample layout fills the kinds of record that the chains above leave empty. The second
// snapshot differs by the name alone, so what it takes over from the first must come back whole.
TEST(UndoSteps, EveryRecordKindSurvivesAStep) {
    Layout full = file_samples::full_layout();
    auto s = detail::Snapshot::of(full, nullptr);
    EXPECT_EQ(s.layout(), full);
    Layout other = full;
    other.name = "renamed";
    auto t = detail::Snapshot::of(other, &s);
    EXPECT_EQ(t.layout(), other);
    EXPECT_EQ(s.layout(), full);
}

} // namespace
} // namespace cv::edit

namespace cv::edit {
namespace {

// Names `e1` alone and leaves `strand` at its default, unlike the one-piece moves elsewhere that
// set it to false.
EditCommand move_all(double dx) {
    Move m;
    m.edges = {"e1"};
    m.dx = dx;
    return EditCommand(m);
}

// The chain starts at x 0, so this is the sum of the moves now in effect.
double first_x(const EditSession &s) { return s.layout().nodes.front().pos.x; }

TEST(EditorSteps, AFoldedChangeIsUndoneWithItsStep) {
    EditSession s(tracklib::Library::global(), test::chain(2));
    ASSERT_TRUE(s.apply(move_all(10)).ok());
    auto folded = s.apply_into_last_step(move_all(10));
    ASSERT_TRUE(folded.ok()) << folded.error();
    // Two moves of 10 are in effect but there is one step. It still holds the layout before the
    // first move, so a single undo takes back both.
    EXPECT_EQ(first_x(s), 20);
    EXPECT_EQ(s.undo_steps(), 1u);
    ASSERT_TRUE(s.undo().ok());
    EXPECT_EQ(s.layout(), test::chain(2));
    // The step redone holds the folded change too.
    ASSERT_TRUE(s.redo().ok());
    EXPECT_EQ(first_x(s), 20);
}

TEST(EditorSteps, RedoStepsGoWithAFoldButStayWithoutAStep) {
    EditSession s(tracklib::Library::global(), test::chain(2));
    ASSERT_TRUE(s.apply(move_all(10)).ok());
    ASSERT_TRUE(s.apply(move_all(10)).ok());
    // The state is now x 10 with one step on each side.
    ASSERT_TRUE(s.undo().ok());
    // Moves to x 15 and leaves both counts alone, so the redo step outlives a change it knows
    // nothing of.
    ASSERT_TRUE(s.apply_without_step(move_all(5)).ok());
    EXPECT_EQ(s.undo_steps(), 1u);
    EXPECT_EQ(s.redo_steps(), 1u);
    // Moves on to x 20 without adding an undo step, but drops the redo step.
    ASSERT_TRUE(s.apply_into_last_step(move_all(5)).ok());
    EXPECT_EQ(s.redo_steps(), 0u);
    EXPECT_EQ(first_x(s), 20);
}

TEST(EditorSteps, FailuresLeaveLayoutAndSteps) {
    EditSession s(tracklib::Library::global(), test::chain(2));
    ASSERT_TRUE(s.apply(move_all(10)).ok());
    ASSERT_TRUE(s.undo().ok());
    const Layout before = s.layout();
    Delete d;
    d.edges = {"nope"};
    // All three calls run, in this order, while the list is built; the loop only looks at their
    // results. The comparison with `before` further down therefore covers them together.
    for (auto r : {s.apply(EditCommand(d)), s.apply_into_last_step(EditCommand(d)),
                   s.apply_without_step(EditCommand(d))})
        EXPECT_FALSE(r.ok());
    auto half = s.change("Half", Guard::guarded, [](Layout &l) -> Status {
        l.edges.clear();
        return fail("no");
    });
    EXPECT_FALSE(half.ok());
    EXPECT_EQ(s.layout(), before);
    EXPECT_EQ(s.undo_steps(), 0u);
    EXPECT_EQ(s.redo_steps(), 1u);
}

// The value inside the result says whether the layout changed. False is a success too, but it adds
// no step and does not make the session dirty.
TEST(EditorSteps, ADirectChangeStepsOnlyWhenItChanges) {
    EditSession s(tracklib::Library::global(), test::chain(2));
    auto same = s.change("Nothing", Guard::guarded, [](Layout &) -> Status { return {}; });
    ASSERT_TRUE(same.ok());
    EXPECT_FALSE(*same);
    EXPECT_EQ(s.undo_steps(), 0u);
    EXPECT_FALSE(s.dirty());
    auto renamed = s.change("Renamed", Guard::guarded, [](Layout &l) -> Status {
        l.name = "other";
        return {};
    });
    ASSERT_TRUE(renamed.ok());
    EXPECT_TRUE(*renamed);
    EXPECT_EQ(s.undo_labels(), std::vector<std::string>{"Renamed"});

    // Guarded: track on a locked layer stays as it is.
    Layout locked = test::chain(2);
    locked.edges[0].layer = "old";
    // The last flag is the lock, and the first edge lies on this layer.
    locked.layers.push_back(Layer{"old", "", false, true});
    EditSession g(tracklib::Library::global(), locked);
    // The callable erases the edge without looking at locks. The guarded frame refuses the result,
    // and the session keeps its layout.
    auto refused = g.change("Drop", Guard::guarded, [](Layout &l) -> Status {
        l.edges.erase(l.edges.begin());
        return {};
    });
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), kLockedLayerMessage);
    EXPECT_EQ(g.layout(), locked);
}

TEST(EditorSteps, PushRelabelAndClear) {
    EditSession s(tracklib::Library::global(), test::chain(1));
    // Makes an undo step of the layout as it is, before any change. The move folded in next
    // belongs to that step, so undoing it gives the untouched chain.
    s.push_step("Before");
    ASSERT_TRUE(s.apply_into_last_step(move_all(10)).ok());
    s.relabel_last_step("Verschoben");
    EXPECT_EQ(s.undo_labels(), std::vector<std::string>{"Verschoben"});
    ASSERT_TRUE(s.undo().ok());
    EXPECT_EQ(s.layout(), test::chain(1));
    ASSERT_TRUE(s.redo().ok());
    // Forgets the steps on both sides but not the edit: the layout stays at x 10 and the session
    // stays dirty.
    s.clear_history();
    EXPECT_EQ(s.undo_steps() + s.redo_steps(), 0u);
    EXPECT_TRUE(s.dirty());
    EXPECT_EQ(first_x(s), 10);
}

TEST(EditorSteps, UndoAndRedoCarryWhatTheCallerKeeps) {
    EditSession s(tracklib::Library::global(), test::chain(1));
    ASSERT_TRUE(s.apply(move_all(10)).ok());
    // Gets the layout being left and the one being restored, and writes into the latter what
    // should outlast the step.
    auto carry = [](const Layout &now, Layout &restored) { restored.layers = now.layers; };
    ASSERT_TRUE(s.apply_without_step(EditCommand(SetLayerFlags{"", "", true, std::nullopt})).ok());
    const auto hidden = s.layout().layers;
    ASSERT_FALSE(hidden.empty());
    // The move is undone while the layers stay as they are now, although the layout stored in the
    // step had other ones.
    ASSERT_TRUE(s.undo(carry).ok());
    EXPECT_EQ(s.layout().layers, hidden);
    EXPECT_EQ(first_x(s), 0);
    // The layout left by this redo already holds the carried layers and becomes the undo step.
    // That is why the next undo keeps them without being given `carry`.
    ASSERT_TRUE(s.redo(carry).ok());
    // Another round trip keeps the carried flags in the steps themselves.
    ASSERT_TRUE(s.undo().ok());
    EXPECT_EQ(s.layout().layers, hidden);
}

// The shared handle the editor's check worker takes after every kind of
// step is the session's layout of that moment, also once newer steps came.
TEST(EditorSteps, TheSharedLayoutIsTheLayoutOfItsMoment) {
    Layout l = test::chain(40);
    l.terrain = Terrain{};
    Sculpt sc;
    sc.cell_mm = 10;
    sc.nx = 70;
    sc.ny = 40;
    sc.tenths.assign(sc.nx * sc.ny, 3);
    l.terrain->sculpt = sc;
    EditSession s(tracklib::Library::global(), l);
    auto carry = [](const Layout &now, Layout &restored) { restored.layers = now.layers; };
    Delete missing;
    missing.edges = {"nope"};
    // The rows form one history and depend on their order: `push` adds a third step, two undos
    // take it and `change` back, two redos return them. The callables return nothing because
    // `ASSERT_TRUE` needs that, and a failed one leaves its callable but not the test.
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"opened", [] {}},
        {"apply", [&] { ASSERT_TRUE(s.apply(move_all(10)).ok()); }},
        {"fold", [&] { ASSERT_TRUE(s.apply_into_last_step(move_all(5)).ok()); }},
        {"no step", [&] {
             ASSERT_TRUE(s.apply_without_step(EditCommand(SetLayerFlags{"", "", true, std::nullopt})).ok());
         }},
        {"change", [&] {
             ASSERT_TRUE(s.change("Sculpt", Guard::guarded, [](Layout &x) -> Status {
                              x.terrain->sculpt->tenths[1234] = -7;
                              x.name = "sculpted";
                              return {};
                          }).ok());
         }},
        {"failed", [&] { EXPECT_FALSE(s.apply(EditCommand(missing)).ok()); }},
        {"push", [&] { s.push_step("Pushed"); }},
        {"undo", [&] { ASSERT_TRUE(s.undo().ok()); }},
        {"undo carrying", [&] { ASSERT_TRUE(s.undo(carry).ok()); }},
        {"redo carrying", [&] { ASSERT_TRUE(s.redo(carry).ok()); }},
        {"redo", [&] { ASSERT_TRUE(s.redo().ok()); }},
        {"delete", [&] {
             Delete d;
             d.edges = {"e20"};
             ASSERT_TRUE(s.apply(EditCommand(d)).ok());
         }},
    };
    // Keeps each handle next to a plain copy of the layout at that moment, so there is something
    // independent to compare with later.
    std::vector<std::pair<SharedLayout, Layout>> taken;
    for (const auto &[name, step] : steps) {
        SCOPED_TRACE(name);
        step();
        taken.emplace_back(shared_layout(s), s.layout());
        EXPECT_EQ(taken.back().first.layout(), s.layout());
    }
    // Checked again once all steps are done: chunks shared with newer states must not have changed
    // under an older handle.
    for (const auto &[handle, then] : taken)
        EXPECT_EQ(handle.layout(), then);
    // A handle made from no session gives a default layout.
    EXPECT_EQ(SharedLayout().layout(), Layout{});
}

// A move of one piece out of a long joined line is answered with that
// piece's edges only: its neighbours keep their nodes and their place.
// A session prepared as the editor opens a plan knows it tidy, and its
// deletes tidy the nodes at the deleted pieces' ends only: on the flex-rich
// module plan each delete (and the delete after its undo) leaves the plan,
// the reply and the undo and redo steps that a session deleting the whole
// way gives. A plan that is not tidy (a lone node record) is known so and
// edited the whole way; one whose track ends are out of order (as the
// club-made plan's are) has them sorted by the delete as the whole way
// does. The undo step of each delete holds the plan it leaves, in every
// list's order: also where gaps of one id lie every other one on the
// deleted piece, so that after the delete each takes the place of one of
// its id that went.
TEST(EditSession, APreparedPlansDeletesGiveWhatTheWholeWayGives) {
    const tracklib::Library &lib = tracklib::Library::global();
    const Layout yard = cv::test::flex_yard_plan(3);
    // The added node belongs to no edge, which is what makes this plan untidy.
    Layout untidy = yard;
    untidy.nodes.push_back(cv::test::node("lone", 5, 5));
    Layout unsorted = yard;
    ASSERT_GE(unsorted.track_ends.size(), 3u);
    std::reverse(unsorted.track_ends.begin(), unsorted.track_ends.end());
    // Notes a failure and gives an empty id when nothing matches, so the end iterator is never
    // read. `ASSERT_NE` cannot be used here because the callable returns a value.
    auto first_edge = [&](auto &&pred) {
        auto it = std::find_if(yard.edges.begin(), yard.edges.end(), pred);
        EXPECT_NE(it, yard.edges.end());
        return it == yard.edges.end() ? std::string() : it->id;
    };
    // The track end's node may be at either end of its edge, so both are compared.
    const std::string buffer = first_edge([&](const Edge &e) {
        return e.a == yard.track_ends.front().node || e.b == yard.track_ends.front().node;
    });
    const std::string flex = first_edge([](const Edge &e) { return e.is_flex(); });
    const std::string turnout = yard.turnouts[yard.turnouts.size() / 2].legs.back().end.edge;
    const std::string turnout_leg = yard.turnouts[yard.turnouts.size() / 2].legs.front().end.edge;
    // Two different edges of one turnout are needed for the row that names the same piece twice.
    ASSERT_NE(turnout_leg, turnout);
    const std::vector<std::string> flex_all = flex_edges(yard, piece_id_of(flex));
    // One flex piece has to consist of several edges, so that its first and its last can be given
    // in one delete.
    ASSERT_GE(flex_all.size(), 2u);
    const std::string flex_rest = flex_all.back();
    const std::string middle = yard.edges[yard.edges.size() / 2].id;
    Layout repeated = yard;
    // Even numbers go on the middle edge and odd ones on the first, and the halved number is a
    // whole one: gaps 0 and 1 get 1.0, gaps 78 and 79 get 40.0. Deleting the middle piece thus
    // takes 40 of the 80 that share the id.
    for (int i = 0; i < 80; ++i)
        repeated.gaps.push_back(Gap{"g1", i % 2 ? yard.edges.front().id : middle, 1.0 + i / 2});
    // A block's section of one interval, in the middle of the list: its
    // delete takes the section out and its id out of the block; a section
    // of several loses one in place; a turnout's toe edge leaves the
    // turnout without its toe.
    const Section *lone = nullptr, *long_one = nullptr;
    // Starts halfway so that records stand on both sides of the one found. The pointers lead into
    // `yard`, which is const and outlives them.
    for (std::size_t i = yard.sections.size() / 2; i < yard.sections.size(); ++i) {
        const Section &sc = yard.sections[i];
        const bool in_block = std::any_of(yard.blocks.begin(), yard.blocks.end(), [&](const Block &b) {
            return std::find(b.sections.begin(), b.sections.end(), sc.id) != b.sections.end();
        });
        if (!lone && in_block && sc.intervals.size() == 1)
            lone = &sc;
        // Three intervals at least, so that the second one, used below, has a neighbour on either
        // side.
        if (!long_one && sc.intervals.size() >= 3)
            long_one = &sc;
    }
    ASSERT_NE(lone, nullptr);
    ASSERT_NE(long_one, nullptr);
    const std::string section_edge = lone->intervals.front().edge;
    const std::string inner_edge = long_one->intervals[1].edge;
    const auto toed = std::find_if(yard.turnouts.begin() + static_cast<std::ptrdiff_t>(yard.turnouts.size() / 2),
                                   yard.turnouts.end(), [](const Turnout &t) { return t.toe.has_value(); });
    ASSERT_NE(toed, yard.turnouts.end());
    const std::string toe_edge = toed->toe->edge;
    // The lone section's id held again by the section after it, of one
    // interval as well: once the lone one went, that one stands in its
    // place with its id and its count of intervals.
    Layout repeated_sections = yard;
    {
        // The distance from the start of the list gives the index, which is then used in the copy,
        // where the pointer itself would not apply.
        const auto at = static_cast<std::ptrdiff_t>(lone - yard.sections.data());
        Section twin = yard.sections[static_cast<std::size_t>(at) + 1];
        twin.id = lone->id;
        // Cut to one interval so that the twin matches the lone section in its count as well as in
        // its id.
        twin.intervals.resize(1);
        repeated_sections.sections.insert(repeated_sections.sections.begin() + at + 1, twin);
    }
    // An unknown id fails the delete when it stands alone but is passed over next to a known one,
    // hence `ok` is false in the row with just `nope`. A null `plan` stands for the yard.
    const struct {
        const char *what;
        std::vector<std::string> edges;
        bool ok = true;
        const Layout *plan = nullptr; // the yard's
    } cases[] = {
        {"the first edge's piece", {yard.edges.front().id}},
        {"a middle one", {middle}},
        {"the last edge's piece", {yard.edges.back().id}},
        {"a turnout's piece", {turnout}},
        {"a flex piece", {flex}},
        {"a buffer stop at a track end", {buffer}},
        {"three at once, a turnout's among them", {middle, turnout, flex}},
        {"one that is not there", {"nope"}, false},
        {"a middle one of a plan with a lone node", {middle}, true, &untidy},
        {"a middle one of a plan with its track ends out of order", {middle}, true, &unsorted},
        {"a buffer stop of that plan", {buffer}, true, &unsorted},
        {"a middle one whose gaps share one id with others", {middle}, true, &repeated},
        {"a block's section's only edge", {section_edge}},
        {"an edge inside a longer section", {inner_edge}},
        {"a turnout's toe edge", {toe_edge}},
        {"a section's only edge whose id the next section shares", {section_edge}, true, &repeated_sections},
        {"a turnout's toe edge and one that is not there", {toe_edge, "nope"}},
        // Ids after the first of one piece name a piece already gone.
        {"both legs of one turnout", {turnout_leg, turnout}},
        {"two edges of one flex and a middle one", {flex_rest, middle, flex}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const Layout &plan = c.plan ? *c.plan : yard;
        EditSession told(lib, plan), whole(lib, plan);
        // The sole difference between the two sessions: `told` is prepared and may take the short
        // way, `whole` is not.
        told.prepare_edits();
        Delete d;
        d.edges = c.edges;
        const EditCommand del(d);
        // The second round deletes again after an undo, so it also tests what the prepared session
        // carries over from the first delete and its undo.
        for (const char *round : {"delete", "after its undo"}) {
            SCOPED_TRACE(round);
            auto a = told.apply(del);
            auto b = whole.apply(del);
            ASSERT_EQ(a.ok(), c.ok) << (a.ok() ? "" : a.error());
            ASSERT_EQ(b.ok(), c.ok);
            if (!c.ok) {
                EXPECT_EQ(a.error(), b.error());
                EXPECT_EQ(told.layout(), plan);
                // A refused delete left no step, so there is nothing to undo and no second round.
                break;
            }
            EXPECT_EQ(told.layout(), whole.layout());
            // The shared handle is compared too, since it could miss a change that the session's
            // own layout shows.
            EXPECT_EQ(shared_layout(told).layout(), told.layout());
            EXPECT_EQ(shared_layout(whole).layout(), whole.layout());
            EXPECT_EQ(reply_json_without_problems(told, *a), reply_json_without_problems(whole, *b));
            // Each piece is named once, however many of its ids were given.
            std::set<std::string> pieces;
            // Looks the ids up in the plan before the delete. Unknown ones are left out, so
            // `toe_edge` with `nope` counts one piece, and two edges of one flex with a middle one
            // count two, giving `Delete 2 pieces`.
            for (const std::string &id : c.edges)
                if (const Edge *e = edge_by_id(plan, id))
                    pieces.insert(e->is_flex() ? std::string(piece_id_of(e->id)) : plan_piece(*e)->fmt());
            if (pieces.size() > 1)
                EXPECT_EQ(a->label, fmt::format("Delete {} pieces", pieces.size()));
            else
                EXPECT_EQ(a->label.find(" pieces"), std::string::npos) << a->label;
            // Tidying the whole plan again must find nothing left to do. The plan with the lone
            // node is exempt, told by its address and not by its content.
            if (&plan != &untidy) {
                Layout tidied = told.layout();
                tidy_nodes(tidied);
                EXPECT_EQ(tidied, told.layout()) << "left untidy";
            }
            const Layout after = told.layout();
            ASSERT_TRUE(told.undo().ok());
            // Undone here once, so that `whole` too starts the next round from the plan.
            ASSERT_TRUE(whole.undo().ok());
            EXPECT_EQ(told.layout(), plan);
            ASSERT_TRUE(told.redo().ok());
            EXPECT_EQ(told.layout(), after);
            // After the redo this second undo brings `told` back to the plan for the next round.
            ASSERT_TRUE(told.undo().ok());
        }
    }
}

TEST(EditSession, AOnePieceMoveReportsThatPieceOnly) {
    Layout l = chain(300);
    l.edges[150].source.index = l.edges[149].source.index; // e150 and e151 one piece
    EditSession s(tracklib::Library::global(), std::move(l));
    // Both rows run on one session, so the second reply also shows that it does not repeat the
    // change of the first. It names `e151` alone and expects `e150` too, since the two form one
    // piece.
    const struct {
        const char *command;
        std::vector<std::string> changed;
    } cases[] = {
        {R"({"op": "move", "edges": ["e7"], "dx": 5, "dy": 0, "strand": false})", {"e7"}},
        {R"({"op": "move", "edges": ["e151"], "dx": 0, "dy": 5, "strand": false})", {"e150", "e151"}},
    };
    for (const auto &c : cases) {
        // Takes the command as JSON text parsed by `args`, so the reading of the command is
        // covered along with the move.
        auto out = s.apply_json(test::args(c.command));
        ASSERT_TRUE(out.ok()) << out.error();
        const json::Value reply = reply_json(s, *out);
        const json::Value *changed = reply.find("changed");
        ASSERT_NE(changed, nullptr);
        std::vector<std::string> ids;
        for (const json::Value &id : changed->as_array())
            ids.push_back(std::string(id.as_string()));
        // Compares the order as well: the ids are expected as they follow each other in the plan,
        // not with the named edge first.
        EXPECT_EQ(ids, c.changed) << c.command;
    }
}

} // namespace
} // namespace cv::edit
