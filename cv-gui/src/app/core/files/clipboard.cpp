// The clipboard's text form, copy, paste and cut.

#include "app/core/files/clipboard.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/app.hpp"
#include "app/modules/module_files.hpp"
#include "cv/base/check.hpp"
#include "cv/edit/modules.hpp"
#include "cv/edit/routines.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/json/parse.hpp"
#include "cv/json/write.hpp"
#include "cv/layout/file/codecs.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

namespace {

// Used only when there is no pointer to paste at: the offset is this step times the paste count,
// so 150, 300, then 450 mm from the copied centre.
constexpr double kPasteStepMm = 150.0;

// The first member of that key; a clip's own members are looked up so.
const json::Value *member(const json::Value &object, std::string_view key) {
    // A parsed clip may hold a key twice, since from_text keeps duplicates; the first one wins
    // here and a missing key gives null.
    for (const json::Member &m : object.as_object())
        if (m.key == key)
            return &m.value;
    return nullptr;
}

// Compact, every object's members in byte order of their keys (the order
// a parsed tree keeps).
std::string sorted_compact(const std::string &text) {
    auto tree = json::parse(text);
    // The text was built by to_text, so a parse failure is a programming error and not bad input.
    // The condition in the message keeps error() from being asked of a result that is ok.
    CV_CHECK(tree.ok(), "a clip's own text parses: " + (tree.ok() ? std::string() : tree.error()));
    return json::to_string(*tree, false);
}

std::size_t piece_count(const edit::Combination &c) { return c.pieces.size() + c.flex.size(); }

// The middle of the box around the selected edges' end nodes; (0, 0)
// without any. NaN coordinates are passed over.
Vec2 selection_centre(const Layout &l, const std::set<std::string> &selected) {
    // Starting from infinities lets the first real coordinate replace both bounds. Each axis has
    // its own flag, so a node whose x is NaN still counts for y.
    double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x;
    double min_y = min_x, max_y = -min_x;
    bool any_x = false, any_y = false;
    for (const Edge &e : l.edges) {
        if (!selected.contains(e.id))
            continue;
        // A node shared by two selected edges is visited twice, which does not move a box's
        // middle. Nodes at x 0, 100 and 400 give 200, not their mean.
        for (const std::string &id : {e.a, e.b}) {
            const Node *n = node_by_id(l, id);
            if (!n)
                continue;
            if (!std::isnan(n->pos.x)) {
                min_x = std::min(min_x, n->pos.x);
                max_x = std::max(max_x, n->pos.x);
                any_x = true;
            }
            if (!std::isnan(n->pos.y)) {
                min_y = std::min(min_y, n->pos.y);
                max_y = std::max(max_y, n->pos.y);
                any_y = true;
            }
        }
    }
    // The flags matter: with no coordinate seen, infinity plus minus infinity would give NaN
    // instead of 0.
    return Vec2{any_x ? (min_x + max_x) / 2 : 0.0, any_y ? (min_y + max_y) / 2 : 0.0};
}

} // namespace

std::string Clip::to_text() const {
    // The pieces are joined by hand here, and sorted_compact then settles the key order and
    // spacing, nested layout included.
    if (const auto *m = std::get_if<Module>(&content))
        return sorted_compact(R"({"corvane_clip":1,"module":)" + layout_to_json(*m->layout) + "}");
    const auto &p = std::get<Pieces>(content);
    // The combination file's form: description, flex and gaps only when
    // they hold something.
    return sorted_compact("{\"anchor\":" + json::to_text(p.anchor, false) +
                          ",\"centre\":" + json::to_text(p.centre, false) +
                          ",\"combination\":" + edit::combos::file_text(p.combination) +
                          ",\"corvane_clip\":1,\"z\":" + json::to_text(p.z, false) + "}");
}

std::optional<Clip> Clip::from_text(std::string_view text) {
    if (clipboard::oversized_paste(text.size()))
        return std::nullopt;
    // Duplicates are kept so that the reads below can see and refuse a member given twice;
    // dropping them while parsing would hide it.
    auto tree = json::parse(text, json::ParseOptions{.keep_duplicates = true});
    if (!tree.ok() || !tree->is_object() || !member(*tree, "corvane_clip"))
        return std::nullopt;
    // A "module" member decides the form: if its layout does not read or holds no module, the clip
    // is refused without trying the combination members.
    if (const json::Value *m = member(*tree, "module")) {
        auto l = layout_from_json(json::to_string(*m, false));
        if (!l.ok() || l->modules.empty())
            return std::nullopt;
        return Clip{Module{std::make_shared<const Layout>(std::move(*l))}};
    }
    const json::Value *c = member(*tree, "combination");
    const json::Value *anchor = member(*tree, "anchor");
    const json::Value *centre = member(*tree, "centre");
    if (!c || !anchor || !centre)
        return std::nullopt;
    // The library files' reading: a member given twice does not read.
    const json::ReadCtx ctx{.source = text, .route = json::Route::Text};
    // c, anchor, centre and z point into the tree, so each read gets its own copy and the tree
    // must outlive them all.
    auto combination = json::read<edit::Combination>(json::Value(*c), ctx);
    auto pose = json::read<Pose>(json::Value(*anchor), ctx);
    auto middle = json::read<Vec2>(json::Value(*centre), ctx);
    if (!combination.ok() || !pose.ok() || !middle.ok())
        return std::nullopt;
    // Height is the one optional member: a missing or non-numeric "z" reads as 0 and does not
    // refuse the clip.
    const json::Value *z = member(*tree, "z");
    Pieces p{std::move(*combination), *pose, z && z->is_number() ? z->to_double() : 0.0, *middle};
    return Clip{std::move(p)};
}

