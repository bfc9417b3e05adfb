/*
 * Forwards move, rotate, mirror, unjoin and pin to the transform functions. Move, rotate and
 * unjoin also pass on the context's `tidy`. Mirroring takes a second step: once the pieces are
 * mirrored, the records of templates that were mirrored whole get their winding flipped, so that
 * record and track agree.
 */
#include "session/arms.hpp"
#include "ops/track_moves.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string_view>

#include "cv/edit/extensions.hpp"
#include "cv/edit/template_param.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/track.hpp"

namespace cv::edit::arms {

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Move &c) {
    return transform::move(l, c.edges, c.dx, c.dy, c.dz, c.strand, cx.tidy);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Rotate &c) {
    return transform::rotate(l, c.edges, c.about, c.deg, c.strand, cx.tidy);
}

namespace {

// A template that winds one way or the other (a helix's "right") and was
// mirrored whole winds the other way from then on: its record says so, so
// that a change of its values lays it again as it stands, not mirrored back.
void mirror_windings(Layout &l, const OpContext &cx, const std::vector<std::string> &mirrored) {
    // Several edges of one piece fall together here. The set holds views, so the strings in
    // `mirrored` must outlive it.
    std::set<std::string_view> pieces;
    for (const std::string &id : mirrored)
        pieces.insert(piece_id_of(id));
    for (PlacedTemplate &t : l.templates) {
        // The empty case is tested apart because all_of is true for an empty list. A template with
        // even one piece left out keeps its record.
        if (t.pieces.empty() || !std::all_of(t.pieces.begin(), t.pieces.end(),
                                             [&](const std::string &p) { return pieces.contains(p); }))
            continue;
        const TemplateGenerator *g = cx.ext.generator_by_id(t.generator);
        if (!g)
            continue;
        const std::string system = template_values::text(t.params, "system").value_or("");
        // Stays empty if the generator has no boolean parameter "right"; such a template has no
        // winding to flip.
        std::optional<bool> fallback;
        for (const TemplateParam &p : g->params(cx.lib, system))
            if (p.key == "right" && p.default_value.is_bool())
                fallback = p.default_value.as_bool();
        if (!fallback)
            continue;
        // A record without the value counts as having the generator's default: with a default of
        // true, false is written. Mirroring again then finds that false and writes true.
        const bool right = template_values::flag(t.params, "right").value_or(*fallback);
        if (!t.params.is_object())
            t.params = json::Value(json::Object{});
        // An existing value is overwritten in place, so the key never appears twice.
        if (json::Value *v = t.params.find("right"))
            *v = json::Value(!right);
        else
            t.params.as_object().push_back(json::Member{json::Key("right"), json::Value(!right)});
    }
}

} // namespace

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Mirror &c) {
    auto out = transform::mirror(l, c.edges, c.about, c.axis_deg);
    // Works from the edges the mirror reports as changed, so it must follow the mirror and is
    // skipped when that fails.
    if (out.ok())
        mirror_windings(l, cx, out->changed);
    return out;
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const Unjoin &c) {
    return transform::detach(l, c.edges, cx.tidy);
}

Result<EditOutcome> run(Layout &l, const OpContext &, const Pin &c) {
    return transform::pin(l, c.edges, c.pinned);
}

} // namespace cv::edit::arms
