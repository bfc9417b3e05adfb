// Layer commands: moving objects to a layer, and declaring, renaming,
// ordering, showing, locking, merging and deleting layers.

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "cv/base/text.hpp"
#include "session/stand_ins.hpp"
#include "cv/edit/routines.hpp"
#include "ops/transform.hpp"
#include "cv/layout/layers.hpp"
#include "ops/layer_ops.hpp"

namespace cv::edit::layer_ops {

namespace {

IssueArg text(std::string s) { return IssueText{std::move(s)}; }

bool on(const LevelKey &k, const std::string &plan, const std::string &layer) {
    return k.plan == plan && k.layer == layer;
}

// Tests only the side that is merged away. Both plan and layer name must match, as two plans may
// use the same layer name.
bool from_side(const LevelMerge &m, const std::string &plan, const std::string &layer) {
    return m.from_plan == plan && m.from_layer == layer;
}

} // namespace

// With a plan given, only objects of that plan move and the rest are counted in `others`. Without
// one, every edge found and every listed board and drawing moves.
Result<EditOutcome> set_layer(Layout &l, const SetLayer &c) {
    // Widened first, so that choosing one edge of a piece does not leave the piece split between
    // two layers.
    const std::set<std::string> widened =
        transform::expand_to_pieces(l, std::set<std::string>(c.edges.begin(), c.edges.end()));
    std::set<std::string> chosen, other;
    for (const std::string &id : widened) {
        const Edge *e = edge_by_id(l, id);
        if (e && (!c.plan || e->source.plan == *c.plan))
            chosen.insert(id);
        else
            other.insert(id);
    }
    std::size_t moved = piece_count(l, chosen), others = piece_count(l, other);
    for (Edge &e : l.edges)
        if (chosen.contains(e.id))
            e.layer = c.layer;
    // A bad index fails here after the track has its new layer already. That is allowed because
    // the frame round the command drops the layout of a failed command.
    for (std::uint64_t i : c.boards) {
        if (i >= l.boards.size())
            return fail("no such board");
        Board &b = l.boards[i];
        if (!c.plan || *c.plan == b.plan) {
            b.layer = c.layer;
            ++moved;
        } else {
            ++others;
        }
    }
    for (std::uint64_t i : c.drawings) {
        if (i >= l.drawings.size())
            return fail("no such drawing");
        Drawing &d = l.drawings[i];
        if (!c.plan || *c.plan == d.plan) {
            d.layer = c.layer;
            ++moved;
        } else {
            ++others;
        }
    }
    // Fails only when something was chosen and none of it could move. An empty choice has both
    // counts at 0 and passes, and a mixed choice succeeds with the warning below.
    if (moved == 0 && others != 0)
        return fail(fmt::format("everything chosen belongs to another plan than layer {}", c.layer));
    EditOutcome o =
        EditOutcome::make(fmt::format("Move {} object(s) to layer {}", moved, c.layer))
            .with_key("ed-set-layer",
                      {{"n", IssueNum{static_cast<double>(moved), 0}}, {"layer", text(c.layer)}});
    if (others != 0)
        o.warnings.push_back(EditWarning::make(
            "warn-layer-others", {{"n", IssueNum{static_cast<double>(others), 0}}},
            fmt::format("{} object(s) of other plans stay on their layers", others)));
    // Only track ids are reported as changed; moved boards and drawings show up in the count
    // alone.
    o.changed.assign(chosen.begin(), chosen.end());
    return o;
}

Result<EditOutcome> rename_layer(Layout &l, const RenameLayer &c) {
    if (c.from == c.to)
        return fail("the layer has that name already");
    const std::vector<Layer> list = layer_list(l);
    // A name is also taken while a merge record still has it as its from side, even if no layer of
    // that name is listed. Renaming onto it would put the renamed layer under that old merge.
    const bool taken =
        std::any_of(list.begin(), list.end(),
                    [&c](const Layer &y) { return y.plan == c.plan && y.name == c.to; }) ||
        std::any_of(l.settings.level_merges.begin(), l.settings.level_merges.end(),
                    [&c](const LevelMerge &m) { return from_side(m, c.plan, c.to); });
    if (taken)
        return fail(fmt::format("there is a layer {} already", c.to));
    bool renamed = false;
    // Compares the plan too, so a layer of the same name in another plan is left as it is.
    // `renamed` notes whether any object or layer entry bore the old name.
    auto rename = [&c, &renamed](std::string &layer, const std::string &plan) {
        if (plan == c.plan && layer == c.from) {
            layer = c.to;
            renamed = true;
        }
    };
    for (Edge &e : l.edges)
        rename(e.layer, e.source.plan);
    for (Drawing &d : l.drawings)
        rename(d.layer, d.plan);
    for (Board &b : l.boards)
        rename(b.layer, b.plan);
    for (Layer &y : l.layers)
        rename(y.name, y.plan);
    // Both sides of a merge refer to layers by name and have to follow the rename, or the merge
    // would come apart. A match here does not set `renamed`: a name found only in merge records
    // still fails as no layer.
    for (LevelMerge &m : l.settings.level_merges) {
        if (from_side(m, c.plan, c.from))
            m.from_layer = c.to;
        if (m.into_plan == c.plan && m.into_layer == c.from)
            m.into_layer = c.to;
    }
    if (!renamed)
        return fail(fmt::format("no layer {}", c.from));
    return EditOutcome::make(fmt::format("Rename layer {} to {}", c.from, c.to))
        .with_key("ed-rename-layer", {{"from", text(c.from)}, {"to", text(c.to)}});
}

Result<EditOutcome> add_layer(Layout &l, const AddLayer &c) {
    const std::string name(trim_ascii(c.name));
    if (name.empty())
        return fail("a layer needs a name");
    // A new layer belongs to no plan, so only layers with an empty plan can clash with it. A
    // plan's own layer may bear the same name.
    std::vector<Layer> list = layer_list(l);
    if (std::any_of(list.begin(), list.end(),
                    [&name](const Layer &y) { return y.plan.empty() && y.name == name; }))
        return fail(fmt::format("there is a layer {} already", name));
    // Without an index the layer goes to the front. An index past the end is cut to the end: 9 in
    // a list of three inserts at 3.
    const std::size_t at = std::min<std::uint64_t>(c.index.value_or(0), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), Layer{name, "", false, false});
    // The full list from layer_list is stored, not just the new entry, because the insert position
    // was counted in that list.
    l.layers = std::move(list);
    return EditOutcome::make(fmt::format("New layer {}", name))
        .with_key("ed-new-layer", {{"name", text(name)}});
}

