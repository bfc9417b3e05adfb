// cv-gui: the editor. Logging, the command line and the track library
// first; then the window owns the program until it closes.

#include <cstdio>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "app/core/args.hpp"
#include "app/core/job.hpp"
#include "cv/base/log.hpp"
#include "cv/base/terminal_text.hpp"
#include "cv/tracklib/library.hpp"
#include "host/window.hpp"

int main(int argc, char **argv) {
    cv::init_logging();
    cv::gui::Args args = cv::gui::Args::parse(argc, argv);
    cv::tracklib::enable_user_library();
    for (const std::string &m : cv::tracklib::Library::messages())
        spdlog::info("track library: {}", cv::terminal_text(m));
    const int status = cv::gui::run_window(std::move(args));
    // A drawing or a model read dropped at the end may still run on its
    // thread: the program leaves without the statics' destructors it may
    // be using. Settings and autosave are written by now.
    if (cv::gui::jobs_running() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
