#pragma once
// Why track cannot attach at an end, in the words the layout's edits use:
// "p19.B is not an open end; its open end is p19.A". The layout's edits
// find the piece's open ends in the layout (`not_open_end_text` of
// join.hpp); a client of the server has only the open ends it was sent.

#include <string>
#include <string_view>
#include <vector>

namespace cv {

// For `end` written "p19.B", its piece's id and the piece's open ends
// written the same way, in the order they are named; "p19 has no open end"
// when there is none.
std::string not_open_end_text(std::string_view end, std::string_view piece,
                              const std::vector<std::string> &open);

} // namespace cv
