#pragma once
// The track links of a send's blocks stage kept for its drawing stage, with
// the track they were worked out from. Between the two stages the answers
// set only the blocks' uuids, which the links do not read; an edit in
// between changes the track, and the drawing works the links out again.

#include <memory>
#include <vector>

#include "cv/edit/blocks.hpp"
#include "cv/layout/layout.hpp"

namespace cv::ov::detail {

struct LinksMemo {
    std::vector<Edge> edges;
    std::vector<Turnout> turnouts;
    std::vector<Section> sections;
    std::vector<Block> blocks;
    edit::blocks::TrackConnections links;

    // Whether the layout's track is the one the links were worked out from;
    // a block's uuid may differ.
    bool holds(const Layout &l) const;
};

// The links worked out from `l`, kept with its track.
std::shared_ptr<const LinksMemo> remember_links(const Layout &l,
                                                edit::blocks::TrackConnections links);

} // namespace cv::ov::detail
