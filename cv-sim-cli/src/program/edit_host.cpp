#include "program/edit_host.hpp"

namespace cv::program {

std::unique_ptr<server::EditHost> headless_session(const tracklib::Library &lib, Layout layout,
                                                   std::optional<std::filesystem::path> layout_path,
                                                   TrainsFile trains,
                                                   std::optional<std::filesystem::path> trains_path) {
    edit::EditSession s(lib, std::move(layout), std::move(layout_path));
    // Trains without a file: the session saves the layout and then tells
    // that the vehicle changes are not saved; a layout that cannot be
    // written is told as such.
    s.set_trains(std::move(trains), trains_path.value_or(std::filesystem::path()));
    return std::make_unique<server::SessionHost>(std::move(s));
}

} // namespace cv::program
