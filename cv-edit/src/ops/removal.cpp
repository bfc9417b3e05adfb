/*
 * Takes records out of the layout's lists together with what depends on them. Most steps return
 * how many records went, so a command can tell a removal of nothing from a success. They share no
 * state beyond the layout they are given.
 */
#include "ops/removal.hpp"

#include "ops/edit_routines.hpp"

namespace cv::edit::removal {

std::size_t remove_building(Layout &l, std::string_view id) {
    std::size_t n = by_id(l.buildings, id);
    // An unknown id leaves the outputs untouched.
    if (n > 0)
        for (auto &o : l.outputs)
            std::erase(o.buildings, id);
    return n;
}

std::size_t release_light(Layout &l, std::string_view building) {
    std::vector<bool> lost(l.outputs.size(), false);
    for (std::size_t i = 0; i < l.outputs.size(); ++i)
        lost[i] = std::erase(l.outputs[i].buildings, building) > 0;
    std::size_t i = 0;
    return static_cast<std::size_t>(std::erase_if(l.outputs, [&](const Output &o) {
        // lost is matched by position, so the counter stands first in the condition and advances
        // even when a later test would cut it short.
        bool went = lost[i++] && o.buildings.empty() && o.id.starts_with("light") && !o.ov_id;
        return went;
    }));
}

std::size_t drop_boardless_module(Layout &l, std::string_view module_id) {
    bool boarded = std::any_of(l.boards.begin(), l.boards.end(),
                               [&](const Board &b) { return b.module == module_id; });
    return boarded ? 0 : by_id(l.modules, module_id);
}

std::size_t remove_height_lock(Layout &l, std::string_view node) {
    return static_cast<std::size_t>(
        std::erase_if(l.height_locks, [&](const HeightLock &h) { return h.node == node; }));
}

std::size_t drop_templates_without_pieces(Layout &l) {
    auto gone = [&](const std::string &piece) {
        return std::none_of(l.edges.begin(), l.edges.end(),
                            [&](const Edge &e) { return command::in_piece(e.id, piece); });
    };
    // A template that records no pieces stays, since none of its pieces can be gone.
    return static_cast<std::size_t>(std::erase_if(l.templates, [&](const PlacedTemplate &t) {
        return std::any_of(t.pieces.begin(), t.pieces.end(), gone);
    }));
}

void drop_repeated_neighbours(std::vector<std::size_t> &indices) {
    // Only neighbours are compared: 3, 3, 5, 3 becomes 3, 5, 3.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
}

} // namespace cv::edit::removal
