#pragma once
// Beside the small track systems of the template tests: a flex part, and
// the copy-on-success way the session applies a command.

#include <string>
#include <utility>

#include "cv/edit/apply.hpp"
#include "template_fixtures.hpp"

namespace cv::edit::test {

inline tracklib::PartEntry flex_part(std::string no, double max_len_mm) {
    tracklib::PartEntry e;
    e.part_no = std::move(no);
    tracklib::PartDef d;
    d.kind = tracklib::PartKind::Flex;
    d.max_len_mm = max_len_mm;
    e.def = d;
    return e;
}

// The command in the frame on a copy of the layout, kept only on success.
inline Result<EditOutcome> apply_on_copy(Layout &l, const tracklib::Library &lib,
                                         const EditCommand &c) {
    Layout work = l;
    auto r = apply_command(work, lib, Extensions{}, c);
    if (r)
        l = std::move(work);
    return r;
}

} // namespace cv::edit::test
