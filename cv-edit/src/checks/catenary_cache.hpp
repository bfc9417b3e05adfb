#pragma once
// The catenary plan kept between runs of the checks. Placing the masts is
// most of what the checks cost on an electrified plan, and most edits leave
// alone what the plan is made from. The plan is kept beside a copy of all of
// that: the edges, the mast pins, the settings, the tables and the nodes the
// turnouts stand on. Any change to one of them (or a number that is not a
// number, which never compares equal) makes the plan anew.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cv/layout/catenary.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit::detail {

class CatenaryPlanCache {
public:
    // Callers on several threads may share one cache; a plan handed out is
    // never changed.
    std::shared_ptr<const CatenaryPlan> plan(const Layout &l) const;

private:
    struct Inputs {
        std::vector<Edge> edges;
        std::vector<MastPin> mast_pins;
        std::vector<Table> tables;
        std::vector<std::string> turnout_nodes;
        LayoutSettings settings;

        static Inputs of(const Layout &l);
        bool same_as(const Layout &l) const;
    };

    mutable std::mutex mutex_;
    mutable std::optional<Inputs> inputs_;
    mutable std::shared_ptr<const CatenaryPlan> plan_;
};

} // namespace cv::edit::detail
