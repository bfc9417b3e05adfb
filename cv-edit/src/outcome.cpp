/*
 * Turns the warnings of an edit into plain texts, in their order, builds the warning for flex of
 * no system, and gives EditOutcome its memberwise copy, move and comparison.
 */
#include "cv/edit/outcome.hpp"

namespace cv::edit {

std::vector<std::string> warning_texts(const std::vector<EditWarning> &warnings) {
    std::vector<std::string> out;
    out.reserve(warnings.size());
    for (const EditWarning &w : warnings)
        out.push_back(w.text);
    return out;
}

EditWarning untyped_flex_warning(std::string_view system) {
    // The system goes in twice: as a named argument beside the warning's id, and inside the ready
    // English text.
    return EditWarning::make("warn-untyped-flex", {{"system", IssueText{std::string(system)}}},
                             std::string(system) + " has no flex track of its own: the flex laid is of no system "
                                                   "and no part number, and the parts list cannot name it");
}

EditOutcome::EditOutcome(const EditOutcome &) = default;
// Being noexcept, the move lets a growing std::vector move outcomes instead of copying them.
EditOutcome::EditOutcome(EditOutcome &&) noexcept = default;
EditOutcome &EditOutcome::operator=(const EditOutcome &) = default;
EditOutcome &EditOutcome::operator=(EditOutcome &&) noexcept = default;
EditOutcome::~EditOutcome() = default;
bool EditOutcome::operator==(const EditOutcome &) const = default;

} // namespace cv::edit
