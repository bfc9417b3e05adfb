/*
 * Turns the parts of one track system into moves, each a displacement and a turn from one joint to
 * another, and searches for chains of them that lead from one open end to another. solve_pieces
 * gathers the moves with candidates, takes their largest values as Limits and runs one Search pass
 * per chain length, shortest first. The passes share one step count, so the budget covers the
 * whole solve. The chains found are then ranked by better and cut to a fixed number.
 */
#include "ops/connect.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <compare>

#include <fmt/format.h>

#include "cv/tracklib/place.hpp"

namespace cv::edit::connect {
namespace {

constexpr double kStraightDeg = 0.01; // a turn this small counts as straight
// An exact fit needs both this distance and the angle below.
constexpr double kExactMm = 0.1;
constexpr double kExactDeg = 0.05;

// Changes only A to Z, whatever the locale, so the bytes of a UTF-8 character pass through
// untouched.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Rotates counter-clockwise: (100, 0) turned by 90° gives (0, 100). This carries a move, stored
// for heading 0, into the heading the chain has reached.
Vec2 turned(Vec2 v, double heading_deg) {
    const double t = deg_to_rad(heading_deg);
    return {v.x * std::cos(t) - v.y * std::sin(t), v.x * std::sin(t) + v.y * std::cos(t)};
}

bool is_straight(double turn) {
    return std::abs(turn) < kStraightDeg;
}

// The largest value of each kind over all moves. visit multiplies them by the number of pieces
// left to bound how far the rest of a chain can reach.
struct Limits {
    double chord = 0;
    double turn = 0;
    double play_mm = 0;
    double play_deg = 0;
};

// One element of the chain being laid, with the move it came from.
struct Link {
    std::size_t move = 0;
    Pose pose;            // pose after this piece
    double length = 0;    // summed length up to here
    std::size_t next = 0; // next move to try from `pose`
};

// Depth-first search of all chains of exactly `k` pieces, on an explicit
// stack so that the depth never depends on the call stack.
class Search {
  public:
    Search(const std::vector<PieceMove> &moves, const Limits &lim, Pose target, double tol_mm,
           double tol_deg, bool allow_s, std::uint64_t budget)
        : moves_(moves), lim_(lim), target_(target), tol_mm_(tol_mm), tol_deg_(tol_deg),
          allow_s_(allow_s), budget_(budget) {}

    bool over_budget() const { return steps_ > budget_; }

    // `next` holds one entry more than chain_: next[i] is the move to try with i pieces already
    // laid. A move is pushed, judged by visit, and either kept as the base of the next depth or
    // popped again.
    std::vector<Solution> pass(const Pose &start, std::size_t k) {
        // Each return moves found_ out, so it is cleared to a known state before reuse. steps_ is
        // not reset, as the budget runs across passes.
        found_.clear();
        chain_.clear();
        stopped_ = false;
        if (!visit(start, 0, k))
            return std::move(found_);
        std::vector<std::size_t> next{0}; // per depth: the next move to try
        Pose at = start;
        double len = 0;
        while (!next.empty()) {
            const std::size_t depth = chain_.size();
            if (!chain_.empty()) {
                at = chain_.back().pose;
                len = chain_.back().length;
            } else {
                at = start;
                len = 0;
            }
            // `j` refers into `next` and may dangle once push_back grows the vector; the break
            // after that push keeps it from being read again.
            std::size_t &j = next.back();
            const std::size_t r = k - depth;
            bool pushed = false;
            while (r > 0 && j < moves_.size()) {
                // Advances before any test, so that coming back to this depth goes on with the
                // following move.
                const std::size_t m = j++;
                if (!allowed(m))
                    continue;
                const PieceMove &mv = moves_[m];
                // From (100, 0) at 90°, a move of (50, 0) with a turn of 30° ends at (100, 50)
                // heading 120°.
                Pose p{at.pos + turned({mv.dx, mv.dy}, at.heading),
                       normalise_deg(at.heading + mv.turn)};
                // The link goes on before visit runs, because visit and record read the whole
                // chain, this piece included.
                chain_.push_back({m, p, len + mv.length, 0});
                if (visit(p, len + mv.length, r - 1)) {
                    next.push_back(0);
                    pushed = true;
                    break;
                }
                chain_.pop_back();
                if (stopped_)
                    return std::move(found_);
            }
            if (stopped_)
                return std::move(found_);
            // No move is left at this depth: drop its entry and the piece that led to it. The root
            // entry has no piece, and popping it ends the loop.
            if (!pushed) {
                next.pop_back();
                if (!chain_.empty())
                    chain_.pop_back();
            }
        }
        return std::move(found_);
    }