namespace clipboard {

namespace {

// Steps every successful copy ends with.
void keep(App &ed, Clip clip, std::string message) {
    // The text is made before the clip is moved into the editor. Resetting the count makes the
    // first paste of the new copy land one step away again.
    ed.platform.set_clipboard_text(clip.to_text());
    ed.clip = std::move(clip);
    ed.paste_count = 0;
    ed.status = std::move(message);
}

// Nothing is stored until extraction has succeeded, so on failure the system clipboard and the
// last clip stay as they were.
bool copy_module(App &ed, const std::string &id) {
    auto extracted = edit::modules::extract_module(ed.layout(), id);
    if (!extracted.ok()) {
        ed.status = extracted.error();
        return false;
    }
    // The name is copied out first because the layout is moved into the clip below, before the
    // message would need it.
    const std::string name =
        extracted->modules.empty() ? std::string() : extracted->modules.front().name;
    keep(ed, Clip{Clip::Module{std::make_shared<const Layout>(std::move(*extracted))}},
         i18n::tr("clip-copied-module", {{"name", name}}));
    return true;
}

// A module paste: at the pointer or the middle of the view, moved to where
// its boards clear those of the plan.
void paste_module(App &ed, const Layout &module) {
    const Vec2 wanted = ed.pointer ? *ed.pointer : ed.view_middle();
    const Vec2 at = module_drop_point(ed.layout(), module.boards, wanted);
    // The pasted module is recognised as the one whose id was not in the plan before, so the ids
    // must be gathered before the edit is applied.
    std::set<std::string> before;
    for (const Module &m : ed.layout().modules)
        before.insert(m.id);
    if (!ed.apply(edit::EditCommand(edit::ImportModule{module, at})).ok())
        return;
    const Layout &l = ed.layout();
    const auto pasted = std::find_if(l.modules.begin(), l.modules.end(),
                                     [&](const Module &m) { return !before.contains(m.id); });
    if (pasted == l.modules.end())
        return;
    // Reached only after a successful import. With no track selected and a board of the new module
    // selected, a copy or cut right after takes that module whole.
    ed.selected_edges.clear();
    ed.marked_end.reset();
    for (std::size_t i = 0; i < l.boards.size(); ++i)
        if (l.boards[i].module == pasted->id) {
            ed.selection = Selection{Selection::Kind::Board, {}, i};
            break;
        }
    ed.status = i18n::tr("clip-pasted-module", {{"name", pasted->name}});
}

} // namespace

// None also when the board belongs to no module. The index is checked against the boards before it
// is used.
std::optional<std::string> module_of_selected_board(const App &ed) {
    if (!ed.selected_edges.empty() || ed.selection.kind != Selection::Kind::Board ||
        ed.selection.index >= ed.layout().boards.size())
        return std::nullopt;
    const std::string &module = ed.layout().boards[ed.selection.index].module;
    if (module.empty())
        return std::nullopt;
    return module;
}

// A text of exactly the limit is still accepted; one byte more is refused.
std::optional<std::string> oversized_paste(std::size_t bytes) {
    if (bytes <= kLayoutFileLimit.bytes)
        return std::nullopt;
    return i18n::tr("clip-too-large", {{"bytes", bytes}, {"limit", kLayoutFileLimit.bytes}});
}

bool copy(App &ed) {
    if (std::optional<std::string> module = module_of_selected_board(ed))
        return copy_module(ed, *module);
    if (ed.selected_edges.empty()) {
        ed.status = i18n::tr("clip-select-first");
        return false;
    }
    auto captured = edit::combos::from_selection_anchored(ed.layout(), ed.session.library(),
                                                          ed.layout_systems(), ed.selected_edges,
                                                          "clipboard");
    if (!captured.ok()) {
        ed.status = captured.error();
        return false;
    }
    auto &[combination, anchor] = *captured;
    combination.format_version = 1;
    combination.description.clear();
    // Counted before the combination is moved into the clip, as the message needs the number
    // afterwards.
    const std::size_t n = piece_count(combination);
    Clip clip{Clip::Pieces{std::move(combination), Pose{{anchor.x, anchor.y}, anchor.heading}, anchor.z,
                           selection_centre(ed.layout(), ed.selected_edges)}};
    keep(ed, std::move(clip), i18n::tr("clip-copied", {{"n", n}}));
    return true;
}

// An oversized text ends the paste with its refusal, while a text that is simply no clip falls
// back to the last copy. No text at all falls back in the same way.
void paste(App &ed, const std::optional<std::string> &text) {
    std::optional<Clip> chosen;
    if (text) {
        if (std::optional<std::string> refused = oversized_paste(text->size())) {
            ed.status = std::move(*refused);
            return;
        }
        chosen = Clip::from_text(*text);
    }
    if (!chosen && ed.clip)
        chosen = ed.clip;
    if (!chosen) {
        ed.status = i18n::tr("clip-empty");
        return;
    }
    if (const auto *m = std::get_if<Clip::Module>(&chosen->content)) {
        paste_module(ed, *m->layout);
        return;
    }
    const auto *p = &std::get<Clip::Pieces>(chosen->content);
    // The count goes up on every piece paste, even at the pointer or when the edit then fails.
    // With the centre at (1000, 500) and no pointer, the first paste aims at (1150, 650) and the
    // second at (1300, 800).
    const double k = static_cast<double>(++ed.paste_count);
    const Vec2 target =
        ed.pointer ? *ed.pointer : Vec2{p->centre.x + kPasteStepMm * k, p->centre.y + kPasteStepMm * k};
    // The anchor moves by target minus centre and keeps its heading. An anchor at (900, 500) with
    // centre (1000, 500) and target (1150, 650) goes to (1050, 650).
    Pose pose = p->anchor;
    pose.pos = Vec2{pose.pos.x + target.x - p->centre.x, pose.pos.y + target.y - p->centre.y};
    edit::PlaceCombination place{p->combination, std::nullopt, pose, p->z};
    auto outcome = ed.apply(edit::EditCommand(std::move(place)));
    if (!outcome.ok())
        return;
    // The ids the edit reports as changed become the selection, replacing the old one, so the
    // pasted track can be copied or cut at once.
    ed.selected_edges = std::set<std::string>(outcome->changed.begin(), outcome->changed.end());
    ed.selection = Selection{};
    ed.marked_end.reset();
    ed.status = i18n::tr("clip-pasted", {{"n", piece_count(p->combination)}});
}

} // namespace clipboard

