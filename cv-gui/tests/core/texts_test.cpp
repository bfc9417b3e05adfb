// Texts made from numbers and records: drag values, event arguments, slugs,
// the recent-files menu, section addresses, JSON lists, checklist lines and
// part numbers, in English and German where numbers appear.

#include <gtest/gtest.h>

#include "app/core/texts.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/numbers.hpp"
#include "cv/json/parse.hpp"

namespace cv::gui {
namespace {

// Checks the functions that turn numbers, JSON values and layout records into display text, mostly
// as tables of inputs with the English and German results side by side. The functions read the
// current language from a setting shared by the whole process, so the tests switch it with
// german() just before a call. TearDown puts English back even when a test stops early, which
// keeps one test's language out of the next.
class Texts : public ::testing::Test {
  protected:
    void TearDown() override { i18n::set_language(i18n::Language::En); }
    static void german(bool on) {
        i18n::set_language(on ? i18n::Language::De : i18n::Language::En);
    }
};

json::Value parsed(std::string_view text) {
    auto v = json::parse(text);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. A
    // failed parse is recorded and the caller goes on with a default value.
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? *v : json::Value();
}

// An edit's label counts in the plural forms of the language: a whole
// number reaches the message as a number.
TEST_F(Texts, IssueTextsSelectTheirPluralForms) {
    // The count is passed as a number with no decimals, so that the message can choose its form by
    // it: 1 gives "einem Abstellgleis", 2 gives "2 Abstellgleisen".
    const auto oval = [](double sidings) {
        return issue_text("ed-oval-loop-sidings",
                          {{"r", IssueNum{360, 0}}, {"sidings", IssueNum{sidings, 0}}}, "");
    };
    german(true);
    EXPECT_EQ(oval(1), "Oval R360 mit Ausweichgleis und einem Abstellgleis");
    EXPECT_EQ(oval(2), "Oval R360 mit Ausweichgleis und 2 Abstellgleisen");
    german(false);
    EXPECT_EQ(oval(1), "Oval R360 with passing loop and 1 siding");
    EXPECT_EQ(oval(2), "Oval R360 with passing loop and 2 sidings");
    // A measure that is not whole keeps its digits.
    EXPECT_EQ(issue_text("ed-oval", {{"r", IssueNum{359.6, 0}}}, ""), "Oval R360");
}

TEST_F(Texts, DragValues) {
    struct Case {
        double value;
        std::size_t min, max;
        std::string en, de;
    };
    // The two limits bound the decimals tried: 1/3 with at most 2 gives 0.33, while 12.5 needs
    // only one of the three it may use.
    const Case cases[] = {
        {12.5, 0, 3, "12.5", "12,5"},
        {3.0, 0, 2, "3", "3"},
        {1.0 / 3, 0, 2, "0.33", "0,33"},
        {-0.25, 0, 6, "-0.25", "-0,25"},
        // The least decimals count even where fewer would do.
        {3.0, 2, 4, "3.00", "3,00"},
        // A start past the end is the end.
        {2.5, 5, 1, "2.5", "2,5"},
        {0.1 + 0.2, 0, 40, "0.3", "0,3"},
        // Small magnitudes match within the tolerance.
        {1e-7, 0, 3, "0", "0"},
    };
    for (const Case &c : cases) {
        german(false);
        EXPECT_EQ(drag_value_text(c.value, c.min, c.max), c.en) << c.value;
        german(true);
        const std::string de = drag_value_text(c.value, c.min, c.max);
        EXPECT_EQ(de, c.de) << c.value;
        // What German shows reads back as the value.
        auto back = i18n::parse_number(de);
        ASSERT_TRUE(back) << de;
        // The shown text is rounded, so it reads back only nearly: 0,33 for 1/3 is off by about
        // 0.0033. The margin covers half a unit of the second decimal, 0.005.
        EXPECT_NEAR(*back, c.value, 0.006);
    }
    german(false);
    EXPECT_EQ(drag_value_text(2.5, 20, 40), "2.5000000000000000"); // 16 decimals at most
}

TEST_F(Texts, EventValuesAndJsonLists) {
    struct Case {
        std::string json;
        std::string en, de;
    };
    // Whole numbers up to the signed 64-bit maximum stay exact. 18446744073709551615 is beyond it
    // and is shown as a double, which rounds it up by one and adds the decimal. Only a number
    // standing alone gets the German comma; inside a list or object the text stays JSON.
    const Case cases[] = {
        {"12", "12", "12"},
        {"-2", "-2", "-2"},
        {"12.5", "12.5", "12,5"},
        {"3.0", "3.0", "3,0"},
        {"9223372036854775807", "9223372036854775807", "9223372036854775807"},
        {"18446744073709551615", "18446744073709551616.0", "18446744073709551616,0"},
        {"\"x y\"", "x y", "x y"},
        {"true", "true", "true"},
        {"null", "null", "null"},
        {"[1,2]", "[1,2]", "[1,2]"},
        {"{\"a\":1.5}", "{\"a\":1.5}", "{\"a\":1.5}"},
    };
    for (const Case &c : cases) {
        const json::Value v = parsed(c.json);
        german(false);
        EXPECT_EQ(event_value_text(v), c.en) << c.json;
        german(true);
        EXPECT_EQ(event_value_text(v), c.de) << c.json;
    }
    const json::Value list = parsed("[1, -2, 2.5, \"x\", true]");
    german(false);
    EXPECT_EQ(json_list_text(list), (std::vector<std::string>{"1", "-2", "2.5", "x", "true"}));
    german(true);
    // Here the elements are made into texts one by one, so 2.5 does get its comma, unlike a number
    // inside a list shown as a single value.
    EXPECT_EQ(json_list_text(list)[2], "2,5");
}

TEST_F(Texts, SlugsRecentFilesAndLabels) {
    std::string slug;
    to_slug("Weiche 1/2", slug);
    EXPECT_EQ(slug, "Weiche-1-2");
    // Emptied so that the second result holds nothing of the first.
    slug.clear();
    // The letter ä is two bytes in UTF-8, yet the slug gets a single dash for it.
    to_slug("Gebäude", slug);
    EXPECT_EQ(slug, "Geb-ude");

    // Both kinds of separator are cut at, whatever system the test runs on. "C:\\" has nothing
    // after its last separator, so the whole path serves as its label.
    const std::vector<std::string> recent{"C:\\plans\\yard.cv-layout.json",
                                          "/home/u/oval.cv-layout.json", "C:\\", "plain"};
    const auto entries = recent_menu_entries(recent);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].label, "yard.cv-layout.json");
    // Only the label is shortened; the entry keeps the full path.
    EXPECT_EQ(entries[0].path, recent[0]);
    EXPECT_EQ(entries[1].label, "oval.cv-layout.json");
    EXPECT_EQ(entries[2].label, "C:\\");
    EXPECT_EQ(entries[3].label, "plain");

