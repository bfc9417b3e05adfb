#pragma once
// The grade check's work kept from one run to the next. The runs follow
// how the track hangs together and the pieces' lengths, not where it lies,
// so a move keeps them. A run's vertical radii follow its nodes' heights
// and what the turnouts, height locks and the pieces' heights around it
// hold: while those stand, only the runs whose nodes changed height are
// profiled again, and the findings of the others keep their texts with
// their nodes' places read anew. What it answers is `grade_issues`'.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "checks/edge_links.hpp"
#include "checks/grade_parts.hpp"
#include "cv/layout/id_map.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit::grade_check {

class GradeKeeper {
public:
    GradeKeeper();
    ~GradeKeeper();
    GradeKeeper(const GradeKeeper &) = delete;
    GradeKeeper &operator=(const GradeKeeper &) = delete;

    // One caller at a time.
    std::vector<Issue> issues(const Layout &l);
    // How many runs the last call made height profiles of.
    std::size_t profiled() const { return profiled_; }
    // The runs the last call read (none before the first).
    const GradeRuns *runs() const { return runs_.get(); }

private:
    // All `grade_runs` reads.
    struct RunInputs {
        std::vector<detail::EdgeLinks> edges;
        std::vector<Turnout> turnouts;
        std::vector<Table> tables;
        bool same_as(const Layout &l) const;
        void take(const Layout &l);
    };
    // What a run's height profile reads beside its runs and its nodes'
    // heights: the nodes' ids (the kept findings name their nodes by place),
    // the turnouts (in `RunInputs`), the pieces their blends take heights
    // from, the height locks and the settings. The edges' ids and links are
    // kept too, to tell an edit that only took away or put back edges of no
    // turnout's piece (a delete and its undo) from one that changed what
    // the blends read.
    struct ProfileInputs {
        struct EdgeHeight {
            std::string id, a, b;
            double length_mm = 0;
            PieceRef source;
            double height_a = 0;
            bool same_as(const Edge &e) const {
                return height_a == e.height_a && length_mm == e.length_mm && id == e.id && a == e.a && b == e.b &&
                       source == e.source;
            }
        };
        std::vector<std::string> node_ids;
        std::vector<EdgeHeight> edges;
        bool unique_edges = false; // no two edges share an id
        std::vector<HeightLock> locks;
        double blend_mm = 0;
        double least_mm = 0;
        bool same_as(const Layout &l) const;
        // Whether every run found again with the same steps, nodes and
        // lengths in `l` has the profile it had, its nodes' heights aside:
        // the edges kept are as they were, in their order, and the edges
        // that came or went are of no turnout's piece. `now` are `l`'s runs.
        bool carried_to(const Layout &l, const GradeRuns &now) const;
        void take(const Layout &l, bool unique);
    };
    // One run's vertical radii and what they were made from.
    struct RunRadii {
        bool made = false;
        std::vector<std::size_t> nodes; // per point, its node's place (none: the node count)
        std::vector<double> z;          // per point, its node's height then
        struct Found {
            Issue issue; // without its place
            std::size_t node;
        };
        std::vector<Found> found;
    };

    // The one stretch of the edge list an edit took out (`from` up to
    // `went_to` before) or put in (up to `came_to` now); none where it is
    // long.
    struct Stretch {
        std::size_t from = 0, went_to = 0, came_to = 0;
    };
    static std::optional<Stretch> edit_stretch(const std::vector<detail::EdgeLinks> &kept, const Layout &l);
    // The first edge of every id in `l`, made from `before` (the index of
    // the edges `kept`, which it may take) where no id is there twice: the
    // ids past the stretch shift by its change of length. None where it is
    // built anew.
    std::optional<IdMap> shifted_edge_index(IdMap &before, const std::vector<detail::EdgeLinks> &kept,
                                            const Layout &l, const Stretch &st);
    // `l`'s runs, those of `before` (made from `kept`) that the stretch's
    // edges and turnouts do not reach taken over whole, the others walked
    // anew; `index` is `l`'s edge index (taken) and `was_of` becomes, per
    // run, the run of before it is (-1: walked anew). None where it cannot
    // tell (turntables), `before` then as it was.
    static std::optional<GradeRuns> runs_around(GradeRuns &before, const RunInputs &kept, const Layout &l,
                                                const Stretch &st, IdMap &index, std::vector<std::ptrdiff_t> &was_of);

    std::optional<RunInputs> run_inputs_;
    std::unique_ptr<GradeRuns> runs_;
    std::optional<ProfileInputs> profile_inputs_;
    std::vector<RunRadii> radii_; // per run of `runs_`
    std::size_t profiled_ = 0;
    std::size_t erased_ids_ = 0; // from the kept edge index since it was built anew
};

} // namespace cv::edit::grade_check
