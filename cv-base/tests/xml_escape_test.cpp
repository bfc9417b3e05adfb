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

} // namespace
} // namespace cv
