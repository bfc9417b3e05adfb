#pragma once
// The platform's answer to "which interface language does the user prefer".

#include <optional>
#include <string>
#include <string_view>

namespace cv::i18n {

// The user's first preferred language tag as the system names it ("de_DE.UTF-8",
// "de-DE"), or none.
std::optional<std::string> preferred_ui_language();

// gettext's choice from its environment variables: the first entry of the
// colon-separated LANGUAGE list, unless the locale (the first non-empty of
// LC_ALL, LC_MESSAGES, LANG) is unset or "C"/"POSIX", which turns LANGUAGE
// off; else the locale itself. An empty view stands for an unset variable.
std::optional<std::string> gettext_language(std::string_view language, std::string_view lc_all,
                                            std::string_view lc_messages, std::string_view lang);

} // namespace cv::i18n
