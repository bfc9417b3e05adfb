#pragma once
// Text from files and clients on its way to a terminal or a log line.

#include <string>
#include <string_view>

namespace cv {

// `s` with every control character written as an escape, so that no name
// can end a line, start a forged one or send the terminal a command: line
// feed, carriage return and tab as "\n", "\r", "\t", every other one
// (U+0000 to U+001F, U+007F to U+009F) as in JSON, "\u001b". So are the
// characters that reorder or hide what follows them: the bidirectional
// controls U+202A to U+202E and U+2066 to U+2069, the separators U+2028 and
// U+2029, U+200B and U+FEFF ("\u202e"). Bytes that are not UTF-8 stay as
// they are.
std::string terminal_text(std::string_view s);

} // namespace cv
