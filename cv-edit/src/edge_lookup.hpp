#pragma once
// Edges by id in constant time, the first of equal ids as `edge_by_id`
// finds it: for the checks that look edges up once per run step or leg.

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "cv/layout/layout.hpp"
#include "cv/layout/runs.hpp"

namespace cv::edit {

class EdgeLookup {
public:
    explicit EdgeLookup(const Layout &l) {
        first_.reserve(l.edges.size());
        for (const Edge &e : l.edges)
            first_.try_emplace(e.id, &e);
    }
    const Edge *find(std::string_view id) const {
        auto it = first_.find(id);
        return it == first_.end() ? nullptr : it->second;
    }

    // The steepest grade of the run's edges in percent (as
    // `grade::steepest_pct`); 0 without edges, values that are no numbers
    // passed over.
    double steepest_pct(const TrackRun &run) const {
        double best = 0;
        for (const RunStep &s : run.steps)
            if (const Edge *e = find(s.edge)) {
                double g = e->max_slope() * 100;
                if (!std::isnan(g))
                    best = std::max(best, g);
            }
        return best;
    }

private:
    std::unordered_map<std::string_view, const Edge *> first_;
};

// Nodes by id, the first of equal ids.
class NodeLookup {
public:
    explicit NodeLookup(const Layout &l) {
        first_.reserve(l.nodes.size());
        for (const Node &n : l.nodes)
            first_.try_emplace(n.id, &n);
    }
    const Node *find(std::string_view id) const {
        auto it = first_.find(id);
        return it == first_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::string_view, const Node *> first_;
};

} // namespace cv::edit
