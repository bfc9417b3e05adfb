#pragma once
// Which track systems a layout uses, and the system of one piece. Part
// numbers alone do not say it: systems share numbers, inherit parts through
// `based_on`, and imported plans often record only the number.

#include <string>
#include <vector>

namespace cv {
struct Layout;
struct Edge;
namespace tracklib {
class Library;
}

// The settings' `systems` when chosen; else the systems that define the most
// of the layout's part numbers, greedily (a tie goes to the later system in
// library order), then the systems of added pieces not yet named.
std::vector<std::string> systems_used(const Layout &l, const tracklib::Library &lib);

// An added piece's own system; else the first of `preferred`, then of the
// library, that finds the part (inherited parts count); "?" when none does.
std::string system_of_piece(const tracklib::Library &lib, const Layout &l, const Edge &e,
                            const std::vector<std::string> &preferred);

} // namespace cv
