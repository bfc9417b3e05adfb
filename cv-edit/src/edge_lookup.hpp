#pragma once
// Edges by id in constant time, the first of equal ids as `edge_by_id`
// finds it: for the checks that look edges up once per run step or leg.

#include <algorithm>
#include <cmath>
#include <string_view>

#include "cv/layout/id_map.hpp"
#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"

namespace cv::edit {

class EdgeLookup {
public:
    explicit EdgeLookup(const Layout &l) : edges_(l.edges.data()) {
        first_.reserve(l.edges.size());
        for (std::size_t i = 0; i < l.edges.size(); ++i)
            first_.emplace(l.edges[i].id, i);
    }
    const Edge *find(std::string_view id) const {
        const auto i = first_.find(id);
        return i ? edges_ + *i : nullptr;
    }
    // The steepest grade of the run's edges in percent (as
    // `grade::steepest_pct`); 0 without edges, values that are no numbers
    // passed over.
    double steepest_pct(const TrackRun &run) const {
        double best = 0;
        for (const RunStep &s : run.steps)
            best = steeper(best, find(s.edge));
        return best;
    }
    // `best`, or the grade of `e` in percent where that is steeper; no edge
    // and a grade that is no number leave it.
    static double steeper(double best, const Edge *e) {
        if (!e)
            return best;
        const double g = e->max_slope() * 100;
        return std::isnan(g) ? best : std::max(best, g);
    }

private:
    const Edge *edges_;
    IdMap first_;
};

// Nodes by id, the first of equal ids.
class NodeLookup {
public:
    explicit NodeLookup(const Layout &l) : nodes_(l.nodes.data()) {
        first_.reserve(l.nodes.size());
        for (std::size_t i = 0; i < l.nodes.size(); ++i)
            first_.emplace(l.nodes[i].id, i);
    }
    const Node *find(std::string_view id) const {
        const auto i = first_.find(id);
        return i ? nodes_ + *i : nullptr;
    }

private:
    const Node *nodes_;
    IdMap first_;
};

} // namespace cv::edit
