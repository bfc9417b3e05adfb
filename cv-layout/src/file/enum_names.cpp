/*
 * Maps each signal kind to its kit's part number; a value outside the enumerators gets the same
 * number as main.
 */
#include "cv/layout/file/enum_names.hpp"

namespace cv {

std::string_view signal_kit_part_no(SignalKind k) {
    switch (k) {
    case SignalKind::main:
        return "signal-hp-1";
    case SignalKind::main_two:
        return "signal-hp-2";
    case SignalKind::distant:
        return "signal-vr-1";
    case SignalKind::distant_two:
        return "signal-vr-2";
    case SignalKind::shunt:
        return "signal-sh";
    }
    return "signal-hp-1";
}

} // namespace cv
