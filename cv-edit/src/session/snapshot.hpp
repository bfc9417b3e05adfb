#pragma once
// A whole layout kept as an undo step, in immutable shared chunks: a step
// shares every chunk of records (and every tile of the sculpted grid) that
// equals the step taken before it, and every run of chunks that it holds
// as that step did, so 200 steps of small edits hold little more than one
// layout and a one-piece move's step about its changed chunks (10 kB on a
// club plan of 10,000 pieces).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "cv/layout/layout.hpp"

namespace cv::edit::detail {

template <class T>
using Chunk = std::shared_ptr<const std::vector<T>>;
// Consecutive chunks of a list, shared by the steps that hold the same
// chunks there: a step holds a pointer of its own per run, not per chunk,
// so that one of a small edit costs about its changed chunks alone.
template <class T>
using Run = std::shared_ptr<const std::vector<Chunk<T>>>;

template <class T>
struct ChunkedList {
    std::vector<Run<T>> runs;
    bool operator==(const ChunkedList &) const = default; // by the runs' identity

    // Every chunk in order, as pointers into the runs.
    std::vector<const Chunk<T> *> chunks() const {
        std::vector<const Chunk<T> *> out;
        for (const Run<T> &r : runs)
            for (const Chunk<T> &c : *r)
                out.push_back(&c);
        return out;
    }
};

template <class M>
struct ListOf;
template <class T, class C>
struct ListOf<std::vector<T> C::*> {
    using type = ChunkedList<T>;
};

// The record lists of a layout that are kept in chunks; everything else
// stays in one shared copy of the rest of the layout.
inline constexpr auto kChunkedLists = std::make_tuple(
    &Layout::sources, &Layout::nodes, &Layout::edges, &Layout::turnouts, &Layout::track_ends,
    &Layout::tables, &Layout::gaps, &Layout::sections, &Layout::point_sensors, &Layout::signals,
    &Layout::blocks, &Layout::drawings, &Layout::boards, &Layout::buildings, &Layout::scenes,
    &Layout::hatches, &Layout::cable_cars, &Layout::magnets, &Layout::ir_modules, &Layout::photos,
    &Layout::mast_pins, &Layout::outputs, &Layout::bridges, &Layout::layers, &Layout::modules,
    &Layout::height_locks, &Layout::templates);

template <class Tuple>
struct ListsOf;
template <class... M>
struct ListsOf<std::tuple<M...>> {
    using type = std::tuple<typename ListOf<M>::type...>;
};
using ChunkedLists = ListsOf<std::remove_const_t<decltype(kChunkedLists)>>::type;

// The plan edits' lists that grow with the plan, kept in chunks as the
// records are: a plan laid through the edit commands holds every piece it
// has in `added`, and a step that copied them whole with the rest after
// each delete or add paid the whole plan for one piece.
struct PlanEditLists {
    ChunkedList<AddedPiece> added;
    ChunkedList<FlexEdit> flex;
    bool operator==(const PlanEditLists &) const = default; // by the runs' identity
};

// Sculpt offsets in square tiles of kTile × kTile nodes, row by row.
inline constexpr std::size_t kTile = 32;

// How many records at the front and at the back of one list of a layout
// kept their ids in place through an edit, as its frame found them (`list`
// is the list's address in the layout edited).
struct ListIdEnds {
    const void *list = nullptr;
    std::size_t front = 0, back = 0;
};

// A delete of pieces without closing up (`Delete`): most of its lists it
// only took records out of, and there a record whose id is still at its
// place counted from the front or the back is the one that was. `ids`: the
// frame's ends of the lists it compares ids of; the other lists' ids are
// compared here.
struct PiecesDeleted {
    std::vector<ListIdEnds> ids;
};

class Snapshot {
public:
    Snapshot() = default;
    // `previous` (may be null) lends the chunks that are equal. The sculpt
    // offsets of `l` are moved aside while the rest is copied and put back:
    // `l` is left as it was. With `deleted`, `l` is `previous`'s layout
    // after a delete: the chunks of its lists that only lost records are
    // taken at the front and the back by the records' ids, and only those
    // between are compared, as a delete in the middle of the track would
    // otherwise compare every record of the plan.
    static Snapshot of(Layout &l, const Snapshot *previous, const PiecesDeleted *deleted = nullptr);
    Layout layout() const;
    // `l`, which holds this snapshot's layout, made into `to`'s: the lists,
    // tiles and rest that `to` shares with this one are left alone, so an
    // edit's step costs what the edit changed.
    void turn_into(Layout &l, const Snapshot &to) const;
    // Whether `other` holds this one's every chunk, tile and rest: the two
    // layouts are equal.
    bool same_as(const Snapshot &other) const;
    // The chunks and tiles of this step that `other` holds too.
    std::size_t shared_with(const Snapshot &other) const;
    std::size_t chunk_count() const;
    const ChunkedLists &lists() const { return lists_; }
    // Whether `other` holds this one's rest and tiles: the same settings,
    // terrain (brush work included), name, notes and plan edits.
    bool same_rest_as(const Snapshot &other) const {
        return rest_ == other.rest_ && plan_lists_ == other.plan_lists_ && tiles_ == other.tiles_ &&
               tenths_size_ == other.tenths_size_;
    }

private:
    // The rest holds no sculpt offsets, added pieces nor flex edits: those
    // are in the tiles and `plan_lists_`.
    std::shared_ptr<const Layout> rest_;
    ChunkedLists lists_;
    PlanEditLists plan_lists_;
    std::vector<Chunk<std::int32_t>> tiles_;
    std::size_t tenths_size_ = 0;
};

} // namespace cv::edit::detail