Result<EditOutcome> delete_layer(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                 const DeleteLayer &c) {
    // The default layer is the one with neither name nor plan. An empty name within a plan is an
    // ordinary layer here and may go.
    if (c.name.empty() && c.plan.empty())
        return fail("the default layer cannot be deleted");
    const LevelKey key{c.plan, c.name};
    const LevelItems items = items_on_level(l, key);
    // Track goes through the delete command itself, so its rules apply here as well. If that
    // fails, CV_TRY returns before a board or drawing is erased.
    if (!items.edges.empty())
        CV_TRY(apply_op(l, lib, ext, EditCommand(Delete{items.edges, false})));
    // Erased from the back, so the indices still to come stay valid: of boards 1 and 3, taking 1
    // first would shift 3 to 2. This relies on the indices being in ascending order, as does the
    // loop for drawings.
    for (auto i = items.boards.rbegin(); i != items.boards.rend(); ++i)
        l.boards.erase(l.boards.begin() + static_cast<std::ptrdiff_t>(*i));
    for (auto i = items.drawings.rbegin(); i != items.drawings.rend(); ++i)
        l.drawings.erase(l.drawings.begin() + static_cast<std::ptrdiff_t>(*i));
    std::vector<Layer> list = layer_list(l);
    std::erase_if(list, [&key](const Layer &y) { return y.level() == key; });
    l.layers = std::move(list);
    // Merges into the deleted layer go with it, or they would lead to a target that is no longer
    // there.
    std::erase_if(l.settings.level_merges, [&c](const LevelMerge &m) {
        return m.into_plan == c.plan && m.into_layer == c.name;
    });
    return EditOutcome::make(fmt::format("Delete layer {}", c.name))
        .with_key("ed-delete-layer", {{"name", text(c.name)}});
}

