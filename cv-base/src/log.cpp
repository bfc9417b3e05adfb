/*
 * Sets up the default spdlog logger on stderr, at info level unless CV_LOG names another.
 */
#include "cv/base/log.hpp"

#include <cstdlib>
#include <mutex>
#include <string>

#include <spdlog/sinks/stdout_color_sinks.h>

namespace cv {

void init_logging() {
    // Later calls do nothing: spdlog throws when a logger name is registered twice.
    static std::once_flag once;
    std::call_once(once, [] {
        auto logger = spdlog::stderr_color_mt("corvane");
        spdlog::set_default_logger(logger);
        spdlog::level::level_enum level = spdlog::level::info;
        if (const char *env = std::getenv("CV_LOG"); env && *env) {
            // from_str gives `off` for unknown names; keep info then.
            const std::string name(env);
            auto parsed = spdlog::level::from_str(name);
            // CV_LOG=loud parses to off without being spelled "off", so info stays.
            if (parsed != spdlog::level::off || name == "off")
                level = parsed;
        }
        spdlog::set_level(level);
    });
}

} // namespace cv
