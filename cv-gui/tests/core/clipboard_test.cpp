// The clipboard's text, copy, paste and cut on the fake platform.

#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "cv/edit/modules.hpp"
#include "cv/json/parse.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "module_plans.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

// The tests below start from two_pieces(): two joined pieces, both selected, and two steps on the
// undo stack. The later counts of edges and undo steps build on those numbers, so another piece or
// edit here shifts them.
class Clipboard : public AppTest {
  protected:
    // Two library straights laid one after the other from (1000, 500).
    App &two_pieces() {
        App &a = start({"--no-start"});
        edit::AddPiece first;
        first.system = std::string(kDefaultSystem);
        first.part_no = "24188";
        first.pose = Pose{{1000, 500}, 0};
        EXPECT_TRUE(a.apply(edit::EditCommand(first)).ok()) << a.status;
        // The copy of the first command still carries its pose, so that is cleared and the piece
        // is placed by the end to join instead. That end is the one marked after the first piece
        // was applied, so the two edits can't swap order.
        edit::AddPiece second = first;
        second.pose.reset();
        second.at = a.marked_end;
        EXPECT_TRUE(a.apply(edit::EditCommand(second)).ok()) << a.status;
        // Selects each edge explicitly, so the selection doesn't depend on what adding a piece
        // leaves selected.
        for (const Edge &e : a.layout().edges)
            a.selected_edges.insert(e.id);
        return a;
    }
};

// The lowest x and y over the nodes of these edges.
Vec2 corner_of(const Layout &l, const std::set<std::string> &edges) {
    // Starts beyond any plan coordinate so that the first node replaces both values. x and y are
    // lowered separately and may come from different nodes; with no matching edge the result stays
    // at 1e18.
    Vec2 out{1e18, 1e18};
    for (const Edge &e : l.edges) {
        if (!edges.contains(e.id))
            continue;
        for (const std::string &id : {e.a, e.b}) {
            const Node *n = node_by_id(l, id);
            out.x = std::min(out.x, n->pos.x);
            out.y = std::min(out.y, n->pos.y);
        }
    }
    return out;
}

// Checks the exact form of the text and not only its meaning: no loose whitespace, keys in sorted
// order, and the same bytes again after reading and writing.
TEST_F(Clipboard, CopyPutsCompactSortedJsonOnTheClipboard) {
    App &a = two_pieces();
    const std::string before = a.layout().name;
    ASSERT_TRUE(clipboard::copy(a));
    EXPECT_EQ(a.status, "2 pieces copied");
    const std::string &text = platform.clipboard;
    // Each pattern is whitespace that an indented or spaced JSON writer would leave. The search
    // covers the whole text, so a name or id containing one of them would fail here too.
    for (const char *loose : {"\n", "\": ", ", \"", "{ ", "[ "})
        EXPECT_EQ(text.find(loose), std::string::npos) << loose << " in " << text;
    EXPECT_TRUE(text.starts_with(R"({"anchor":{"heading":)")) << text;
    // Finding the two keys side by side shows that nothing sorts between them, and the leading
    // comma that something comes before.
    EXPECT_NE(text.find(R"(,"corvane_clip":1,"z":)"), std::string::npos) << text;
    // The combination in its file's form: named "clipboard", no empty parts.
    EXPECT_NE(text.find(R"("combination":{"format_version":1,"name":"clipboard","pieces":[)"), std::string::npos)
        << text;
    for (const char *absent : {"\"description\"", "\"flex\"", "\"gaps\""})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    auto tree = json::parse(text);
    ASSERT_TRUE(tree.ok());
    std::vector<std::string> keys;
    for (const json::Member &m : tree->as_object())
        keys.push_back(m.key.str());
    EXPECT_EQ(keys, (std::vector<std::string>{"anchor", "centre", "combination", "corvane_clip", "z"}));
    ASSERT_TRUE(a.clip);
    // Reading the text and writing it again must give identical bytes, so no field is lost or
    // reordered on the way.
    EXPECT_EQ(Clip::from_text(text)->to_text(), text);
    // The copied combination is named "clipboard"; the open layout must keep its own name.
    EXPECT_EQ(a.layout().name, before);
}