Result<EditOutcome> move_layer(Layout &l, const MoveLayer &c) {
    std::vector<Layer> list = layer_list(l);
    auto it = std::find_if(list.begin(), list.end(),
                           [&c](const Layer &y) { return on(y.level(), c.plan, c.name); });
    if (it == list.end())
        return fail(fmt::format("no layer {}", c.name));
    // Copied out first, since the erase ends the life of the entry `it` points to.
    Layer moving = *it;
    list.erase(it);
    // The index counts in the list without the moved layer: in A, B, C, moving A to 1 gives B, A,
    // C. A larger index than the list has means the end.
    const std::size_t at = std::min<std::uint64_t>(c.index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(moving));
    l.layers = std::move(list);
    return EditOutcome::make(fmt::format("Move layer {}", c.name))
        .with_key("ed-move-layer", {{"name", text(c.name)}});
}

// A flag that is not given keeps its value. There is no failing path: the entry to change comes
// from layer_entry by reference.
Result<EditOutcome> set_layer_flags(Layout &l, const SetLayerFlags &c) {
    Layer &y = layer_entry(l, LevelKey{c.plan, c.name});
    if (c.hidden)
        y.hidden = *c.hidden;
    if (c.locked)
        y.locked = *c.locked;
    std::string label, key;
    // One label has to do for both flags, and visibility goes first: hiding and locking in one
    // command reads "Hide layer".
    if (c.hidden) {
        label = *c.hidden ? "Hide layer " : "Show layer ";
        key = *c.hidden ? "ed-hide-layer" : "ed-show-layer";
    } else if (c.locked && *c.locked) {
        label = "Lock layer ";
        key = "ed-lock-layer";
    } else {
        label = "Unlock layer ";
        key = "ed-unlock-layer";
    }
    return EditOutcome::make(label + c.name).with_key(key, {{"name", text(c.name)}});
}

// Merging only writes a record in the settings. The objects keep their own layer, which is what
// lets split_layer undo it.
Result<EditOutcome> merge_layer(Layout &l, const MergeLayer &c) {
    const LevelKey from{c.from_plan, c.from}, into{c.into_plan, c.into};
    // The second test stops two layers from pointing at each other: once B is merged into A,
    // merging A into B is refused because B already resolves to A.
    if (from == into || merged_level(l, into) == from)
        return fail("a layer cannot be merged into itself");
    // A layer has one merge target at most, so an older record from it is replaced: A into B
    // followed by A into C leaves only A into C.
    std::erase_if(l.settings.level_merges,
                  [&c](const LevelMerge &m) { return from_side(m, c.from_plan, c.from); });
    l.settings.level_merges.push_back(LevelMerge{c.from_plan, c.from, c.into_plan, c.into});
    return EditOutcome::make(fmt::format("Merge layer {} into {}", c.from, c.into))
        .with_key("ed-merge-layer", {{"from", text(c.from)}, {"into", text(c.into)}});
}

// Dropping the record is enough, as merge_layer never touched the objects' own layers. Nothing
// removed means the layer was not the from side of a merge.
Result<EditOutcome> split_layer(Layout &l, const SplitLayer &c) {
    const std::size_t removed = std::erase_if(
        l.settings.level_merges, [&c](const LevelMerge &m) { return from_side(m, c.plan, c.name); });
    if (removed == 0)
        return fail(fmt::format("layer {} is not merged", c.name));
    return EditOutcome::make(fmt::format("Split layer {}", c.name))
        .with_key("ed-split-layer", {{"name", text(c.name)}});
}

} // namespace cv::edit::layer_ops
