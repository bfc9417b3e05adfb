#include "session/arms.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "checks/over_track.hpp"
#include "ops/add_piece.hpp"
#include "ops/combos.hpp"
#include "ops/templates.hpp"
#include "cv/layout/join.hpp"

namespace cv::edit::arms {

namespace {

// The pieces behind the edge ids, each once, in order.
std::vector<std::string> pieces_of(const std::vector<std::string> &edge_ids) {
    std::vector<std::string> out;
    for (const std::string &id : edge_ids) {
        std::string piece(piece_id_of(id));
        if (std::find(out.begin(), out.end(), piece) == out.end())
            out.push_back(std::move(piece));
    }
    return out;
}

// A template laid over track already there says so, as the checks find it.
void warn_of_track_below(const Layout &l, const tracklib::Library &lib, EditOutcome &out) {
    for (Issue &i : over_track::laid_over_issues(l, lib, out.changed))
        out.warnings.push_back(EditWarning::make(std::move(i.key), std::move(i.args), std::move(i.message)));
}

Result<EditOutcome> apply_template_op(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                      const ApplyTemplate &c) {
    const TemplateGenerator *g = ext.generator_by_id(c.generator);
    if (!g)
        return fail(fmt::format("no template {}", c.generator));
    CV_ASSIGN_OR_RETURN(EditOutcome out, g->generate(l, lib, c.at, c.pose, c.params));
    if (g->editable())
        l.templates.push_back({next_free_id("tpl", l.templates), c.generator, c.params, c.at, c.pose,
                               pieces_of(out.changed)});
    warn_of_track_below(l, lib, out);
    return out;
}

// An edge of the piece to delete it by: the piece id itself, else its first "<piece>.<road>".
std::string edge_of_piece(const Layout &l, const std::string &piece) {
    for (const Edge &e : l.edges)
        if (piece_id_of(e.id) == piece)
            return e.id;
    return piece;
}

Result<EditOutcome> update_template_op(Layout &l, const tracklib::Library &lib, const Extensions &ext,
                                       const UpdateTemplate &c) {
    auto rec = std::find_if(l.templates.begin(), l.templates.end(),
                            [&](const PlacedTemplate &t) { return t.id == c.id; });
    if (rec == l.templates.end())
        return fail(fmt::format("no template {}", c.id));
    PlacedTemplate placed = *rec;
    const TemplateGenerator *g = ext.generator_by_id(placed.generator);
    if (!g)
        return fail(fmt::format("no generator {}", placed.generator));
    for (const std::string &piece : placed.pieces) {
        auto deleted = delete_piece(l, edge_of_piece(l, piece));
        if (!deleted.ok())
            return fail(deleted.error());
    }
    std::erase_if(l.templates, [&](const PlacedTemplate &t) { return t.id == c.id; });
    CV_ASSIGN_OR_RETURN(EditOutcome out, g->generate(l, lib, placed.at, placed.pose, c.params));
    placed.params = c.params;
    placed.pieces = pieces_of(out.changed);
    l.templates.push_back(std::move(placed));
    out.label = fmt::format("Change {}", out.label);
    warn_of_track_below(l, lib, out);
    return out;
}

Result<EditOutcome> place_combination_op(Layout &l, const tracklib::Library &lib, const Extensions &,
                                         const PlaceCombination &c) {
    CV_ASSIGN_OR_RETURN(std::vector<std::string> edges,
                        combos::place_combination(l, lib, c.combination, c.at, c.pose, c.z));
    EditOutcome out = EditOutcome::make(fmt::format("Place {}", c.combination.name))
                          .with_key("ed-place", {{"name", IssueText{c.combination.name}}});
    out.changed = std::move(edges);
    return out;
}

} // namespace

Result<EditOutcome> run(Layout &l, const OpContext &cx, const ApplyTemplate &c) {
    return apply_template_op(l, cx.lib, cx.ext, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const UpdateTemplate &c) {
    return update_template_op(l, cx.lib, cx.ext, c);
}

Result<EditOutcome> run(Layout &l, const OpContext &cx, const PlaceCombination &c) {
    return place_combination_op(l, cx.lib, cx.ext, c);
}

} // namespace cv::edit::arms
