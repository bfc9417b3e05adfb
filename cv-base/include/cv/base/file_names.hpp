#pragma once
// File names that come from outside (a client, a file, the command line),
// checked before the system sees them. The system ends a name at its first
// NUL byte, so "demo.cv-layout.json\0.html" passes a check for ".html" and
// then opens demo.cv-layout.json.

#include <filesystem>
#include <optional>
#include <string>

#include "cv/base/result.hpp"

namespace cv {

// The name as text for a message: each control character (U+0000 to
// U+001F, U+007F to U+009F) written as in JSON, "\u" and four hex digits;
// every other byte as it is.
std::string path_text(const std::filesystem::path &name);

// Why the system cannot open the name as it stands, without the name: "a
// file name cannot hold the control character U+0000"; none when it can.
std::optional<std::string> unopenable_reason(const std::filesystem::path &name);

// The name opens the file it spells out: no NUL byte in it. The error is
// "<path_text>: <unopenable_reason>".
[[nodiscard]] Status check_openable(const std::filesystem::path &name);

// A name for a file that a client, a file or a user asks to be written:
// no control character at all, so that the name written is the name
// checked and the name shown. The error names the first one, "<path_text>:
// a file name cannot hold the control character U+000A".
[[nodiscard]] Status check_output_name(const std::filesystem::path &name);

} // namespace cv
