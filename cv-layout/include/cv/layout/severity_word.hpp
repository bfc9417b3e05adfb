#pragma once
// The word a finding is printed with by its severity, as cv-sim's lines
// and the server's log write it ("error: t1: ...").

#include <string_view>

#include "cv/layout/issue.hpp"

namespace cv {

// "info", "warning" or "error".
inline std::string_view severity_word(Severity severity) {
    switch (severity) {
    case Severity::hint:
        return "info";
    case Severity::warning:
        return "warning";
    case Severity::contradiction:
        break;
    }
    return "error";
}

} // namespace cv