// The clipboard is read only when a paste is among the actions. Text delivered with the input goes
// before the platform's clipboard, and run_clipboard_action uses it up.
void App::take_paste_text(std::span<const Action> actions) {
    if (std::find(actions.begin(), actions.end(), action_by_key("act-paste")) == actions.end())
        return;
    pasted_text = input.paste ? *input.paste : platform.clipboard_text();
}

// False means the action is not a clipboard one; a copy or paste that fails still returns true and
// leaves its reason on the status line.
bool App::run_clipboard_action(Action action) {
    const std::string_view key = message_key(action);
    if (key == "act-copy")
        (void)clipboard::copy(*this);
    else if (key == "act-cut")
        cut();
    else if (key == "act-paste")
        clipboard::paste(*this, std::exchange(pasted_text, std::nullopt));
    else
        return false;
    return true;
}

void App::cut() {
    if (std::optional<std::string> module = clipboard::module_of_selected_board(*this)) {
        // Copying comes first, and a failed copy ends the cut, so nothing is removed that is not
        // on the clipboard.
        if (!clipboard::copy(*this))
            return;
        const std::set<std::string> pieces = edit::modules::module_pieces(layout(), *module);
        // Pieces, the things on the module, its boards and the module itself go in one batch, with
        // the module last. The pieces and board indexes are looked up in the plan as it is before
        // any of it runs.
        edit::Batch batch{i18n::tr("act-cut"), {}};
        batch.commands.emplace_back(
            edit::Delete{std::vector<std::string>(pieces.begin(), pieces.end()), false});
        batch.commands.emplace_back(edit::RemoveOnModule{*module});
        // From the highest index down, so that each index still names its board.
        const std::vector<std::size_t> boards = edit::modules::boards_of_module(layout(), *module);
        for (auto it = boards.rbegin(); it != boards.rend(); ++it)
            batch.commands.emplace_back(edit::RemoveBoard{*it});
        batch.commands.emplace_back(edit::RemoveModule{*module});
        // A board selection is an index, so once the boards are gone it could name a different
        // board; it is dropped only if the batch went through.
        if (apply(edit::EditCommand(std::move(batch))).ok())
            selection = Selection{};
        return;
    }
    if (!clipboard::copy(*this))
        return;
    edit::Delete del{std::vector<std::string>(selected_edges.begin(), selected_edges.end()), false};
    (void)apply(edit::EditCommand(std::move(del)));
    selected_edges.clear();
}

} // namespace cv::gui
