// The special members of the command union, defaulted in three sources:
// for 106 payloads each of them is a large instantiation, and one file
// holding all of them took longer to compile than any other. This one
// holds the copy, the destructor and the comparison.
#include "cv/edit/command.hpp"

namespace cv::edit {

EditCommand::EditCommand(const EditCommand &) = default;
EditCommand::~EditCommand() = default;
bool EditCommand::operator==(const EditCommand &) const = default;

} // namespace cv::edit
