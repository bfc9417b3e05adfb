// JSON form of parts-list rows and reference differences (the query "parts").

#include <tuple>

#include "cv/edit/parts.hpp"
#include "cv/json/record.hpp"

namespace cv::json {

// Maps parts-list rows and reference differences to JSON text through two static field tables.
// Each table entry ties a key to a member pointer, and both to_json methods hand the object to
// json::to_text, which works from the table. Renaming a C++ member leaves the JSON unchanged;
// renaming a key string does not.
template <> struct Record<edit::PartsRow> {
    using S = edit::PartsRow;
    static constexpr std::string_view name = "PartsRow";
    static constexpr std::tuple fields{
        req("system", &S::system),
        req("part_no", &S::part_no),
        req("name", &S::name),
        req("count", &S::count),
        opt("flex_mm", &S::flex_mm, Omit::Absent),
        req("owned", &S::owned),
        opt("price", &S::price, Omit::Absent),
        opt("closure", &S::closure, Omit::False),
    };
};

template <> struct Record<edit::PartsDifference> {
    using S = edit::PartsDifference;
    static constexpr std::string_view name = "PartsDifference";
    // Nothing here has an omit rule, so plan and reference both appear in the text even when one
    // side is zero.
    static constexpr std::tuple fields{
        req("part_no", &S::part_no),
        req("name", &S::name),
        req("plan", &S::plan),
        req("reference", &S::reference),
    };
};

} // namespace cv::json

namespace cv::edit {

std::string PartsRow::to_json(bool pretty) const { return json::to_text(*this, pretty); }
std::string PartsDifference::to_json(bool pretty) const { return json::to_text(*this, pretty); }

} // namespace cv::edit
