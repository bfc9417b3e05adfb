#pragma once
// What the inspector's track page shows of the selected edges, found once
// per selection and plan and kept: with the whole plan selected the page
// would otherwise walk ten thousand edges every frame for its total, its
// flag boxes, its support, level and template rows. The memo keys on the
// selection facts' serial, which grows with any change of the selection
// or the plan.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/inspector/inspect.hpp"
#include "cv/layout/levels.hpp"

namespace cv::gui {

class Editor;

namespace inspect {

struct TrackFacts {
    // The selected ids, as the rows' commands take them.
    std::set<std::string> ids;
    // The found edges' lengths summed.
    double total_mm = 0;
    FlagState tunnel, catenary, closure;
    // `span_kit_labels` of the ids.
    std::vector<std::string> span_labels;
    // The distinct levels of the found edges, in the ids' order.
    std::vector<LevelKey> levels;
    // The first of the plan's templates with a piece among the ids.
    std::optional<std::size_t> template_index;
    bool operator==(const TrackFacts &) const = default;
};

// The page's facts of the editor's selection as it stands, found afresh.
TrackFacts find_track_facts(const Editor &ed);

// The kept facts and the editor, selection and selection facts they were
// found for. The selection's serial is unique in the process for a
// non-empty set, so one memo may serve editors in turn. Derived only: two
// memos compare equal whatever they keep, so the record that holds one
// equals its fresh state.
struct TrackFactsMemo {
    bool found = false;
    const Editor *editor = nullptr;
    std::uint64_t selection = 0; // `EdgeSelection::serial`
    std::uint64_t serial = 0;    // `SelectionFacts::serial`
    std::shared_ptr<const TrackFacts> facts;
    bool operator==(const TrackFactsMemo &) const { return true; }
};

// The facts of the editor's selection, found again only when the selection
// or the plan changed since `memo` kept them. Shared: a page holds its
// frame's facts while its rows change the plan.
std::shared_ptr<const TrackFacts> track_facts(TrackFactsMemo &memo, const Editor &ed);

} // namespace inspect
} // namespace cv::gui
