#pragma once
// What the palette, the inspector and the overlay read from the plan every frame but what
// changes only with the plan: found again when the layout revision (or the
// plan or library object) moves on, each on its first use after that. The
// systems, part numbers and piece count are kept across a revision that
// left the records they are found from as they were (a move, a turn).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cv/layout/gap_tracker.hpp"
#include "cv/layout/join.hpp"
#include "cv/layout/track.hpp"

namespace cv::tracklib {
class Library;
}

namespace cv::gui {

class Editor;

// As `App::layout_systems`: the systems the layout's pieces use, or the
// default system for a plan without pieces.
std::vector<std::string> plan_systems(const Layout &l, const tracklib::Library &lib);

class PlanFacts {
  public:
    // What the systems, part numbers and piece count are found from: each
    // edge's id and piece, the added pieces' parts and systems, the
    // settings' systems. Beside them, what the systems and part numbers
    // read of those: how many edges and how many added pieces name each
    // part number as written, and the added pieces' systems in the order
    // of their first piece. A delete or its undo changes the counts of a
    // few numbers, and the facts only when a number comes or goes.
    struct PieceInputs {
        std::vector<std::pair<std::string, PieceRef>> edges;
        std::vector<std::pair<std::string, std::string>> added; // part number, system
        std::vector<std::string> systems;
        std::map<std::string, std::size_t, std::less<>> edge_parts, added_parts;
        std::vector<std::string> added_systems;
        bool operator==(const PieceInputs &) const = default;
    };
    // The piece facts of one plan, found where the plan was read (off the
    // frame): on a club plan finding them took the first frame after the
    // read 5-8 ms.
    struct PieceFacts {
        std::uint64_t revision = 0; // the editor's layout revision they are for
        PieceInputs inputs;
        std::vector<std::string> systems;
        std::set<std::string> part_numbers;
        std::size_t piece_count = 0;
        bool operator==(const PieceFacts &) const = default;
    };
    static PieceFacts find(const Layout &l, const tracklib::Library &lib);
    // Takes `found` as the facts of the editor's plan when they are for its
    // revision; else the facts are found on first use, as always.
    void adopt(PieceFacts found, const Editor &ed);
    // The near gaps of one plan, found where the plan was read: on a club
    // plan their search took the frame the track first shows in 3-10 ms.
    struct FoundGaps {
        std::uint64_t revision = 0; // the editor's layout revision they are for
        GapTracker tracker;         // updated with that plan
    };
    static FoundGaps find_gaps(const Layout &l);
    // Takes `found`'s tracker in place of the one kept (which is freed off
    // the frame): its gaps are the plan's when they are for its revision;
    // else the plan was edited since, and the tracker looks again at what
    // the edit changed on first use.
    void adopt(FoundGaps found, const Editor &ed);

    // The plan's piece count as an edit's report worked it out, with the
    // editor's layout revision it was made at.
    struct ReportedPieces {
        std::uint64_t revision = 0;
        std::size_t pieces = 0;
    };
    // Takes the count as the piece count when it is for the editor's
    // revision, so that the summary does not count the plan again.
    void adopt(ReportedPieces reported, const Editor &ed);

    // As `App::layout_systems`.
    const std::vector<std::string> &systems(const Editor &ed);
    // As `plan_part_numbers`.
    const std::set<std::string> &part_numbers(const Editor &ed);
    // As `inspect::plan_piece_count`.
    std::size_t piece_count(const Editor &ed);
    // As `find_gaps`.
    const std::vector<NearGap> &gaps(const Editor &ed);
    // The gaps whose two ends are both found, with where those ends lie:
    // what the overlay marks, in `gaps` order.
    struct GapMark {
        NearGap gap;
        Vec2 first, second; // plan mm
    };
    const std::vector<GapMark> &gap_marks(const Editor &ed);
    // How often a fact was found afresh: the cache's own record, for its tests.
    std::size_t builds() const { return builds_; }

  private:
    struct Key {
        const void *layout = nullptr;
        const void *library = nullptr;
        std::uint64_t revision = 0;
        bool operator==(const Key &) const = default;
    };
    // What `take_inputs` found: whether any input differed, and whether
    // one the systems or part numbers read differed (a part number come or
    // gone, the added pieces' systems, the settings').
    struct Taken {
        bool any = false, facts = false;
    };
    // Brings `in` to the inputs of `l`.
    static Taken take_inputs(PieceInputs &in, const Layout &l);
    // As `plan_systems` and `plan_part_numbers` of the layout `in` was
    // brought to.
    static std::vector<std::string> systems_of(const PieceInputs &in, const tracklib::Library &lib);
    static std::set<std::string> part_numbers_of(const PieceInputs &in);
    // Drops every fact when the plan is no longer the one they were found
    // on; the piece facts only when their inputs changed.
    void follow(const Editor &ed);
    // Updates the gaps for the plan's revision; they are kept across
    // revisions while the tracker's answer stays.
    void follow_gaps(const Editor &ed);

    std::optional<Key> key_;
    // The inputs of the piece facts below, as of the last revision.
    PieceInputs inputs_;
    std::optional<std::vector<std::string>> systems_;
    std::optional<std::set<std::string>> part_numbers_;
    std::optional<std::size_t> piece_count_;
    // Kept across revisions and plans: it looks again only at the ends
    // that differ from the plan it last saw. Its answer is the gaps.
    GapTracker gap_tracker_;
    bool gaps_found_ = false;
    std::optional<Key> gaps_key_;
    std::uint64_t gap_serial_ = 0;
    // Made again, in the room of the last ones, when the gaps changed.
    std::vector<GapMark> gap_marks_;
    bool gap_marks_made_ = false;
    std::size_t builds_ = 0;
};

} // namespace cv::gui
