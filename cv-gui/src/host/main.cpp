// cv-gui: the editor. Logging, the command line and the track library
// first; then the window owns the program until it closes.

#include <spdlog/spdlog.h>

#include "app/core/args.hpp"
#include "cv/base/log.hpp"
#include "cv/tracklib/library.hpp"
#include "host/window.hpp"

int main(int argc, char **argv) {
    cv::init_logging();
    cv::gui::Args args = cv::gui::Args::parse(argc, argv);
    cv::tracklib::enable_user_library();
    for (const std::string &m : cv::tracklib::Library::messages())
        spdlog::info("{}", m);
    return cv::gui::run_window(std::move(args));
}