// A copy with nothing selected fails before it touches the platform's clipboard or the last clip.
// The paste after it then has neither a readable text nor an earlier copy to use.
TEST_F(Clipboard, NothingSelectedCopiesNothing) {
    App &a = two_pieces();
    a.selected_edges.clear();
    platform.clipboard = "kept";
    EXPECT_FALSE(clipboard::copy(a));
    EXPECT_EQ(a.status, "Select the track to copy first");
    EXPECT_EQ(platform.clipboard, "kept");
    EXPECT_FALSE(a.clip);
    clipboard::paste(a, std::string("kept"));
    EXPECT_EQ(a.status, "Nothing copied yet");
}

TEST_F(Clipboard, PastesOffTheCanvasStepBy150mm) {
    App &a = two_pieces();
    // Every offset in the loop is measured from this corner of the copied pieces, not from the
    // previous paste.
    const Vec2 origin = corner_of(a.layout(), a.selected_edges);
    ASSERT_TRUE(clipboard::copy(a));
    // The pastes land at 150, 300 and 450 mm from the copy on both axes. Each one also moves the
    // selection to the two new edges, which is why corner_of can find them through selected_edges.
    for (int k = 1; k <= 3; ++k) {
        clipboard::paste(a, platform.clipboard);
        EXPECT_EQ(a.status, "2 pieces pasted: drag them into place");
        ASSERT_EQ(a.selected_edges.size(), 2u);
        const Vec2 at = corner_of(a.layout(), a.selected_edges);
        EXPECT_NEAR(at.x - origin.x, 150.0 * k, 1e-6) << k;
        EXPECT_NEAR(at.y - origin.y, 150.0 * k, 1e-6) << k;
        EXPECT_FALSE(a.marked_end);
    }
    // Two pieces and three pastes of two make 8 edges; two adds and three pastes make 5 undo
    // steps, so a paste is one step however many pieces it brings.
    EXPECT_EQ(a.layout().edges.size(), 8u);
    EXPECT_EQ(a.session.undo_steps(), 5u);

    // A new copy starts again at +150 mm from where it was copied; the
    // pointer over the canvas takes the centre there.
    const Vec2 third = corner_of(a.layout(), a.selected_edges);
    // The selection is now the third paste, so this copies those pieces and restarts the step: the
    // next paste lands 150 mm from them, not 600 mm from the first pieces.
    ASSERT_TRUE(clipboard::copy(a));
    clipboard::paste(a, std::nullopt);
    const Vec2 fourth = corner_of(a.layout(), a.selected_edges);
    EXPECT_NEAR(fourth.x - third.x, 150.0, 1e-6);
    // With the pointer at (0, 0) the pieces move by minus their centre, so the corner's x becomes
    // third.x - centre.x. No 150 mm step is added, though this is the second paste of the copy.
    a.pointer = Vec2{0, 0};
    clipboard::paste(a, std::nullopt);
    const auto &centre = std::get<Clip::Pieces>(a.clip->content).centre;
    EXPECT_NEAR(corner_of(a.layout(), a.selected_edges).x, third.x - centre.x, 1e-6);
}

