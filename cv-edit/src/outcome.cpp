#include "cv/edit/outcome.hpp"

namespace cv::edit {

EditOutcome::EditOutcome(const EditOutcome &) = default;
EditOutcome::EditOutcome(EditOutcome &&) noexcept = default;
EditOutcome &EditOutcome::operator=(const EditOutcome &) = default;
EditOutcome &EditOutcome::operator=(EditOutcome &&) noexcept = default;
EditOutcome::~EditOutcome() = default;
bool EditOutcome::operator==(const EditOutcome &) const = default;

} // namespace cv::edit
