#pragma once
// Which track systems a layout uses, and the system of one piece. Part
// numbers alone do not say it: systems share numbers, inherit parts through
// `based_on`, and imported plans often record only the number.

#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cv/edit/routines.hpp"

namespace cv {
struct Layout;
struct Edge;
namespace tracklib {
class Library;
}

namespace edit {

// `systems_used` (cv/edit/routines.hpp) worked out from what it looks at:
// the layout's part numbers (each noted by `note_part_number`: blanks cut,
// none empty, no flex) and the systems of its added pieces in the order of
// their first piece.
void note_part_number(std::set<std::string, std::less<>> &part_numbers, std::string_view part_no);
std::vector<std::string> systems_of_parts(const tracklib::Library &lib,
                                          std::set<std::string, std::less<>> part_numbers,
                                          const std::vector<std::string> &added_systems);


// `system_of_piece` for every piece of one layout, with the systems it uses
// preferred: the added pieces are looked up by id in a table made once, not
// in the list for every edge. Holds the library and a copy of what it needs
// of the layout. The system of each part number is looked up once (a club
// plan has thousands of edges of a few dozen part numbers, and the lookup
// compares names in the library); so `of` is for one thread at a time.
class PieceSystems {
public:
    PieceSystems(const tracklib::Library &lib, const Layout &l);
    // With systems of one's own preferred.
    PieceSystems(const tracklib::Library &lib, const Layout &l, std::vector<std::string> preferred);
    std::string of(const Edge &e) const;
    // Becomes the systems of a layout with the same systems preferred whose
    // added pieces differ from those of the last by the entries with ids
    // `went` and those `came` (id, system); false, and unchanged, when an id
    // is had by more than one entry (which one counts is the list's to say).
    bool renew_added(std::span<const std::string_view> went,
                     std::span<const std::pair<std::string_view, std::string_view>> came);
    // The systems preferred: the layout's (`systems_used`) or one's own.
    const std::vector<std::string> &preferred() const { return preferred_; }

private:
    const tracklib::Library &lib_;
    std::vector<std::string> preferred_;
    std::unordered_map<std::string, std::string> added_; // piece id -> system, the first entry
    bool added_once_ = true;                             // no id had two entries
    mutable std::unordered_map<std::string, std::string> of_part_; // part number -> system, as asked
};

} // namespace edit
} // namespace cv
