// The command union's move construction and assignment (see command.cpp).
#include "cv/edit/command.hpp"

namespace cv::edit {

EditCommand::EditCommand(EditCommand &&) noexcept = default;
EditCommand &EditCommand::operator=(EditCommand &&) noexcept = default;

} // namespace cv::edit