TEST_F(Clipboard, TheSystemClipboardWinsOverTheLastCopyWhenItReads) {
    App &a = two_pieces();
    ASSERT_TRUE(clipboard::copy(a));
    const std::string mine = platform.clipboard;
    // Another editor's clip with one piece of its own.
    Clip other = *a.clip;
    auto &pieces = std::get<Clip::Pieces>(other.content);
    // One piece against the two in the last copy lets the status line tell which clip was pasted.
    pieces.combination.pieces.resize(1);
    clipboard::paste(a, other.to_text());
    EXPECT_EQ(a.status, "One piece pasted: drag it into place");
    // Text that is no clip falls back to the last copy.
    clipboard::paste(a, std::string("plain words"));
    EXPECT_EQ(a.status, "2 pieces pasted: drag them into place");
    // Pasting the other clip must not have replaced the last copy, or the fallback above would
    // have brought one piece.
    EXPECT_EQ(a.clip->to_text(), mine);
}

TEST_F(Clipboard, AFailedPasteChangesNothingButCounts) {
    App &a = two_pieces();
    ASSERT_TRUE(clipboard::copy(a));
    Clip broken = *a.clip;
    // Only the first of the two pieces is unknown, so the paste has to fail as a whole and not
    // leave the second behind.
    std::get<Clip::Pieces>(broken.content).combination.pieces[0].part_no = "no-such-part";
    a.clip = broken;
    const Layout before = a.layout();
    const auto selected = a.selected_edges;
    // A paste that succeeds clears the marked end, so one is set here to show that a failed paste
    // leaves it alone.
    a.marked_end = EdgeEnd{selected.begin()->c_str(), End::A};
    const auto marked = a.marked_end;
    clipboard::paste(a, std::nullopt);
    EXPECT_EQ(a.layout(), before);
    EXPECT_EQ(a.selected_edges, selected);
    EXPECT_EQ(a.marked_end, marked);
    // The count goes up although nothing was added, so it follows attempts and not successes.
    EXPECT_EQ(a.paste_count, 1u);
    EXPECT_NE(a.status.find("no-such-part"), std::string::npos) << a.status;
}

// Both pieces go in a single undo step, and the text the cut left on the platform's clipboard is
// enough to bring them back.
TEST_F(Clipboard, CutDeletesWhatItCopiedAndPasteBringsItBack) {
    App &a = two_pieces();
    const std::size_t steps = a.session.undo_steps();
    a.cut();
    EXPECT_TRUE(a.layout().edges.empty());
    EXPECT_TRUE(a.selected_edges.empty());
    EXPECT_EQ(a.session.undo_steps(), steps + 1);
    ASSERT_TRUE(a.clip);
    // Puts the pointer on the copied centre, so the pieces return to where they were cut.
    a.pointer = std::get<Clip::Pieces>(a.clip->content).centre;
    clipboard::paste(a, platform.clipboard);
    EXPECT_EQ(a.layout().edges.size(), 2u);
    // Nothing selected: nothing copied, nothing deleted.
    a.selected_edges.clear();
    a.cut();
    EXPECT_EQ(a.layout().edges.size(), 2u);
    EXPECT_EQ(a.status, "Select the track to copy first");
}

TEST_F(Clipboard, TheActionsTakeTheClipboardOnlyWhenPasteIsPressed) {
    App &a = two_pieces();
    const Action copy = *action_by_key("act-copy"), paste = *action_by_key("act-paste");
    a.run_action(copy);
    ASSERT_TRUE(a.clip);
    const std::string copied = platform.clipboard;
    // Differs from the copied text, so a read of the platform's clipboard shows up in pasted_text.
    platform.clipboard = "other text";
    a.take_paste_text(std::vector<Action>{copy});
    EXPECT_FALSE(a.pasted_text);
    a.take_paste_text(std::vector<Action>{paste});
    EXPECT_EQ(a.pasted_text, "other text");
    // The frame's own paste event wins over asking the platform.
    a.input.paste = copied;
    a.take_paste_text(std::vector<Action>{paste});
    EXPECT_EQ(a.pasted_text, copied);
    const std::size_t edges = a.layout().edges.size();
    a.run_action(paste);
    // Running the paste uses up the text taken for it, so a later paste can't pick up a stale one.
    EXPECT_FALSE(a.pasted_text);
    EXPECT_EQ(a.layout().edges.size(), edges + 2);
    // The paste left its two edges selected, so the cut removes just those and the count returns
    // to where it was.
    a.run_action(*action_by_key("act-cut"));
    EXPECT_EQ(a.layout().edges.size(), edges);
}

