/*
 * Writes track attributes into a layout's edges and the reference parts into its settings. The
 * edge operations share one path: mark_pieces widens the given ids to whole pieces and applies a
 * small change to each of their edges, then the operation returns an outcome with a label and a
 * text key. set_support_op and set_bridge_op keep two fields in step, so that an edge they have
 * written never has a support without the bridge flag.
 */
#include "cv/edit/attribute_commands.hpp"

#include <string>

#include "cv/edit/bridge_kits.hpp"
#include "cv/edit/transform.hpp"
#include "cv/tracklib/kits.hpp"
#include "unicode_text.hpp"

namespace cv::edit {

namespace command {

// Goes through the layout's edges once, in their order, so an id given twice still marks its edge
// once. Returns the widened set of ids, not just the ones asked for.
std::set<std::string> mark_pieces(Layout &l, const std::vector<std::string> &edges,
                                  const std::function<void(Edge &)> &mark) {
    std::set<std::string> wide =
        transform::expand_to_pieces(l, std::set<std::string>(edges.begin(), edges.end()));
    for (Edge &e : l.edges)
        if (wide.contains(e.id))
            mark(e);
    return wide;
}

} // namespace command

namespace {

EditOutcome plain(std::string label, std::string key) {
    return EditOutcome::make(std::move(label)).with_key(std::move(key), {});
}

} // namespace

Result<EditOutcome> set_track_class_op(Layout &l, const SetTrackClass &c) {
    std::optional<TrackClass> cls = c.track_class;
    // main is stored as no class at all, so choosing it clears the field.
    if (cls == TrackClass::main)
        cls.reset();
    command::mark_pieces(l, c.edges, [&](Edge &e) { e.track_class = cls; });
    return plain("Set the track class", "ed-track-class");
}

Result<EditOutcome> set_support_op(Layout &l, const SetSupport &c) {
    // Checked before the first edge is marked, so an unknown kit fails with the layout unchanged.
    // Without a support there is nothing to look up and the operation takes the present one off.
    if (c.support && !bridges::as_bridge_kit(tracklib::kits::find_kit(c.support->maker, c.support->part_no)))
        return fail(c.support->maker + " " + c.support->part_no + " is no bridge or ramp piece in the library");
    command::mark_pieces(l, c.edges, [&](Edge &e) {
        e.support = c.support;
        // The flag follows the support: taking the support off also clears a flag that
        // set_bridge_op had set alone.
        e.bridge = c.support.has_value();
    });
    if (!c.support)
        return plain("Take off the bridge", "ed-no-bridge");
    const std::string kit = c.support->maker + " " + c.support->part_no;
    return EditOutcome::make("On " + kit).with_key("ed-support", {{"kit", IssueText{kit}}});
}

Result<EditOutcome> set_ballast_op(Layout &l, const SetBallast &c) {
    command::mark_pieces(l, c.edges, [&](Edge &e) { e.ballast = c.ballast; });
    return plain("Ballast", "ed-ballast");
}

Result<EditOutcome> set_sleepers_op(Layout &l, const SetSleepers &c) {
    command::mark_pieces(l, c.edges, [&](Edge &e) { e.sleepers = c.sleepers; });
    return plain("Sleepers", "ed-sleepers");
}

Result<EditOutcome> set_rails_op(Layout &l, const SetRails &c) {
    command::mark_pieces(l, c.edges, [&](Edge &e) { e.rails = c.rails; });
    return plain("Rails", "ed-rails");
}

Result<EditOutcome> set_bridge_op(Layout &l, const SetBridge &c) {
    command::mark_pieces(l, c.edges, [&](Edge &e) {
        e.bridge = c.bridge;
        // Taking the bridge off drops its kit too, while putting one on leaves a support already
        // there in place.
        if (!c.bridge)
            e.support.reset();
    });
    return c.bridge ? plain("Put on a bridge", "ed-bridge") : plain("Take off the bridge", "ed-no-bridge");
}

Result<EditOutcome> set_reference_parts_op(Layout &l, const SetReferenceParts &c) {
    std::vector<RefPart> kept;
    // Trimming serves the test alone: a part number of nothing but spaces is dropped, while one
    // with spaces around it is kept as written.
    for (const RefPart &p : c.parts)
        if (!uni::trim(p.part_no).empty())
            kept.push_back(p);
    // Replaces the whole list, so a command without usable parts empties it.
    l.settings.reference_parts = std::move(kept);
    return plain("Reference parts list", "ed-reference-parts");
}

} // namespace cv::edit
