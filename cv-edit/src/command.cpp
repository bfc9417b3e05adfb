#include "cv/edit/command.hpp"

namespace cv::edit {

EditCommand::EditCommand(const EditCommand &) = default;
EditCommand::EditCommand(EditCommand &&) noexcept = default;
EditCommand &EditCommand::operator=(const EditCommand &) = default;
EditCommand &EditCommand::operator=(EditCommand &&) noexcept = default;
EditCommand::~EditCommand() = default;
bool EditCommand::operator==(const EditCommand &) const = default;

} // namespace cv::edit
