// The scale row and its texts; the number field's typed input.

#include <gtest/gtest.h>
#include <imgui.h>

#include "app_fixture.hpp"
#include "cv/i18n/language.hpp"
#include "harness/driver.hpp"
#include "ui/widgets/widgets.hpp"

namespace cv::gui::test {
namespace {

TEST(ScaleText, PresetsNamesAndNumbers) {
    i18n::set_language(i18n::Language::En);
    const struct {
        double n;
        const char *en, *de;
    } cases[] = {
        {87, "1:87 (H0)", "1:87 (H0)"},
        {22.5, "1:22.5 (II, IIm/G)", "1:22,5 (II, IIm/G)"},
        {29, "1:29", "1:29"}, // a preset named by its own ratio
        {100, "1:100", "1:100"},
        {87.0000005, "1:87.0 (H0)", "1:87,0 (H0)"}, // named within 1e-6, written with a decimal
        {48, "1:48 (0 US)", "1:48 (0 US)"},
    };
    for (const auto &c : cases) {
        i18n::set_language(i18n::Language::En);
        EXPECT_EQ(ui::scale_text(c.n), c.en) << c.n;
        i18n::set_language(i18n::Language::De);
        EXPECT_EQ(ui::scale_text(c.n), c.de) << c.n;
    }
    i18n::set_language(i18n::Language::En);
    EXPECT_EQ(ui::format_ratio(160), "160");
    EXPECT_EQ(ui::format_ratio(22.54), "22.5");
}

using ScaleRow = AppTest;

TEST_F(ScaleRow, TypedValuesStayInRangeAndPresetsReportChanges) {
    App &a = start({"--no-start"});
    Driver d(a);
    double n = 87;
    int changes = 0;
    d.extra = [&] { changes += ui::labelled_number("scale", n) ? 1 : 0; };
    d.frames(2);
    EXPECT_EQ(d.widget("scale").value, "1:87 (H0)");
    EXPECT_EQ(d.widget("scale-n").value, "87");

    const struct {
        const char *typed;
        double stored;
    } typed[] = {{"1000", 500}, {"3", 5}, {"22,5", 22.5}, {"45", 45}};
    for (const auto &t : typed) {
        d.click("scale-n");
        d.frame(); // the text field takes the focus
        EXPECT_EQ(d.widget("scale-n").state, "typing,hovered,active");
        d.type(t.typed);
        d.key(Key::Enter);
        d.frame();
        EXPECT_EQ(n, t.stored) << t.typed;
        EXPECT_EQ(d.widget("scale-n").state, "hovered") << "back to a drag field";
    }
    EXPECT_EQ(changes, 4);

    // Escape drops the typed text.
    d.click("scale-n");
    d.frame();
    d.type("200");
    d.key(Key::Escape);
    d.frames(2);
    EXPECT_EQ(n, 45);

    // Clicking elsewhere takes the typed text.
    d.click("scale-n");
    d.frame();
    d.type("64");
    d.click("scale");
    EXPECT_EQ(n, 64);
    d.click("scale");
    n = 45;

    changes = 0;
    d.click("scale");
    d.click("scale-6"); // 1:45, already the value
    EXPECT_EQ(changes, 0);
    d.click("scale");
    d.click("scale-1");
    EXPECT_EQ(n, 160);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace cv::gui::test
