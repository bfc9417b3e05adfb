#pragma once
// Cutting a layout's chunked lists into chunks and putting them back, in two
// ranges of the lists compiled in sources of their own (snapshot_lists_0.cpp,
// snapshot_lists_1.cpp): every list's records are copied and compared, and
// all of them in one source took about 30 s at -O3.

#include <cstddef>
#include <tuple>

#include "session/snapshot.hpp"

namespace cv::edit::detail {

inline constexpr std::size_t kListCount = std::tuple_size_v<ChunkedLists>;
inline constexpr std::size_t kListsSplit = kListCount / 2;

// The lists From … To-1 of `l` into `out`, sharing the chunks of `prev`
// (may be null) that are equal. `taken_out` (may be null): `l` is `prev`'s
// layout after a delete of pieces, whose records are not all compared
// (`Snapshot::of`).
template <std::size_t From, std::size_t To>
void chunk_lists(ChunkedLists &out, const Layout &l, const ChunkedLists *prev,
                 const PiecesDeleted *taken_out);
// The lists From … To-1 of `in` back into `l`.
template <std::size_t From, std::size_t To>
void unchunk_lists(const ChunkedLists &in, Layout &l);
// The lists From … To-1 of `l`, which hold those of `from`, made into those
// of `to`, writing only the records of the chunks the two do not share.
template <std::size_t From, std::size_t To>
void patch_lists(const ChunkedLists &from, const ChunkedLists &to, Layout &l);

// The same for the plan edits' chunked lists (in snapshot_lists_1.cpp).
void chunk_plan_lists(PlanEditLists &out, const PlanEdits &p, const PlanEditLists *prev,
                      const PiecesDeleted *taken_out);
void unchunk_plan_lists(const PlanEditLists &in, PlanEdits &p);
void patch_plan_lists(const PlanEditLists &from, const PlanEditLists &to, PlanEdits &p);

extern template void chunk_lists<0, kListsSplit>(ChunkedLists &, const Layout &,
                                                 const ChunkedLists *, const PiecesDeleted *);
extern template void chunk_lists<kListsSplit, kListCount>(ChunkedLists &, const Layout &,
                                                          const ChunkedLists *,
                                                          const PiecesDeleted *);
extern template void unchunk_lists<0, kListsSplit>(const ChunkedLists &, Layout &);
extern template void unchunk_lists<kListsSplit, kListCount>(const ChunkedLists &, Layout &);
extern template void patch_lists<0, kListsSplit>(const ChunkedLists &, const ChunkedLists &, Layout &);
extern template void patch_lists<kListsSplit, kListCount>(const ChunkedLists &, const ChunkedLists &, Layout &);

} // namespace cv::edit::detail
