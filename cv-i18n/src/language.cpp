#include "cv/i18n/language.hpp"

#include <mutex>
#include <shared_mutex>

#include "system_locale.hpp"

namespace cv::i18n {
namespace {

std::shared_mutex current_mutex;
std::optional<Language> current; // unset until chosen; guarded by current_mutex

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

} // namespace

std::optional<Language> Language::from_code(std::string_view tag) {
    // The first two bytes must be two whole characters, so both are ASCII.
    if (tag.size() < 2 || static_cast<unsigned char>(tag[0]) >= 0x80 ||
        static_cast<unsigned char>(tag[1]) >= 0x80)
        return std::nullopt;
    char a = ascii_lower(tag[0]), b = ascii_lower(tag[1]);
    if (a == 'e' && b == 'n')
        return Language(En);
    if (a == 'd' && b == 'e')
        return Language(De);
    return std::nullopt;
}

Language system_language() {
    std::optional<std::string> tag = preferred_ui_language();
    std::optional<Language> lang = tag ? Language::from_code(*tag) : std::nullopt;
    return lang.value_or(Language(Language::En));
}

Language language() {
    {
        std::shared_lock lock(current_mutex);
        if (current)
            return *current;
    }
    Language chosen = system_language();
    std::unique_lock lock(current_mutex);
    // A set_language that came in meanwhile wins over the system's choice.
    if (!current)
        current = chosen;
    return *current;
}

void set_language(Language lang) {
    std::unique_lock lock(current_mutex);
    current = lang;
}

} // namespace cv::i18n
