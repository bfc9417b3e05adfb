#include "cv/base/result.hpp"

#include "cv/base/terminal_text.hpp"

namespace cv {

std::string_view error_prefix(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::io:
        return "i/o: ";
    case ErrorKind::json:
        return "json: ";
    case ErrorKind::other:
        break;
    }
    return "";
}

// Every part is written as `terminal_text`, so that the line feeds of the
// report are the only ones in it.
std::string error_report(const Error &e) {
    std::string out = "Error: ";
    if (e.context.empty()) {
        out.append(terminal_text(e.message));
        return out;
    }
    out.append(terminal_text(e.context.back()));
    out.append("\n\nCaused by:");
    // The causes from the outermost but one down to the message.
    std::vector<const std::string *> causes;
    for (std::size_t i = e.context.size() - 1; i-- > 0;)
        causes.push_back(&e.context[i]);
    causes.push_back(&e.message);
    for (std::size_t i = 0; i < causes.size(); ++i) {
        out.append("\n    ");
        if (causes.size() > 1) {
            out.append(std::to_string(i));
            out.append(": ");
        }
        out.append(terminal_text(*causes[i]));
    }
    return out;
}

} // namespace cv
