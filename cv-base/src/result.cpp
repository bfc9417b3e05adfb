#include "cv/base/result.hpp"

#include <string_view>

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

namespace {

// A part of the report: each paragraph (a program's own text parts them
// with an empty line, "\n\n") written as `terminal_text`, so that the line
// feeds of the report are the only ones in it, and every paragraph after
// the first indented by `indent`: what a name holds never starts a line.
void append_part(std::string &out, std::string_view text, std::string_view indent) {
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find("\n\n", at);
        out.append(terminal_text(text.substr(at, end == std::string_view::npos ? text.size() - at : end - at)));
        if (end == std::string_view::npos)
            return;
        out.append("\n\n");
        out.append(indent);
        at = end + 2;
    }
}

} // namespace

std::string error_report(const Error &e) {
    std::string out = "Error: ";
    if (e.context.empty()) {
        append_part(out, e.message, "    ");
        return out;
    }
    append_part(out, e.context.back(), "    ");
    out.append("\n\nCaused by:");
    // The causes from the outermost but one down to the message.
    std::vector<const std::string *> causes;
    for (std::size_t i = e.context.size() - 1; i-- > 0;)
        causes.push_back(&e.context[i]);
    causes.push_back(&e.message);
    for (std::size_t i = 0; i < causes.size(); ++i) {
        out.append("\n    ");
        std::string indent = "    ";
        if (causes.size() > 1) {
            const std::string number = std::to_string(i) + ": ";
            out.append(number);
            indent.append(number.size(), ' ');
        }
        append_part(out, *causes[i], indent);
    }
    return out;
}

} // namespace cv
