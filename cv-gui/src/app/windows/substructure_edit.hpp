#pragma once
// The substructure window's decisions: the cached substructure, the
// construction values as one merged undo step, the frames' problems as
// text and the three exports.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/edit/frames.hpp"
#include "cv/edit/substructure.hpp"
#include "cv/layout/construction.hpp"
#include "cv/layout/vec.hpp"

namespace cv::gui {

// The substructure of the layout at one revision, which the window reads,
// and the benchwork the plan draws from it (plan mm): per roadbed piece its
// outline (one side along the track, the other back) and centre line, per
// frame its plan line, per riser its place, heading (degrees) and height,
// drawn for `drawn_revision`.
struct SubstructureCache {
    struct Piece {
        std::string name;
        std::vector<Vec2> outline, centre;
        bool operator==(const Piece &) const = default;
    };
    struct Frame {
        std::string name;
        std::vector<Vec2> line;
        bool operator==(const Frame &) const = default;
    };
    struct Riser {
        std::string name;
        Vec2 pos{};
        double heading_deg = 0, height_mm = 0;
        bool operator==(const Riser &) const = default;
    };
    std::uint64_t revision = 0;
    edit::Substructure result;
    std::optional<std::uint64_t> drawn_revision;
    std::vector<Piece> roadbed;
    std::vector<Frame> frames;
    std::vector<Riser> risers;
    bool operator==(const SubstructureCache &) const = default;
};

class Editor;

// The layout's substructure, computed anew only when the layout changed
// since it was last asked for.
const edit::Substructure &cached_substructure(Editor &ed);

// "F3 is 1200 mm long: …" in the current language, whole millimetres.
std::string frame_problem_text(std::string_view id, const edit::FrameIssue &problem);

// The combo box's text key of a preset name: "sub-preset-own" for any name
// that is no preset, the empty one included.
std::string_view preset_label_key(std::string_view preset);

// The layout's construction values, the stationary ones when it has none.
Construction construction_of(const Editor &ed);

// The window's edits of one frame: nothing when `edited` equals `start`;
// otherwise the values (with the preset name dropped when they left the
// preset without choosing another) into the settings, folded into the
// window's previous step when that came less than 1 s before `now` (s).
void set_construction(Editor &ed, Construction edited, const Construction &start,
                      bool preset_chosen, double now);

enum class SubstructureExport : std::uint8_t { TemplatesPdf, TemplatesSvg, CutListCsv };

// The save dialog for the export, then the file: "Saved {path}", the
// system's error or the templates' refusal on the status line.
void export_substructure(Editor &ed, SubstructureExport what);

} // namespace cv::gui
