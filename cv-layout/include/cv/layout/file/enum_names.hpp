#pragma once
// The written names of the layout file's enumerations, for texts that show
// a value the way the file names it (the parts list, the viewers' looks).

#include <string_view>

#include "cv/layout/control.hpp"
#include "cv/layout/track.hpp"

namespace cv {

// "granite", "brown_grey", …: the name the layout file writes.
std::string_view file_name(BallastColour c);

// The model of the signal kit that stands for a signal of kind `k` in the
// built-in kit catalogue (maker "DB"): "signal-hp-1" … "signal-sh".
std::string_view signal_kit_part_no(SignalKind k);

} // namespace cv
