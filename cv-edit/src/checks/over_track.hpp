#pragma once
// Where one track lies over another in plan: centre lines closer than half
// the track spacing along more than a quarter of it, or crossing. Worked out from the
// track's shape alone (kept with the crossings in plan); the heights decide
// on each run what it is: at one level it is track laid over track (the
// finding "over_track"), apart it is track stacked over track, whose room
// the clearance check and the design rules measure (a helix's turns).

#include <cmath>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "checks/grade_parts.hpp"
#include "cv/layout/issue.hpp"
#include "cv/layout/vec.hpp"

namespace cv {
struct Layout;
namespace tracklib {
class Library;
}
} // namespace cv

namespace cv::edit::over_track {

// The check group of track laid over track at one level.
inline constexpr std::string_view kCheck = "over_track";

// A place on each of two edges, nominal mm from their ends A.
struct Place {
    double along_a_mm = 0, along_b_mm = 0;
    bool operator==(const Place &) const = default;
};

// Two edges of different pieces, not joined, whose centre lines come within
// `reach_mm` of each other (half the larger track spacing of their systems)
// along more than half of `reach_mm` of either, or cross. Only the points
// beside the other track count, not those beyond its end: a loose end comes
// up to the side of other track. Edges joined by a short way of track (the
// track beyond a turnout's two legs) come close by their nature, and count
// only where they cross (`near_way`).
struct Stretch {
    std::size_t a = 0, b = 0; // edge positions, a < b
    double reach_mm = 0;
    bool crosses = false;  // the centre lines cross away from the edges' ends
    bool parallel = false; // within 20° of each other where they are closest
    bool near_way = false; // joined by a short way of track: counts only where it crosses
    Place closest;
    std::vector<Place> places; // each sample of either edge within reach of the other
    bool operator==(const Stretch &) const = default;
};

// A place holding edges of more pieces than are told apart pair by pair (a
// file of pieces stacked at one spot): a finding of its own, whose pairs are
// not measured, so that such a plan costs no more than its edges.
struct Crowd {
    std::size_t first = 0, last = 0; // the first edge there and the last of another piece
    std::size_t pieces = 0;
    Vec2 at; // the middle of the place, mm
    bool operator==(const Crowd &) const = default;
};

struct Found {
    std::vector<Stretch> stretches; // by (a, b)
    std::vector<Crowd> crowds;      // by (first, last, place)
    bool operator==(const Found &) const = default;
};

// What decides the reaches besides the track's shape and the library: the
// scale, whose track spacing a system without its own takes, the plan's
// systems and each added piece's system and part number, which say the
// system of its edges (`PieceSystems`). Whatever keeps stretches or what is
// made of them keeps these beside them and measures anew when they change.
struct ReachInputs {
    double scale = 0;
    std::vector<std::string> systems;
    // The added pieces' systems in the order of their first piece, and each
    // added piece's id, system (its place there) and part number: a plan
    // laid through the edit commands holds thousands of added pieces of a
    // few systems, whose long names are not copied for each.
    struct Added {
        std::string id;
        std::size_t system = 0;
        std::string part_no;
    };
    std::vector<std::string> added_systems;
    std::vector<Added> added;
    static ReachInputs of(const Layout &l);
    bool same_as(const Layout &l) const;
};

// Every stretch and crowd of the layout. `hits` are the layout's crossings
// in plan (`plan_hits`). With `focus` (one flag per edge) only pairs and
// crowds with a flagged edge are looked at.
Found search(const Layout &l, const tracklib::Library &lib, const std::vector<grade_check::PlanHit> &hits,
             std::span<const char> focus = {});

// `search` that keeps what it measured for the next call: the pairs of
// edges that kept their shape keep their measure, and only the pairs an
// edit reached are measured anew, with the same answer as a whole search.
// One caller at a time.
class Searcher {
public:
    Searcher();
    ~Searcher();
    Searcher(const Searcher &) = delete;
    Searcher &operator=(const Searcher &) = delete;
    Found search(const Layout &l, const tracklib::Library &lib, const std::vector<grade_check::PlanHit> &hits);
    // How many edges the last call looked up the reach of: the new ones and
    // the kept ones whose system may have changed (all of them when it
    // measured everything anew).
    std::size_t reaches_looked_up() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The place of a stretch with the least height between the tracks, and that
// height (rail height of a minus that of b).
struct Lowest {
    Place at;
    double dz_mm = 0;
};
Lowest lowest(const Layout &l, const Stretch &s);

// Rail heights closer than this (mm) are one level: what is more is a
// height between the tracks, whose room the clearance check measures.
inline constexpr double kOneLevelMm = 1;
inline bool at_one_level(const Lowest &low) { return std::abs(low.dz_mm) < kOneLevelMm; }

// "p12 lies over p3 at (188, 78)" (the later piece over the earlier, at the
// later one's place) or "p12 crosses p3 at (500, 0) without a crossing
// piece", an error, once per pair of pieces, for the stretches at one level;
// and for each crowd "3000 pieces lie over one another at (100, 0), p3000
// and p1 among them", an error whatever their heights.
std::vector<Issue> level_issues(const Layout &l, const Found &found);

// The findings of `level_issues` with one of the edges `laid` (ids) in each:
// what an edit that laid them warns of.
std::vector<Issue> laid_over_issues(const Layout &l, const tracklib::Library &lib,
                                    const std::vector<std::string> &laid);

} // namespace cv::edit::over_track
