/*
 * Tests a kit against a filter by category, group and words, and searches a set of edge ids for
 * the first one the flex routines can adopt.
 */
#include "app/tools/kits.hpp"

#include <algorithm>

#include "cv/base/unicode_case.hpp"
#include "cv/edit/routines.hpp"
#include "cv/tracklib/kit_file.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

namespace kit_list {

bool matches(const Filter &filter, const tracklib::Kit &kit) {
    if (std::find(kBuildingCategories.begin(), kBuildingCategories.end(), kit.category) ==
        kBuildingCategories.end())
        return false;
    if (filter.group && kit.category != *filter.group)
        return false;
    // The spaces between the fields keep a word without spaces from matching across two of them.
    // Just this text is lower-cased, so the filter's words must come in lower case; an empty word
    // list accepts the kit.
    const std::string text =
        lower_unicode(kit.part_no + " " + kit.name + " " + kit.name_en + " " + kit.category);
    return std::all_of(filter.words.begin(), filter.words.end(),
                       [&](const std::string &w) { return text.find(w) != std::string::npos; });
}

} // namespace kit_list

namespace tools {

std::optional<std::string> first_adoptable_edge(const Layout &l, const std::set<std::string> &ids) {
    for (const std::string &id : ids)
        if (edit::flex::can_adopt(l, tracklib::Library::global(), id))
            return id;
    return std::nullopt;
}

} // namespace tools
} // namespace cv::gui
