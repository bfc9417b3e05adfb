#include "app/terrain/grade_tool.hpp"

#include <limits>
#include <set>
#include <string>

#include "app/canvas/tools/gesture.hpp"
#include "app/core/editor.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/index.hpp"
#include "cv/layout/runs.hpp"

namespace cv::gui {

namespace {

// The node of the edge nearer the point.
std::string nearer_node(const Layout &l, const Edge &e, Vec2 p) {
    const Node *a = node_by_id(l, e.a), *b = node_by_id(l, e.b);
    if (!a || !b)
        return a ? e.a : e.b;
    const double da = Vec2::distance(Vec2{a->pos.x, a->pos.y}, p);
    const double db = Vec2::distance(Vec2{b->pos.x, b->pos.y}, p);
    return db < da ? e.b : e.a;
}

// A click chooses the run under the pointer and its nearer end; with Shift
// the stretch from there to the point clicked.
bool click(Editor &ed, const ToolClick &c) {
    const Vec2 p = c.at;
    const bool shift = c.in.shift;
    const Layout &l = ed.layout();
    GradeView &g = ed.terrain_state().grade_view;
    EdgeSelection &selected_edges = ed.canvas_state().selected_edges;
    const std::optional<std::size_t> piece =
        tools::piece_index_at(ed, p, tools::pick_radius_mm(ed.canvas_state()));
    if (!piece) {
        g.edge.reset();
        selected_edges.clear();
        return true;
    }
    const std::string place = nearer_node(l, l.edges[*piece], p);
    // Shift: the stretch from the first place to this one, when a train
    // can go that way.
    if (shift && g.edge && g.from) {
        const std::optional<TrackRun> stretch = grade::path_between(l, *g.from, place);
        if (!stretch) {
            ed.core_state().status = i18n::tr("grade-no-stretch");
            return true;
        }
        g.to = place;
        g.start_z = std::numeric_limits<double>::quiet_NaN();
        g.point.reset();
        selected_edges.clear();
        for (const RunStep &s : stretch->steps)
            selected_edges.insert(s.edge);
        return true;
    }
    if (auto run = grade::run_of_edge(l, piece_edges(l, l.edges[*piece].id).front())) {
        selected_edges.clear();
        for (const RunStep &s : run->steps)
            selected_edges.insert(s.edge);
        g = GradeView{};
        g.edge = l.edges[*piece].id;
        g.from = place;
    }
    return true;
}

} // namespace

ToolSpec grade_tool() {
    return ToolSpec{
        .tool = Tool::Grade,
        .label_key = "tool-grade",
        .tip_key = "tool-grade-tip",
        .icon = 0xE4AE,
        .action = Action::ToolGrade,
        .grades = true,
        .hint =
            [](const Editor &ed) {
                return std::string_view(ed.terrain_state().grade_view.edge ? "hint-grade-run" : "hint-grade");
            },
        .click = &click,
    };
}

} // namespace cv::gui
