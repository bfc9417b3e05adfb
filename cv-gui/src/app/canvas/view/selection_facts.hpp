#pragma once
// What a frame's readers ask of the selected edges, found once per
// selection and plan. With the whole plan selected the inspector, the
// selection bar, the status line, the flex handles, the rotate handle and
// the kept layers' keys would otherwise each walk ten thousand edges every
// frame. The memo keys on the selection's serial: no ids compared.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cv/layout/layout.hpp"
#include "cv/layout/plan_edit.hpp"

namespace cv::gui {

class Editor;

struct SelectionFacts {
    // Grows whenever the selection or the plan differs from the ones the
    // facts before were found for: equal serials, equal selections.
    std::uint64_t serial = 0;
    // Per selected id, in the set's order, its first edge, null for none
    // (`inspect::edges_of`).
    std::vector<const Edge *> edges;
    // The distinct pieces as the inspector counts them (`inspect::piece_count`)
    // and as the selection bar does (plan piece, flex and edge apart).
    std::size_t pieces = 0, bar_pieces = 0;
    // `tools::selected_flex`.
    std::optional<FlexEdit> flex;
    // The plan box (mm) of the rotate handle's outline points of the
    // selected edges; none when an id has no edge or the selection is empty.
    struct Box {
        double x0 = 0, x1 = 0, y0 = 0;
        bool operator==(const Box &) const = default;
    };
    std::optional<Box> outline;
    // Equal facts apart from the serial.
    bool same_as(const SelectionFacts &o) const {
        return edges == o.edges && pieces == o.pieces && bar_pieces == o.bar_pieces &&
               flex == o.flex && outline == o.outline;
    }
};

// The memo behind `App::selection_facts`: the selection and the plan the
// facts were found for.
struct SelectionMemo {
    const Layout *layout = nullptr;
    std::uint64_t revision = 0;
    const Edge *edge_data = nullptr;
    std::size_t edge_count = 0;
    bool found = false;
    std::uint64_t selection = 0; // `EdgeSelection::serial`
    SelectionFacts facts;
};

// The facts of the app's selection as it stands, found afresh; the serial is 0.
SelectionFacts find_selection_facts(const Editor &ed);
// The facts of the app's selection, found again only when the selection or
// the plan changed since `memo` kept them.
const SelectionFacts &selection_facts(SelectionMemo &memo, const Editor &ed);

} // namespace cv::gui
