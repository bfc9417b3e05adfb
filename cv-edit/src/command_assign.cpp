// The command union's copy assignment (see command.cpp).
#include "cv/edit/command.hpp"

namespace cv::edit {

EditCommand &EditCommand::operator=(const EditCommand &) = default;

} // namespace cv::edit
