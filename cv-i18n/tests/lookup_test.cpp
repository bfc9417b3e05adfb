/*
 * Looks up messages in the embedded catalogues through tr and has_message, and in two small
 * bundles built on the spot through lookup. The current language is one setting for the whole
 * program, so tests whose result depends on it set it first. The last test changes it while other
 * threads are reading.
 */
#include "cv/i18n/lookup.hpp"

#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "bundle.hpp"
#include "cv/i18n/language.hpp"

namespace cv::i18n {
namespace {

// Yes/no values go as the texts "true"/"false"; a bool or a char passed as a
// number would never match their variants.
static_assert(!std::is_constructible_v<ArgValue, bool>);
static_assert(!std::is_constructible_v<ArgValue, char>);
// Container sizes can be passed as counts without a cast.
static_assert(std::is_constructible_v<ArgValue, std::size_t>);

TEST(Lookup, UnknownKeyComesBackInBothLanguages) {
    for (Language lang : {Language::En, Language::De}) {
        set_language(lang);
        EXPECT_EQ(tr("no-such-key"), "no-such-key");
        EXPECT_EQ(tr("no-such-key", {{"n", 1}}), "no-such-key");
    }
    // A text equal to its key doesn't prove that the message is absent, since tr returns the key
    // for a missing one; has_message gives the direct answer.
    EXPECT_TRUE(has_message("menu-file"));
    EXPECT_FALSE(has_message("no-such-key"));
}

TEST(Lookup, FollowsTheCurrentLanguage) {
    set_language(Language::De);
    EXPECT_EQ(tr("menu-file"), "Datei");
    set_language(Language::En);
    EXPECT_EQ(tr("menu-file"), "File");
}

TEST(Lookup, EnglishSelectors) {
    set_language(Language::En);
    struct Case {
        const char *key;
        std::vector<MessageArg> args;
        const char *text;
    };
    // These texts come from the embedded English catalogue, so rewording a message there means
    // changing its row here. With no argument "ev-power" takes its default variant, "off", while
    // "shape-side-n" shows the placeholder {$n}.
    const std::vector<Case> cases = {
        {"status-open-ends", {{"n", 0}}, "No open ends"},
        {"status-open-ends", {{"n", 1}}, "1 open end"},
        {"status-open-ends", {{"n", 2}}, "2 open ends"},
        {"status-open-ends", {{"n", "1"}}, "1 open ends"}, // a text is no plural category
        {"mod-plate-tracks", {{"n", 0}}, "no track"},      // [0] comes before [one]
        {"mod-plate-tracks", {{"n", 1}}, "1 track"},
        {"ev-power", {{"on", "true"}}, "Track power on"},
        {"ev-power", {{"on", "false"}}, "Track power off"},
        {"ev-power", {}, "Track power off"},
        {"ev-contact-regained",
         {{"train", "ICE 3"}, {"pushed", "true"}},
         "ICE 3 has contact again (pushed)"},
        {"ev-contact-regained",
         {{"train", "ICE 3"}, {"pushed", "false"}},
         "ICE 3 has contact again"},
        {"shape-side-n", {}, "Side {$n}"},
        {"shape-side-n", {{"n", 2.5}}, "Side 2.5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tr(c.key, c.args), c.text) << c.key;
}

// Message arguments don't follow the language's decimal sign, unlike fmt_decimal, which writes a
// comma in German. A caller who wants "2,5" in a message has to pass it as text.
TEST(Lookup, NumbersPrintWithAPointInGerman) {
    set_language(Language::De);
    std::string s = tr("shape-side-n", {{"n", 2.5}});
    EXPECT_NE(s.find("2.5"), std::string::npos) << s;
    EXPECT_EQ(s.find("2,5"), std::string::npos) << s;
    EXPECT_NE(s, "Side 2.5"); // and the text is German
}

TEST(Lookup, FallsBackToEnglishThenToTheKey) {
    auto en = build_bundle("en", "both = English both\nonly-en = { $n ->\n"
                                 "    [one] one\n   *[other] many\n}\n");
    auto de = build_bundle("de", "both = Deutsch beide\n");
    ASSERT_TRUE(en.ok() && de.ok());
    // English comes first and German second; lookup picks the bundle by the language's position,
    // so swapping the two would swap the expected texts.
    Bundles b{std::move(en).value(), std::move(de).value()};
    EXPECT_EQ(lookup(b, Language::De, "both", {}), "Deutsch beide");
    EXPECT_EQ(lookup(b, Language::En, "both", {}), "English both");
    std::vector<MessageArg> one{{"n", 1}};
    // German lacks this key, so the English pattern is used and still receives the arguments: n =
    // 1 selects [one]. A key found in neither bundle comes back as it is.
    EXPECT_EQ(lookup(b, Language::De, "only-en", one), "one");
    EXPECT_EQ(lookup(b, Language::De, "neither", one), "neither");
}

// Many first callers at once wait for one build; lookups go on while the
// language changes under them.
TEST(Lookup, ConcurrentLookups) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                std::string s = tr("menu-file");
                // Either text is right, because the main thread may switch the language between
                // any two calls. A failed ASSERT inside the lambda ends only that thread's loop.
                ASSERT_TRUE(s == "File" || s == "Datei") << s;
            }
        });
    // The last round has i = 199, which is odd, so German stays set afterwards.
    for (int i = 0; i < 200; ++i)
        set_language(i % 2 ? Language::De : Language::En);
    // Each thread must be joined before the vector is destroyed; destroying a joinable std::thread
    // terminates the program.
    for (std::thread &t : threads)
        t.join();
}

} // namespace
} // namespace cv::i18n
