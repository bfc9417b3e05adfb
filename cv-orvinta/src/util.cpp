/*
 * Follows a path of member names down through a JSON value, and gives each signal kind of the plan
 * the type name sent to Orvinta.
 */
#include "util.hpp"

#include "cv/layout/control.hpp"

namespace cv::ov::detail {

const json::Value *at_path(const json::Value &v, std::initializer_list<std::string_view> path) {
    const json::Value *at = &v;
    for (std::string_view key : path) {
        at = at->find(key);
        // Stops before the next step would go through null; an empty path gives `v` itself.
        if (!at)
            return nullptr;
    }
    return at;
}

std::string_view signal_type(SignalKind k) {
    switch (k) {
    case SignalKind::main:
        return "main_2aspect";
    case SignalKind::main_two:
        return "main_3aspect";
    case SignalKind::distant:
        return "distant_2aspect";
    case SignalKind::distant_two:
        return "distant_3aspect";
    case SignalKind::shunt:
        // Shunt shares the return below the switch, which also serves a value outside the
        // enumerators.
        break;
    }
    return "shunting_2aspect";
}

} // namespace cv::ov::detail