  private:
    // The step at `p` with `r` pieces still to lay; true when the search
    // goes deeper from here.
    bool visit(const Pose &p, double length, std::size_t r) {
        ++steps_;
        if (over_budget() || found_.size() >= kSolutionsPerPass) {
            // Every later step would return at once as well.
            stopped_ = true;
            return false;
        }
        const double d = Vec2::distance(p.pos, target_.pos);
        const double h = std::abs(normalise_deg(p.heading - target_.heading));
        // A chain of n pieces has n + 1 joints, those at both given ends included, so the last
        // piece's play counts twice: three pieces of 0.2 mm give 0.8 mm.
        double play_mm = 0, play_deg = 0;
        for (const Link &l : chain_) {
            play_mm += moves_[l.move].play_mm;
            play_deg += moves_[l.move].play_deg;
        }
        if (!chain_.empty()) {
            play_mm += moves_[chain_.back().move].play_mm;
            play_deg += moves_[chain_.back().move].play_deg;
        }
        if (r == 0) {
            Fit fit;
            if (d <= kExactMm && h <= kExactDeg)
                fit = Fit::Exact;
            else if (d <= play_mm && h <= play_deg)
                fit = Fit::WithinPlay;
            else if (d <= tol_mm_ && h <= tol_deg_)
                fit = Fit::WithinTolerance;
            else
                return false;
            record(d, h, length, play_mm, play_deg, fit);
            // False after a fit too: no piece is left to lay, so pass pops this link and tries the
            // next move.
            return false;
        }
        const double rr = static_cast<double>(r);
        // Gives up when the goal is out of reach. With a longest chord of 200 mm, two pieces left,
        // a tolerance of 1 mm and 0.8 mm of play in all, the limit is 401 mm: the larger slack
        // counts, not the sum.
        if (d > lim_.chord * rr + std::max(tol_mm_, lim_.play_mm * rr + play_mm))
            return false;
        if (h > lim_.turn * rr + std::max(tol_deg_, lim_.play_deg * rr + play_deg))
            return false;
        return true;
    }

    // Straights laid directly one after another must keep a rising or equal move index, since
    // swapping them leads to the same place: 2 then 5 passes, 5 then 2 does not. Without this the
    // same run of straights would be found once per ordering.
    bool allowed(std::size_t m) const {
        const PieceMove &mv = moves_[m];
        const bool straight = is_straight(mv.turn);
        if (straight && !chain_.empty() && is_straight(moves_[chain_.back().move].turn) &&
            m < chain_.back().move)
            return false;
        if (allow_s_ || straight)
            return true;
        // The nearest bend is enough to look at, as each earlier one passed the same test. After a
        // left curve and a straight, a right curve is refused.
        for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
            const double bend = moves_[it->move].turn;
            if (!is_straight(bend))
                return (bend > 0) == (mv.turn > 0);
        }
        return true;
    }

    void record(double d, double h, double length, double play_mm, double play_deg, Fit fit) {
        Solution s;
        bool left = false, right = false;
        for (const Link &l : chain_) {
            const PieceMove &mv = moves_[l.move];
            s.pieces.push_back(mv);
            s.parts.emplace_back(mv.part_no, mv.port);
            s.avoid_sum += mv.avoid;
            if (!is_straight(mv.turn))
                (mv.turn > 0 ? left : right) = true;
        }
        s.distance_mm = d;
        s.heading_diff_deg = h;
        s.length_mm = length;
        s.play_mm = play_mm;
        s.play_deg = play_deg;
        s.s_curve = left && right;
        s.fit = fit;
        found_.push_back(std::move(s));
    }