    Layout l;
    Section with, without;
    with.id = "s1";
    with.address = 12;
    without.id = "s2";
    l.sections = {with, without};
    // s9 is not in the layout and reads the same as a section without an address.
    const std::vector<std::string> ids{"s1", "s2", "s9"};
    EXPECT_EQ(section_address_labels(l, ids),
              (std::vector<std::string>{"s1 (12)", "s2 (no address)", "s9 (no address)"}));

    Edge e;
    e.id = "e1";
    // The blanks and the tab around the number must not reach the list.
    e.source.part_no = "  24188\t";
    l.edges = {e};
    EXPECT_EQ(used_part_numbers(l), (std::vector<std::string>{"24188"}));

    // The lines come out by name, blocks before sensors, although they are given the other way
    // round.
    EXPECT_EQ(checklist_lines({{"sensors", {3, 5}}, {"blocks", {0, 2}}}),
              (std::vector<std::string>{"blocks 0/2", "sensors 3/5"}));

    german(true);
    // The second number is the count of decimals: 2.26 with one becomes 2.3, written 2,3 in
    // German. The arguments keep their order.
    const IssueArgs args{{"r", IssueNum{2.26, 1}}, {"id", IssueText{"t3"}}};
    EXPECT_EQ(issue_arguments(args),
              (std::vector<std::pair<std::string, std::string>>{{"r", "2,3"}, {"id", "t3"}}));
}

} // namespace
} // namespace cv::gui
