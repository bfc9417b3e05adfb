/*
 * Carries out the commands that lay, reshape and split flex track and set the terrain, each
 * changing the layout in place and returning an outcome, which for flex names the edges changed.
 * Reshaping is the involved one: other flexes may be attached to the track being replaced, so they
 * are noted first, then the track is replaced and each is attached again. If any replacement
 * fails, the layout goes back to its earlier state.
 */
#include "ops/flex_commands.hpp"

#include <algorithm>
#include <utility>

#include "ops/flex.hpp"
#include "cv/layout/flex.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit {

namespace flex {

namespace {

// The pointer leads into the layout's own list, so it must be looked up again after that list
// changes.
const FlexEdit *edit_by_id(const Layout &l, std::string_view id) {
    for (const FlexEdit &f : l.plan_edits.flex)
        if (f.id == id)
            return &f;
    return nullptr;
}

// Another flex attached at one of the reshaped flex's end nodes.
struct Dependent {
    // Held by id, not by pointer, because the replacements change the flex list.
    std::string id;
    // True when its start is attached at the node, false when its end is; a flex attached with
    // both ends gets two entries.
    bool by_from = true;
    std::string node;
};

} // namespace

// Start node first, then end node. An unknown id gives an empty list, and an attached end whose
// node is not found is left out.
std::vector<std::string> end_nodes(const Layout &l, std::string_view id) {
    std::vector<std::string> out;
    const FlexEdit *f = edit_by_id(l, id);
    if (!f)
        return out;
    if (f->free_start)
        out.push_back(f->start_node_id());
    else if (auto n = end_node(l, f->from))
        out.push_back(std::move(*n));
    if (!f->to)
        out.push_back(f->end_node_id());
    else if (auto n = end_node(l, *f->to))
        out.push_back(std::move(*n));
    return out;
}

Status reshape(Layout &l, const FlexEdit &edit) {
    CV_TRY(check_radius(edit));
    // Nodes and dependents are gathered before the replacement, while the old edges can still be
    // resolved.
    const std::vector<std::string> old_nodes = end_nodes(l, edit.id);
    auto at_old_end = [&](const std::optional<std::string> &n) {
        return n && std::find(old_nodes.begin(), old_nodes.end(), *n) != old_nodes.end();
    };
    std::vector<Dependent> dependents;
    for (const FlexEdit &f : l.plan_edits.flex) {
        if (f.id == edit.id)
            continue;
        if (!f.free_start)
            if (auto n = end_node(l, f.from); at_old_end(n))
                dependents.push_back({f.id, true, *n});
        if (f.to)
            if (auto n = end_node(l, *f.to); at_old_end(n))
                dependents.push_back({f.id, false, *n});
    }
    Layout before = l;
    // Moves the saved layout back, so it can serve only once; each use returns from the function
    // at once.
    auto undo = [&](Status st) {
        l = std::move(before);
        return st;
    };
    if (Status st = replace_flex(l, edit); !st.ok())
        return undo(std::move(st));
    for (const Dependent &d : dependents) {
        // Looked up afresh each round, so the second entry of a flex attached at both ends builds
        // on the result of the first.
        const FlexEdit *current = edit_by_id(l, d.id);
        if (!current)
            continue;
        FlexEdit copy = *current;
        const std::vector<std::string> mine = flex_edges(l, edit.id);
        auto is_mine = [&](const Edge &e) { return std::find(mine.begin(), mine.end(), e.id) != mine.end(); };
        std::optional<EdgeEnd> attach;
        // Looks for the reshaped track's edge that starts at the noted node, and only if there is
        // none for one that ends there.
        for (const Edge &e : l.edges)
            if (is_mine(e) && e.a == d.node) {
                attach = EdgeEnd{e.id, End::A};
                break;
            }
        if (!attach)
            for (const Edge &e : l.edges)
                if (is_mine(e) && e.b == d.node) {
                    attach = EdgeEnd{e.id, End::B};
                    break;
                }
        // The reshaped track no longer touches that node, so the dependent keeps the attachment it
        // had.
        if (!attach)
            continue;
        if (d.by_from)
            copy.from = *attach;
        else
            copy.to = *attach;
        // A dependent that cannot be laid again also takes back the reshape itself.
        if (Status st = replace_flex(l, std::move(copy)); !st.ok())
            return undo(std::move(st));
    }
    return {};
}

} // namespace flex

namespace {

// Whether the part number is listed only by car-system track: some system
// with a guide kind lists it and no system without one does.
bool guide_part(const tracklib::Library &lib, std::string_view part_no) {
    bool in_guide = false;
    for (std::size_t i = 0; i < lib.systems().size(); ++i) {
        if (!lib.find_system_part(i, part_no))
            continue;
        if (!lib.systems()[i].guide)
            return false;
        in_guide = true;
    }
    // A part that no system lists is not a guide part.
    return in_guide;
}

} // namespace

Result<EditOutcome> add_flex_op(Layout &l, const tracklib::Library &lib, const AddFlex &c) {
    FlexEdit edit = c;
    // Settled before laying, because the edges are looked up by this id afterwards.
    if (edit.id.empty())
        edit.id = next_flex_id(l);
    // Only ever sets the flag; a guide flag given by the command stays.
    if (!edit.part_no.empty() && guide_part(lib, edit.part_no))
        edit.guide = true;
    CV_TRY(flex::checked_shape(l, edit));
    EditOutcome o = EditOutcome::make("Lay flex").with_key("ed-flex", {});
    o.changed = flex_edges(l, edit.id);
    return o;
}

Result<EditOutcome> update_flex_op(Layout &l, const UpdateFlex &c) {
    CV_TRY(flex::reshape(l, c));
    EditOutcome o = EditOutcome::make("Reshape flex").with_key("ed-reshape-flex", {});
    o.changed = flex_edges(l, c.id);
    return o;
}

Result<EditOutcome> split_flex_op(Layout &l, const SplitFlex &c) {
    CV_ASSIGN_OR_RETURN(FlexSplitResult cut, split_flex(l, c.id, c.at));
    // The height goes to the node and to every edge end meeting there, so the two agree. Node ids
    // are taken as unique, hence the break, while several edges may share the node.
    for (const auto &[node, z] : cut.heights) {
        for (Node &n : l.nodes)
            if (n.id == node) {
                n.pos.z = z;
                break;
            }
        for (Edge &e : l.edges) {
            if (e.a == node)
                e.height_a = z;
            if (e.b == node)
                e.height_b = z;
        }
    }
    EditOutcome o = EditOutcome::make("Split flex").with_key("ed-split-flex", {});
    o.changed = flex_edges(l, c.id);
    for (std::string &id : flex_edges(l, cut.new_id))
        o.changed.push_back(std::move(id));
    return o;
}

Result<EditOutcome> set_terrain_op(Layout &l, const SetTerrain &c) {
    // Replaces the terrain as a whole; nothing of the former one is merged.
    l.terrain = static_cast<const Terrain &>(c);
    return EditOutcome::make("Terrain").with_key("ed-terrain", {});
}

} // namespace cv::edit