    // A reference, so the caller's list must outlive the search. Links store indices into it, and
    // its order also drives the test in allowed.
    const std::vector<PieceMove> &moves_;
    Limits lim_;
    Pose target_;
    double tol_mm_;
    double tol_deg_;
    bool allow_s_;
    std::uint64_t budget_;
    std::uint64_t steps_ = 0; // shared by every pass
    bool stopped_ = false;    // this pass ran out of budget or room
    std::vector<Link> chain_;
    std::vector<Solution> found_;
};

// The first difference decides: chains that need the tolerance go last, then those with an
// S-curve, then come avoid sum, fit, piece count and distance. So a chain within play with avoid
// sum 0 goes before an exact one with sum 1, S-curves being equal.
bool better(const Solution &a, const Solution &b) {
    const bool a_tol = a.fit == Fit::WithinTolerance, b_tol = b.fit == Fit::WithinTolerance;
    if (a_tol != b_tol)
        return b_tol;
    if (a.s_curve != b.s_curve)
        return b.s_curve;
    if (a.avoid_sum != b.avoid_sum)
        return a.avoid_sum < b.avoid_sum;
    if (a.fit != b.fit)
        return a.fit < b.fit;
    if (a.pieces.size() != b.pieces.size())
        return a.pieces.size() < b.pieces.size();
    // A total order over all doubles, NaN included, which keeps the comparison valid for the sort.
    return std::strong_order(a.distance_mm, b.distance_mm) < 0;
}

} // namespace

// Brings an angle above -180 and up to 180: 190 gives -170, and -180 gives 180. fmod leaves a
// value between -360 and 360, so one correction is enough.
double normalise_deg(double a) {
    double r = std::fmod(a, 360.0);
    if (r <= -180.0)
        r += 360.0;
    else if (r > 180.0)
        r -= 360.0;
    return r;
}

// Gives 2 for a listed word in the description and 1 for a discontinued part, so 3 for both;
// candidates adds 4 for a part with a transition. The words are matched as lower-case substrings,
// so one stem covers several endings.
int part_avoid_flags(const tracklib::PartEntry &entry) {
    static constexpr std::array<std::string_view, 16> kSpecial{
        "feeder", "uncoupl", "contact",   "circuit",   "transparent", "switch",
        "signal", "bridge",  "crossing",  "end piece", "buffer",      "isolat",
        "light",  "decoupl", "anschluss", "entkuppl"};
    int flags = 0;
    const std::string desc = lower(entry.description);
    for (std::string_view word : kSpecial)
        if (desc.find(word) != std::string::npos) {
            flags |= 2;
            break;
        }
    if (lower(entry.note).find("discontinued") != std::string::npos)
        flags |= 1;
    return flags;
}

std::vector<PieceMove> candidates(const tracklib::Library &lib, std::string_view system,
                                  const SolveOptions &options) {
    std::vector<PieceMove> moves;
    const tracklib::SystemFile *file = lib.system(system);
    if (!file)
        return moves;

    struct Ranked {
        const tracklib::PartEntry *entry;
        int preference;
    };
    std::vector<Ranked> ranked;
    for (const tracklib::PartEntry &e : file->parts) {
        const auto found = lib.find_part(system, e.part_no);
        const bool adapter = found && found->def && !found->def->transition.empty();
        ranked.push_back({&e, (adapter ? 4 : 0) + part_avoid_flags(e)});
    }
    // The order decides which part survives the duplicate test below: of several with the same
    // geometry the first stays, so plain parts (0) come before discontinued (1), special (2) and
    // transition parts (4 and up).
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked &a, const Ranked &b) { return a.preference < b.preference; });

    for (const Ranked &rk : ranked) {
        const tracklib::PartEntry &e = *rk.entry;
        if (!options.only.empty() &&
            std::find(options.only.begin(), options.only.end(), e.part_no) == options.only.end())
            continue;
        const auto found = lib.find_part(system, e.part_no);
        if (!found || !found->def)
            continue;
        const tracklib::PartDef &def = *found->def;
        const auto connects = std::count_if(def.points.begin(), def.points.end(),
                                            [](const tracklib::PointDef &p) { return p.connect; });
        // Plain track must be one road between two joints. A turnout has to be asked for and can
        // give a move for each road that touches the entry.
        if (def.kind == tracklib::PartKind::Track) {
            if (def.roads.size() != 1 || connects != 2)
                continue;
        } else if (def.kind != tracklib::PartKind::Turnout || !options.turnouts) {
            continue;
        }
        const tracklib::JointPlay play = lib.joint_play(system, e.part_no);
        const int avoid = (def.transition.empty() ? 0 : 4) | part_avoid_flags(e);

        std::size_t port = 0;
        for (std::size_t entry = 0; entry < def.points.size(); ++entry) {
            if (!def.points[entry].connect)
                continue;
            // Ports count connecting points only, while `entry` and `exit_point` index all points:
            // if the middle one of three does not connect, entry 2 is port 1. Counting before the
            // placement keeps later ports right when one fails.
            const std::size_t this_port = port++;
            const auto placed = tracklib::place_geometry(def, entry, 0, 0, 0);
            if (!placed)
                continue;
            for (const tracklib::PlacedRoad &road : placed->roads) {
                if (road.poses.empty() || (road.a != entry && road.b != entry))
                    continue;
                const bool forward = road.a == entry;
                const std::size_t exit = forward ? road.b : road.a;
                if (exit >= def.points.size() || !def.points[exit].connect || exit == entry)
                    continue;
                const Pose &end = forward ? road.poses.back() : road.poses.front();
                PieceMove mv;
                mv.part_no = e.part_no;
                mv.port = this_port;
                mv.dx = end.pos.x;
                mv.dy = end.pos.y;
                // The headings follow the road from a to b, so travelling it backwards reverses
                // them. A straight entered at b has heading 180 at a, and 180 + 180 normalises to
                // a turn of 0.
                mv.turn = normalise_deg(forward ? end.heading : end.heading + 180.0);
                for (std::size_t i = 1; i < road.poses.size(); ++i)
                    mv.length += Vec2::distance(road.poses[i - 1].pos, road.poses[i].pos);
                mv.exit_point = exit;
                mv.play_mm = play.mm;
                mv.play_deg = play.deg;
                mv.avoid = avoid;
                // A straight entered from either end gives the same move and is kept once; a curve
                // gives a left and a right turn, and both stay. Equal moves would only multiply
                // the branches of the search.
                const bool same =
                    std::any_of(moves.begin(), moves.end(), [&mv](const PieceMove &o) {
                        return Vec2::distance({o.dx, o.dy}, {mv.dx, mv.dy}) < 0.01 &&
                               std::abs(normalise_deg(o.turn - mv.turn)) < 0.01;
                    });
                if (!same)
                    moves.push_back(std::move(mv));
            }
        }
    }
    return moves;
}

