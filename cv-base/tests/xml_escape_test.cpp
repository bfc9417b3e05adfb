#include "cv/base/xml_escape.hpp"

#include <gtest/gtest.h>

namespace cv {
namespace {

TEST(XmlEscape, MarkupCharactersBecomeEntities) {
    EXPECT_EQ(escape_xml("A&B<C>\"'"), "A&amp;B&lt;C&gt;&quot;'");
    EXPECT_EQ(escape_xml_text("A&B<C>\"'"), "A&amp;B&lt;C&gt;\"'");
    EXPECT_EQ(escape_xml_text("Bahnhof S\u00FCd &amp;"), "Bahnhof S\u00FCd &amp;amp;");
    EXPECT_EQ(escape_xml(""), "");
}

TEST(XmlEscape, ForbiddenCharactersAndBrokenUtf8BecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        std::string in, out;
    } cases[] = {
        {"a\tb\nc\rd", "a\tb\nc\rd"},
        {std::string("a\0b", 3), "a" + r + "b"},
        {"\x01\x1F", r + r},
        {"x\xFFy", "x" + r + "y"},             // a byte that starts no character
        {"\xC3", r},                            // cut short at the end
        {"\xC0\xAF<", r + r + "&lt;"},          // overlong: each byte on its own
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xEF\xBF\xBE", r},                  // U+FFFE
        {"S\u00FCd \U0001F682", "S\u00FCd \U0001F682"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(escape_xml_text(c.in), c.out) << c.in;
        EXPECT_EQ(escape_xml(c.in), c.out) << c.in;
    }
}

} // namespace
} // namespace cv
