#include "cv/i18n/language.hpp"

#include <mutex>
#include <shared_mutex>

#include "system_locale.hpp"

namespace cv::i18n {
namespace {

// The process-wide choice; unset until chosen.
struct Current {
    std::shared_mutex mutex;
    std::optional<Language> lang; // guarded by mutex
};

Current &current() {
    static Current c;
    return c;
}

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
    Current &c = current();
    {
        std::shared_lock lock(c.mutex);
        if (c.lang)
            return *c.lang;
    }
    Language chosen = system_language();
    std::unique_lock lock(c.mutex);
    // A set_language that came in meanwhile wins over the system's choice.
    if (!c.lang)
        c.lang = chosen;
    return *c.lang;
}

void set_language(Language lang) {
    Current &c = current();
    std::unique_lock lock(c.mutex);
    c.lang = lang;
}

} // namespace cv::i18n