// A clip needs its marker key, a combination with a format version, an anchor and a centre. The
// marker's value doesn't matter, points may be objects or [x, y] pairs, and unknown members are
// ignored, but a repeated key makes the text no clip.
TEST(ClipText, WhatReadsAsAClip) {
    const std::string combination = R"("combination":{"format_version":1,"name":"c","pieces":[]})";
    const std::string anchor = R"("anchor":{"pos":{"x":1,"y":2},"heading":90})";
    const std::string centre = R"("centre":{"x":3,"y":4})";
    // Left without its closing brace so that each case can add a z or close it as it is.
    const std::string pieces = "{\"corvane_clip\":1," + combination + "," + anchor + "," + centre;
    struct Case {
        std::string text;
        std::optional<double> z; // none: no clip
    };
    // A missing z and a z that isn't a number, such as "12" in quotes, both read as 0 and don't
    // reject the clip.
    const Case cases[] = {
        {pieces + "}", 0.0},
        {pieces + ",\"z\":12}", 12.0},
        {pieces + ",\"z\":\"12\"}", 0.0},
        {R"({"corvane_clip":"any",)" + combination + R"(,"anchor":{"pos":[1,2],"heading":90},"centre":[3,4]})", 0.0},
        {R"({"corvane_clip":1,)" + combination + R"(,"anchor":{"pos":{"x":1,"y":2},"heading":90,"extra":[1]},)" +
             centre + "}",
         0.0},
        {R"({"corvane_clip":1,)" + combination + R"(,"anchor":{"pos":{"x":1,"y":2},"pos":{"x":1,"y":2},"heading":90},)" +
             centre + "}",
         std::nullopt},
        {"{\"corvane_clip\":1," + combination + "," + centre + "}", std::nullopt},
        {"{\"corvane_clip\":1," + combination + "," + anchor + "}", std::nullopt},
        {"{" + combination + "," + anchor + "," + centre + "}", std::nullopt},
        {R"({"corvane_clip":1,"combination":{"name":"c","pieces":[]},)" + anchor + "," + centre + "}", std::nullopt},
        {"[1]", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case &c : cases) {
        auto clip = Clip::from_text(c.text);
        // Stops the test on a mismatch, so below this line a clip that was read has an expected z
        // to compare with.
        ASSERT_EQ(clip.has_value(), c.z.has_value()) << c.text;
        if (!clip)
            continue;
        const auto &p = std::get<Clip::Pieces>(clip->content);
        EXPECT_EQ(p.z, *c.z) << c.text;
        EXPECT_EQ(p.anchor, (Pose{{1, 2}, 90})) << c.text;
        EXPECT_EQ(p.centre, (Vec2{3, 4})) << c.text;
    }
}

TEST(ClipText, ModulesTravelAsTheirLayout) {
    Layout m = new_layout("extract");
    Module harbour;
    harbour.id = "m1";
    harbour.name = "Harbour";
    m.modules.push_back(harbour);
    Board b;
    b.module = "m1";
    b.outline = {{0, 0}, {100, 0}, {100, 50}};
    m.boards.push_back(b);
    const std::string module = layout_to_json(m);
    const Clip clip{Clip::Module{std::make_shared<const Layout>(m)}};
    const std::string text = clip.to_text();
    EXPECT_TRUE(text.starts_with(R"({"corvane_clip":1,"module":{)")) << text;
    auto back = Clip::from_text(text);
    ASSERT_TRUE(back);
    // Compares the whole layout, so the module, its board and the board's outline must all survive
    // the round trip.
    EXPECT_EQ(*std::get<Clip::Module>(back->content).layout, m);

    // With a combination beside it, the module is what is read.
    const std::string both = R"({"combination":{"format_version":1,"name":"c","pieces":[]},"corvane_clip":1,"module":)" +
                             module + "}";
    ASSERT_TRUE(Clip::from_text(both));
    EXPECT_TRUE(std::holds_alternative<Clip::Module>(Clip::from_text(both)->content));

    // No module in the layout, or a layout of another format version: no clip.
    const std::string without = layout_to_json(new_layout("empty"));
    EXPECT_FALSE(Clip::from_text(R"({"corvane_clip":1,"module":)" + without + "}"));
    std::string v2 = module;
    // The 19 characters are the key, colon, space and digit as layout_to_json writes them. If that
    // spacing changed, find would return npos and replace would throw, so the case can't pass
    // unnoticed on an unaltered text.
    v2.replace(v2.find("\"format_version\": 1"), 19, "\"format_version\": 2");
    EXPECT_FALSE(Clip::from_text(R"({"corvane_clip":1,"module":)" + v2 + "}"));
}

// ---- modules ---------------------------------------------------------------------

class ModuleClipboard : public PlanAppTest {
  protected:
    // The harbour plan with board `board` as the one selection.
    App &board_selected(std::size_t board) {
        App &a = with(plans::harbour_plan());
        // The index refers to the harbour plan's board order, and the empty middle field means no
        // id is given for a board.
        a.selection = Selection{Selection::Kind::Board, {}, board};
        return a;
    }
};

TEST_F(ModuleClipboard, ABoardOfAModuleCopiesTheWholeModule) {
    App &a = board_selected(5);
    ASSERT_TRUE(clipboard::copy(a));
    EXPECT_EQ(a.status, "Module Harbour copied");
    const std::string &text = platform.clipboard;
    EXPECT_TRUE(text.starts_with(R"({"corvane_clip":1,"module":{)")) << text.substr(0, 80);
    // layout_to_json puts a space after its colons, while the clipboard's text is compact, so the
    // module's layout must be written in the clip's own form.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    auto tree = json::parse(text);
    ASSERT_TRUE(tree.ok());
    std::vector<std::string> keys;
    for (const json::Member &m : tree->as_object())
        keys.push_back(m.key.str());
    // A module's clip has no anchor, centre or z beside it, unlike one of pieces.
    EXPECT_EQ(keys, (std::vector<std::string>{"corvane_clip", "module"}));
    ASSERT_TRUE(a.clip);
    const Layout &copied = *std::get<Clip::Module>(a.clip->content).layout;
    EXPECT_EQ(copied.boards.size(), 3u);
    EXPECT_EQ(copied.edges.size(), 3u);

    // Selected track wins over the selected board (here it is no library
    // piece and copies nothing); a board of no module, or of an empty
    // module name, copies nothing.
    a.selected_edges = {"p5"};
    EXPECT_FALSE(clipboard::copy(a));
    EXPECT_NE(a.status, "Module Harbour copied");
    a.selected_edges.clear();
    Board nameless = a.layout().boards[1];
    nameless.module = "";
    ASSERT_TRUE(a.apply(edit::EditCommand(edit::UpdateBoard{1, nameless})).ok());
    for (std::size_t board : {0u, 1u}) {
        // Set again on each round, so each board shows for itself that a refused copy leaves the
        // clipboard alone.
        platform.clipboard = "kept";
        a.selection = Selection{Selection::Kind::Board, {}, board};
        EXPECT_FALSE(clipboard::copy(a)) << board;
        EXPECT_EQ(a.status, "Select the track to copy first") << board;
        EXPECT_EQ(platform.clipboard, "kept") << board;
    }
}

TEST_F(ModuleClipboard, CutTakesTheModuleBoardsAndTrackInOneStepAndPasteBringsItBack) {
    App &a = board_selected(5);
    const Layout source = a.layout();
    a.run_action(*action_by_key("act-cut"));
    // Removing the module, three boards and three edges counts as one step, so a single undo
    // restores them together.
    ASSERT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_EQ(a.session.undo_labels().back(), "Cut");
    const Layout &l = a.layout();
    EXPECT_TRUE(l.modules.empty());
    // Boards 7, 5 and 2 gone, the others in their order.
    ASSERT_EQ(l.boards.size(), 5u);
    // k walks the boards that remain while i names their places in the source plan; leaving out 2,
    // 5 and 7 shows that the rest closed up without changing order.
    for (std::size_t k = 0; const std::size_t i : {0u, 1u, 3u, 4u, 6u})
        EXPECT_EQ(l.boards[k++].outline, source.boards[i].outline) << i;
    ASSERT_EQ(l.edges.size(), 1u);
    EXPECT_EQ(l.edges[0].id, "p0");
    EXPECT_EQ(a.selection, Selection{});

    a.canvas_rect = ScreenRect{0, 0, 1000, 600};
    // The first board's first corner lies 1450 left of and 150 above the middle of the module's
    // boards, so pasting at (2450, 2000) puts it at (1000, 1850).
    a.pointer = Vec2{2450, 2000}; // clear of every board
    clipboard::paste(a, platform.clipboard);
    EXPECT_EQ(a.status, "Module Harbour pasted");
    EXPECT_EQ(a.session.undo_steps(), 2u);
    const Layout &back = a.layout();
    ASSERT_EQ(back.modules.size(), 1u);
    ASSERT_EQ(back.boards.size(), 8u);
    EXPECT_EQ(back.edges.size(), 4u);
    // Its boards' middle at the pointer; its first board the selection.
    EXPECT_EQ(back.boards[5].outline.front(), (Vec2{1000, 1850}));
    // Five boards were left after the cut, so the pasted ones are appended from index 5 and the
    // first of them is selected.
    EXPECT_EQ(a.selection, (Selection{Selection::Kind::Board, {}, 5}));
    EXPECT_TRUE(a.selected_edges.empty());
}

TEST_F(ModuleClipboard, AModuleOnTheClipboardPastesWithoutACopyHere) {
    // The clip is built straight from the plan and reaches the app only as text, so no earlier
    // copy in this app can stand in for it.
    Clip clip{Clip::Module{std::make_shared<const Layout>(
        *edit::modules::extract_module(plans::harbour_plan(), "harbour"))}};
    App &a = with(Layout{});
    // With no pointer set, the paste uses the view: a 1000 by 600 canvas at zoom 1 and no pan has
    // its middle at (500, 300). The first corner then falls at (500 - 1450, 300 - 150).
    a.canvas_rect = ScreenRect{0, 0, 1000, 600};
    a.view.zoom = 1;
    a.view.pan = {0, 0};
    clipboard::paste(a, clip.to_text());
    EXPECT_EQ(a.status, "Module Harbour pasted");
    ASSERT_EQ(a.layout().boards.size(), 3u);
    // Centred on the view's middle, (500, 300).
    EXPECT_EQ(a.layout().boards[0].outline.front(), (Vec2{500 - 1450, 150}));
    EXPECT_EQ(a.selection, (Selection{Selection::Kind::Board, {}, 0}));
}

// The limit itself is still accepted and one byte more is refused with a message. The check takes
// only a size, so no text that large has to be built.
TEST(ModulePasteText, TextsPastTheLayoutFileCapAreRefused) {
    EXPECT_FALSE(clipboard::oversized_paste(kLayoutFileLimit.bytes));
    const std::optional<std::string> refused =
        clipboard::oversized_paste(kLayoutFileLimit.bytes + 1);
    ASSERT_TRUE(refused);
    EXPECT_NE(refused->find("more than a layout file may hold"), std::string::npos) << *refused;
}

} // namespace
} // namespace cv::gui::test