std::string fit_text(const Solution &s) {
    switch (s.fit) {
    case Fit::Exact:
        return "exact";
    case Fit::WithinPlay:
        return fmt::format("fits within play ({:.1f} of {:.1f} mm)", s.distance_mm, s.play_mm);
    case Fit::WithinTolerance:
        break;
    }
    return fmt::format("{:.1f} mm, {:.1f}° off", s.distance_mm, s.heading_diff_deg);
}

SolveResult solve_pieces(const tracklib::Library &lib, std::string_view system, const Pose &start,
                         const Pose &target, double tolerance_mm, double tolerance_deg,
                         const SolveOptions &options) {
    SolveResult out;
    const std::vector<PieceMove> moves = candidates(lib, system, options);
    if (moves.empty())
        return out;
    Limits lim;
    for (const PieceMove &m : moves) {
        lim.chord = std::max(lim.chord, std::hypot(m.dx, m.dy));
        lim.turn = std::max(lim.turn, std::abs(m.turn));
        lim.play_mm = std::max(lim.play_mm, m.play_mm);
        lim.play_deg = std::max(lim.play_deg, m.play_deg);
    }
    // An open end's heading points out of its track, so the chain has to arrive facing the other
    // way: a target heading of 180 gives a goal heading of 0.
    const Pose goal{target.pos, normalise_deg(target.heading + 180.0)};
    const std::uint64_t max_pieces = std::min(options.max_pieces, kMaxSolvePieces);
    const std::uint64_t budget = std::min(options.budget, kMaxSolveBudget);
    Search search(moves, lim, goal, tolerance_mm, tolerance_deg, options.allow_s, budget);

    std::vector<Solution> all;
    // Once a length yields an exact fit, longer chains are not tried; inexact ones from shorter
    // passes stay in the list.
    for (std::uint64_t k = 1; k <= max_pieces; ++k) {
        std::vector<Solution> found = search.pass(start, static_cast<std::size_t>(k));
        const bool exact = std::any_of(found.begin(), found.end(),
                                       [](const Solution &s) { return s.fit == Fit::Exact; });
        for (Solution &s : found)
            all.push_back(std::move(s));
        // Only the step budget ends the solve early. A pass that merely filled its room for
        // solutions lets the next length run, and what was found so far is still ranked and
        // returned.
        if (search.over_budget()) {
            out.budget_stop = true;
            break;
        }
        if (exact)
            break;
    }
    std::stable_sort(all.begin(), all.end(), better);
    if (all.size() > kSolutionsKept)
        all.resize(kSolutionsKept);
    out.solutions = std::move(all);
    return out;
}

} // namespace cv::edit::connect
