/*
 * Chooses which building kits a list shows and in what order, by ranking each kit's category
 * against kBuildingCategories. The filter, the sort and the group list share that rank, so a
 * category missing from the array is neither accepted nor offered as a group. The parts returned
 * point into the caller's kit files, which must outlive them. A separate search picks the edge the
 * Flex tool may adopt.
 */
#include "app/canvas/tools/kits.hpp"

#include <algorithm>

#include "cv/base/unicode_case.hpp"
#include "cv/edit/routines.hpp"
#include "cv/tracklib/kit_file.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::gui {

namespace kit_list {

namespace {

// A category not in the array ranks as the array's size: "station" gives 0, "road_vehicle" 7 and
// an unknown one 8.
std::size_t category_rank(std::string_view category) {
    return static_cast<std::size_t>(
        std::find(kBuildingCategories.begin(), kBuildingCategories.end(), category) -
        kBuildingCategories.begin());
}

} // namespace

bool accepts(std::string_view maker, const tracklib::Kit &kit,
             const std::optional<std::string> &group, std::span<const std::string> words) {
    if (category_rank(kit.category) == kBuildingCategories.size())
        return false;
    if (group && kit.category != *group)
        return false;
    if (words.empty())
        return true;
    // Only the kit's text is lower-cased, so callers must pass lower-case words. The blanks keep a
    // word from matching across the end of one field and the start of the next.
    const std::string text = lower_unicode(std::string(maker) + " " + kit.part_no + " " + kit.name +
                                           " " + kit.name_en + " " + kit.category);
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string &w) { return text.find(w) != std::string::npos; });
}

std::vector<Part> parts(std::span<const tracklib::KitFile *const> files,
                        const std::optional<std::string> &group, std::span<const std::string> words) {
    std::vector<Part> out;
    for (const tracklib::KitFile *f : files)
        for (const tracklib::Kit &k : f->kits)
            if (accepts(f->maker, k, group, words))
                out.push_back(Part{f, &k});
    return out;
}

void sort_for_list(std::vector<Part> &list) {
    std::stable_sort(list.begin(), list.end(), [](const Part &a, const Part &b) {
        const std::size_t ra = category_rank(a.kit->category), rb = category_rank(b.kit->category);
        if (ra != rb)
            return ra < rb;
        return a.kit->name < b.kit->name;
    });
}

std::vector<std::string> groups_present(std::span<const tracklib::KitFile *const> files) {
    // One flag per category folds duplicates together and lets the output follow the display
    // order, whatever order the files have.
    std::vector<bool> seen(kBuildingCategories.size(), false);
    for (const tracklib::KitFile *f : files)
        for (const tracklib::Kit &k : f->kits)
            if (const std::size_t r = category_rank(k.category); r < seen.size())
                seen[r] = true;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (seen[i])
            out.emplace_back(kBuildingCategories[i]);
    return out;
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
