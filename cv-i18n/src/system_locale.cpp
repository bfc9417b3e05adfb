/*
 * Reads four environment variables and passes them to a function whose choice depends on its
 * arguments alone. The tag comes back as written, codeset included.
 */
#include "system_locale.hpp"

#include <cstdlib>

namespace cv::i18n {

std::optional<std::string> gettext_language(std::string_view language, std::string_view lc_all,
                                            std::string_view lc_messages, std::string_view lang) {
    std::string_view locale = !lc_all.empty() ? lc_all : !lc_messages.empty() ? lc_messages : lang;
    if (locale.empty())
        return std::nullopt;
    // A locale name may carry a codeset or modifier: "C.UTF-8", "POSIX".
    std::string_view base = locale.substr(0, locale.find_first_of(".@"));
    if (base == "C" || base == "POSIX")
        return std::nullopt;
    // Empty entries are skipped: ":de:en" gives "de", while ":" or an empty list falls through to
    // the locale itself.
    while (!language.empty()) {
        std::size_t colon = language.find(':');
        std::string_view first = language.substr(0, colon);
        if (!first.empty())
            return std::string(first);
        if (colon == std::string_view::npos)
            break;
        language.remove_prefix(colon + 1);
    }
    return std::string(locale);
}

std::optional<std::string> preferred_ui_language() {
    auto env = [](const char *name) -> std::string_view {
        const char *v = std::getenv(name);
        // getenv returns null for an unset variable, and a string_view must not be built from
        // null.
        return v ? v : "";
    };
    return gettext_language(env("LANGUAGE"), env("LC_ALL"), env("LC_MESSAGES"), env("LANG"));
}

} // namespace cv::i18n
