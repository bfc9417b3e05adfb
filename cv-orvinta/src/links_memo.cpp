/*
 * Tells whether links worked out earlier still fit a layout, by comparing the stored copy of its
 * track with the present one.
 */
#include "links_memo.hpp"

#include <algorithm>
#include <utility>

namespace cv::ov::detail {

namespace {

bool same_but_uuid(const Block &now, const Block &then) {
    if (now.ov_id == then.ov_id)
        return now == then;
    // Taking over the old uuid lets the whole-block comparison cover all the other fields without
    // naming them.
    Block b = now;
    b.ov_id = then.ov_id;
    return b == then;
}

} // namespace

bool LinksMemo::holds(const Layout &l) const {
    return l.edges == edges && l.turnouts == turnouts && l.sections == sections &&
           std::equal(l.blocks.begin(), l.blocks.end(), blocks.begin(), blocks.end(),
                      same_but_uuid);
}

std::shared_ptr<const LinksMemo> remember_links(const Layout &l,
                                                edit::blocks::TrackConnections links) {
    return std::make_shared<const LinksMemo>(
        LinksMemo{l.edges, l.turnouts, l.sections, l.blocks, std::move(links)});
}

} // namespace cv::ov::detail
