#pragma once
// The substructure under track that does not lie on the baseboard: roadbed
// pieces, risers and the terrain's frames, what they take to buy, their
// templates and the cut list.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/edit/frames.hpp"
#include "cv/edit/paper.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

// A strip of sheet under a stretch of raised track, cut no longer than the
// construction's piece length.
struct RoadbedPiece {
    std::string name;                // "R<n>", numbered over the whole result
    std::vector<Vec2> outline;       // one side along the track, the other back
    std::vector<Vec2> centre;        // along the track, start to end
    std::vector<std::string> with;   // pieces meeting this one where runs end
    std::optional<std::string> next; // the following piece of the same run
    double length_mm = 0;            // along the track
    double width_mm = 0;
    double z_from_mm = 0; // rail height at the start and the end
    double z_to_mm = 0;
    std::array<double, 2> extent_mm{}; // length and width, aligned with the chord
    bool operator==(const RoadbedPiece &) const = default;
};

// A post from the board top to the underside of the roadbed.
struct Riser {
    std::string name;  // "S<n>"
    std::string piece; // the roadbed piece it carries
    Vec2 pos;
    double heading_deg = 0;
    double length_mm = 0;
    double base_mm = 0; // board top; 0 off the boards
    bool operator==(const Riser &) const = default;
};

// A former under a terrain profile line, as the frame builder makes it. Its
// own plane: x along the frame, y the height (mm).
struct SubstructureFrame {
    std::string name;
    std::string note;         // the profile's name
    std::size_t cut_outs = 0; // over hidden track
    Vec2 lo;                  // bounds of the outline
    Vec2 hi;
    std::vector<Vec2> outline{};              // closed
    std::vector<std::vector<Vec2>> cutouts{}; // closed holes
    std::vector<FrameIssue> issues{};         // against the construction's sheet
    bool operator==(const SubstructureFrame &) const = default;
};

// What to buy for the substructure.
struct SubstructureMaterial {
    double roadbed_m2 = 0;    // roadbed pieces and frames by their extents
    std::uint64_t sheets = 0; // with a fifth more for offcuts
    double riser_m = 0;
    bool operator==(const SubstructureMaterial &) const = default;
};

// The cutting plan: every piece and frame laid flat in rows under its label.
struct CuttingPlan {
    std::string body; // SVG elements, one a line, in plan millimetres
    double width_mm = 0;
    double height_mm = 0;
};

struct Substructure {
    std::vector<RoadbedPiece> roadbed;
    std::vector<Riser> risers;
    std::vector<SubstructureFrame> frames;
    bool operator==(const Substructure &) const = default;

    // Rows of items no wider than `width_limit_mm` unless an item alone is
    // wider; at least 30 × 30 mm.
    CuttingPlan svg_body(const Layout &l, double width_limit_mm) const;
    // One SVG document of the whole plan, sized in millimetres.
    std::string svg(const Layout &l) const;
    // The plan at 1:1 on landscape pages of the paper that overlap by 10 mm,
    // with alignment crosses every 100 mm: the SVG of each page, row by row.
    // Fails beyond 10000 pages or on paper too small for a page.
    Result<std::vector<std::string>> paper_pages(const Layout &l, const Paper &paper) const;
    // Those pages as one PDF document.
    Result<std::string> svg_on_paper(const Layout &l, const Paper &paper) const;
    SubstructureMaterial material(const Layout &l) const;
};

// One part to cut; every field is text.
struct CutListRow {
    std::string kind; // "roadbed", "riser" or "frame"
    std::string id;
    std::string material;
    std::string size_mm; // "a × b × c"
    std::string note;
    bool operator==(const CutListRow &) const = default;
};

namespace substructure {

// Samples per edge and riser stations per run are bounded so that a huge
// length from a file cannot exhaust memory: the step is widened instead.
inline constexpr std::size_t kMaxEdgeSamples = 100000;
inline constexpr std::size_t kMaxRunStations = 100000;

// The roadbed and risers under the layout's raised track, and the frames of
// the terrain's frame profiles (reads only).
Substructure compute(const Layout &l, const tracklib::Library &lib);

// Roadbed rows, then risers, then frames, with the construction's materials.
std::vector<CutListRow> cut_list(const Layout &l, const Substructure &s);

// "kind;id;material;size_mm;note" and one line per row, each line ending in LF.
// A cell starting with '=', '+', '-' or '@' gets a leading "'".
std::string cut_list_csv(const std::vector<CutListRow> &rows);

} // namespace substructure

} // namespace cv::edit
