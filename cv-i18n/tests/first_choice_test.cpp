// The current language before anyone has set it. Its own program, so that no
// other test has chosen one first.

#include <cstdlib>

#include <gtest/gtest.h>

#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"

namespace cv::i18n {
namespace {

TEST(FirstChoice, SystemLanguageIsTakenAndKept) {
    ::unsetenv("LANGUAGE");
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(language(), Language::En); // French is not spoken here
    EXPECT_EQ(tr("menu-file"), "File");
    // Kept: a later change of the system does not change it.
    ::setenv("LANG", "de_DE.UTF-8", 1);
    EXPECT_EQ(language(), Language::En);
    set_language(Language::De);
    EXPECT_EQ(language(), Language::De);
}

} // namespace
} // namespace cv::i18n
