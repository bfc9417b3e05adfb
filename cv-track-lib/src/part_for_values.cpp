// Library::part_for_values: lookup, values, expansion and the part check of
// a parametric part, in that order.
#include "cv/tracklib/library.hpp"
#include "cv/tracklib/params.hpp"
#include "cv/tracklib/part_check.hpp"

namespace cv::tracklib {

Result<PartDef> Library::part_for_values(std::string_view system, std::string_view part_no,
                                         const ParamValues &given) const {
    auto found = find_part(system, part_no);
    if (!found || !found->entry || !found->def)
        return fail(std::string(part_no) + " is not in the library");
    CV_ASSIGN_OR_RETURN(PartDef def, params::instantiate(*found->entry, *found->def, given));
    if (found->entry->template_value && !found->entry->template_value->is_null())
        if (auto problem = check_part(def))
            return fail(std::move(*problem));
    return def;
}

} // namespace cv::tracklib
