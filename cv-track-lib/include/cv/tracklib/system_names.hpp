#pragma once
// Naming a track system that the library does not have: the names a
// person most likely meant, so that "Märklin C" points at "Maerklin H0 C".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cv::tracklib {

class Library;

// Up to `count` of the library's system names, nearest `name` first: by
// how many of its words (any case, umlauts as "ae", "oe", "ue", "ss") a
// system's name holds, with one typo allowed in a word of four letters or
// more, then by the edit distance of the whole names so folded.
std::vector<std::string> nearest_system_names(const Library &lib, std::string_view name,
                                              std::size_t count = 3);

// "no track system \"<name>\"; the nearest: A, B, C".
std::string unknown_system_text(const Library &lib, std::string_view name);

} // namespace cv::tracklib
