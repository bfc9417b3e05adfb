#pragma once
// RailModeller part libraries converted into track-library system files:
// naming the systems, describing and repairing the parts, the notes that
// say what needs a hand definition, mirrored twins, shared parts given one
// home, and systems derived from another (`based_on`).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cv/tracklib/part_def.hpp"
#include "cv/tracklib/rm_library.hpp"
#include "cv/tracklib/system_file.hpp"

namespace cv::tracklib::rmlib {

// The part records of one library file and the library's name: the first
// non-empty library name among its records, else empty.
struct RmLibrary {
    std::string name;
    std::vector<RmPart> parts;
};
RmLibrary library_of(std::vector<RmPart> parts);

struct Conversion {
    std::vector<SystemFile> systems; // one per library, in input order
    std::vector<std::string> notes;  // for the user, in the order they arose
};

// All libraries at once: shared parts and derived systems look across them.
// Never fails; every problem becomes a note or a part's note.
Conversion convert_libraries(const std::vector<RmLibrary> &libraries);

// What `rebuild_slip_curves` did: the drawn turn (degrees, absolute) of the
// last curve rebuilt, and the last curve that could not be.
struct SlipOutcome {
    struct NoFit {
        double turn = 0;     // as drawn
        double crossing = 0; // the crossing angle
        double radius = 0;
    };
    std::optional<double> rebuilt_turn;
    std::optional<NoFit> no_fit;
};

// Rebuilds the curves of a single or double slip drawn as single arcs that
// do not turn through the crossing angle, keeping their radius: tangent to
// both straight tracks, with straight lead-in and lead-out between a curve's
// connection ends and the tangent points. Other kinds are left alone.
SlipOutcome rebuild_slip_curves(PartDef &def);

// A Trix H0 C number's Märklin H0 C counterpart: "62…" becomes "24…".
std::optional<std::string> trix_to_maerklin_number(std::string_view part_no);

} // namespace cv::tracklib::rmlib
