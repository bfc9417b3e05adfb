/*
 * Checks how language tags and the locale environment variables lead to a supported language, and
 * that an explicit choice replaces an earlier one. The tag and precedence tables pass their inputs
 * as arguments, whereas system_language reads the process environment. That environment and the
 * current language are shared by the whole program, so a test sets what it relies on before
 * checking.
 */
#include "cv/i18n/language.hpp"

#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>

#include "system_locale.hpp"

namespace cv::i18n {
namespace {

TEST(Language, FromCode) {
    struct Case {
        const char *tag;
        std::optional<Language> lang;
    };
    // Only the leading language part decides, in either case: "de_AT.UTF-8" and "DE-ch" both give
    // German whatever region or charset follows.
    const Case cases[] = {
        {"de", Language::De},        {"de-DE", Language::De}, {"de_AT.UTF-8", Language::De},
        {"DE-ch", Language::De},     {"EN", Language::En},    {"en-GB", Language::En},
        {"fr-FR", std::nullopt},     {"e", std::nullopt},     {"", std::nullopt},
        {"d\xC3\xA9", std::nullopt}, // the second byte does not end a character
        {"\xC3\xA9n", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Language::from_code(c.tag), c.lang) << "'" << c.tag << "'";
    EXPECT_EQ(Language(Language::De).code(), "de");
    EXPECT_EQ(Language(Language::En).code(), "en");
}

TEST(Language, GettextOrder) {
    struct Case {
        const char *language, *lc_all, *lc_messages, *lang;
        std::optional<std::string> chosen;
    };
    // The result is the raw entry, not yet a supported language, so "fr_FR" can be chosen here.
    // Among the locale variables LC_ALL beats LC_MESSAGES, which beats LANG: with en_GB, fr_FR and
    // de_DE the answer is en_GB.
    const Case cases[] = {
        {"", "", "", "", std::nullopt},          {"", "", "", "de_DE.UTF-8", "de_DE.UTF-8"},
        {"", "", "fr_FR", "de_DE", "fr_FR"},     {"", "en_GB", "fr_FR", "de_DE", "en_GB"},
        {"de:en", "", "", "fr_FR.UTF-8", "de"}, // LANGUAGE before the locale
        {":fr:de", "", "", "en_US", "fr"},      // its empty entries are skipped
        {"de", "C", "", "en_US", std::nullopt}, // ... and it is off in the C locale
        {"de", "", "", "C.UTF-8", std::nullopt}, {"de", "", "", "POSIX", std::nullopt},
        {"de", "", "", "", std::nullopt}, // an unset locale is the C locale
        {"::", "", "", "de_CH", "de_CH"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(gettext_language(c.language, c.lc_all, c.lc_messages, c.lang), c.chosen)
            << c.language << "|" << c.lc_all << "|" << c.lc_messages << "|" << c.lang;
}

// The three variables that outrank LANG are cleared first; otherwise a value from the developer's
// shell could decide the result.
TEST(Language, SystemLanguageFromEnvironment) {
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(system_language(), Language::De);
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(system_language(), Language::En); // not spoken here
    ::unsetenv("LANG");
    EXPECT_EQ(system_language(), Language::En);
}

TEST(Language, SetLanguageHolds) {
    ::setenv("LANG", "de_DE.UTF-8", 1);
    // LANG says German at this point, so getting English shows that the explicit choice outranks
    // the system.
    set_language(Language::En);
    EXPECT_EQ(language(), Language::En);
    set_language(Language::De);
    EXPECT_EQ(language(), Language::De);
}

} // namespace
} // namespace cv::i18n
