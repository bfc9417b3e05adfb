#pragma once
// Names of a layout enumeration's values other than the files' own: those
// are `json::name` (codecs.hpp).

#include <string_view>

#include "cv/layout/control.hpp"

namespace cv {

// The model of the signal kit that stands for a signal of kind `k` in the
// built-in kit catalogue (maker "DB"): "signal-hp-1" … "signal-sh".
std::string_view signal_kit_part_no(SignalKind k);

} // namespace cv
