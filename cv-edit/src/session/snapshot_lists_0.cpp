// The first half of the layout's chunked lists (snapshot_lists.hpp).

#include "session/snapshot_lists_def.hpp"

namespace cv::edit::detail {

template void chunk_lists<0, kListsSplit>(ChunkedLists &, const Layout &, const ChunkedLists *,
                                          const PiecesDeleted *);
template void unchunk_lists<0, kListsSplit>(const ChunkedLists &, Layout &);
template void patch_lists<0, kListsSplit>(const ChunkedLists &, const ChunkedLists &, Layout &);

} // namespace cv::edit::detail
