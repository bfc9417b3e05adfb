/*
 * Finds where the electrical marks lie on the drawn plan and keeps them until something they
 * depend on changes. Each edge id is resolved to its drawn path, from which slices and spots are
 * cut; anything that cannot be resolved leaves an empty place, so the results line up by index
 * with the layout's own lists. App::electrical_marks is the way in for repeated use.
 */
#include "app/run/electrical_marks.hpp"

#include <algorithm>

#include "app/app.hpp"

namespace cv::gui {

namespace {

// The drawn edge with `id`, when it is drawn.
const PiecePath *drawn_path(const App &ed, std::string_view id) {
    // The index is checked against the drawn paths as well, since the drawn plan may hold fewer
    // edges than the layout.
    const auto e = ed.ids().edge_index(ed.layout(), id);
    if (!e || *e >= ed.drawn.paths.size() || !ed.drawn.edge_visible(*e))
        return nullptr;
    return &ed.drawn.paths[*e];
}

std::optional<ElectricalMarks::Spot> spot(const App &ed, std::string_view edge, double offset) {
    const PiecePath *path = drawn_path(ed, edge);
    if (!path)
        return std::nullopt;
    return ElectricalMarks::Spot{path->point_at(offset), path->point_at(offset - 1),
                                 path->point_at(offset + 1)};
}

} // namespace

ElectricalMarks find_electrical_marks(const App &ed) {
    const Layout &l = ed.layout();
    ElectricalMarks out;
    out.sections.reserve(l.sections.size());
    for (const Section &sec : l.sections) {
        std::vector<std::vector<Vec2>> &slices = out.sections.emplace_back();
        slices.reserve(sec.intervals.size());
        for (const Interval &iv : sec.intervals) {
            const PiecePath *path = drawn_path(ed, iv.edge);
            // An interval may run either way along its edge: from 300 to 100 is cut as 100 to 300.
            // An undrawn edge still adds an empty slice, so later intervals keep their index.
            slices.push_back(
                path ? path->slice(std::min(iv.from_mm, iv.to_mm), std::max(iv.from_mm, iv.to_mm))
                     : std::vector<Vec2>{});
        }
    }
    out.gaps.reserve(l.gaps.size());
    for (const Gap &g : l.gaps)
        out.gaps.push_back(spot(ed, g.edge, g.offset_mm));
    out.sensors.reserve(l.point_sensors.size());
    for (const PointSensor &ps : l.point_sensors)
        out.sensors.push_back(spot(ed, ps.edge, ps.offset_mm));
    out.track_ends.reserve(l.track_ends.size());
    for (const TrackEnd &te : l.track_ends) {
        const Node *n = ed.ids().node(l, te.node);
        // A missing node gives none instead of being skipped, again to keep the indices.
        out.track_ends.push_back(n ? std::optional<Vec2>(n->pos.xy()) : std::nullopt);
    }
    return out;
}

const ElectricalMarks &App::electrical_marks() const {
    KeptElectricalMarks &k = kept_electrical;
    const Layout &l = layout();
    // A new layout object, revision, drawing serial or set of visible edges makes the marks out of
    // date. Anything else the marks come to depend on must be compared here and stored below.
    if (!k.marks || k.layout != &l || k.revision != layout_revision ||
        k.drawn_serial != drawn.serial || k.visible != drawn.visible) {
        k.marks = find_electrical_marks(*this);
        k.layout = &l;
        k.revision = layout_revision;
        k.drawn_serial = drawn.serial;
        k.visible = drawn.visible;
    }
    // The reference points into the kept marks, whose contents a later call may replace.
    return *k.marks;
}

} // namespace cv::gui
