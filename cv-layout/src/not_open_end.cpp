/*
 * Builds the message that an end is not open, followed by the piece's open ends in the order
 * given, or a note that it has none.
 */
#include "cv/layout/not_open_end.hpp"

#include <fmt/format.h>

namespace cv {

std::string not_open_end_text(std::string_view end, std::string_view piece,
                              const std::vector<std::string> &open) {
    std::string out = fmt::format("{} is not an open end; ", end);
    if (open.empty())
        return out + fmt::format("{} has no open end", piece);
    out += open.size() == 1 ? "its open end is " : "its open ends are ";
    for (std::size_t i = 0; i < open.size(); ++i)
        out += (i ? ", " : "") + open[i];
    return out;
}

} // namespace cv
