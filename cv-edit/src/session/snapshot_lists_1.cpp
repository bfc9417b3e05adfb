// The second half of the layout's chunked lists (snapshot_lists.hpp).

#include "session/snapshot_lists_def.hpp"

namespace cv::edit::detail {

// 27 lists split at 27 / 2 = 13, so this half takes the odd one: indices 13 (buildings) to 26
// (templates). These instantiations answer the extern declarations in the header.
template void chunk_lists<kListsSplit, kListCount>(ChunkedLists &, const Layout &,
                                                   const ChunkedLists *, const PiecesDeleted *);
template void unchunk_lists<kListsSplit, kListCount>(const ChunkedLists &, Layout &);
template void patch_lists<kListsSplit, kListCount>(const ChunkedLists &, const ChunkedLists &, Layout &);

void chunk_plan_lists(PlanEditLists &out, const PlanEdits &p, const PlanEditLists *prev,
                      const PiecesDeleted *taken_out) {
    out.added = chunk_list(p.added, prev ? &prev->added : nullptr, taken_out);
    out.flex = chunk_list(p.flex, prev ? &prev->flex : nullptr, taken_out);
}

void unchunk_plan_lists(const PlanEditLists &in, PlanEdits &p) {
    unchunk(in.added, p.added);
    unchunk(in.flex, p.flex);
}

// `p` must still hold the records of `from`: patch_list() checks the total count, not the content,
// before it overwrites the chunks that differ.
void patch_plan_lists(const PlanEditLists &from, const PlanEditLists &to, PlanEdits &p) {
    patch_list(from.added, to.added, p.added);
    patch_list(from.flex, to.flex, p.flex);
}

} // namespace cv::edit::detail
