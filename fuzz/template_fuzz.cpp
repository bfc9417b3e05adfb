// Parametric templates from the user's library files: the first line is an
// expression, the rest a template; neither may crash or hang.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cv/json/parse.hpp"
#include "cv/tracklib/params.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char *>(data), size);
    const cv::tracklib::ParamValues values{{"a", 1.5}, {"length", 60}, {"angle", 30}};
    std::size_t nl = text.find('\n');
    (void)cv::tracklib::params::evaluate(text.substr(0, nl), values);
    if (nl == std::string_view::npos)
        return 0;
    auto tmpl = cv::json::parse(text.substr(nl + 1));
    if (tmpl.ok())
        (void)cv::tracklib::params::expand_template(*tmpl, values);
    return 0;
}
