#include "app/core/files/file_identity.hpp"

#include "cv/layout/file/layout_file.hpp"

namespace cv::gui {

bool changed_on_disk(const Path &file, const FileIdentity &known) {
    return cv::changed_on_disk(file, known, kLayoutFileLimit);
}

} // namespace cv::gui
