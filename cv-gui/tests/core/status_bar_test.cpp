// The status bar in small windows: its notices, counts, message and hint
// each in a place of its own, in both languages.

#include <gtest/gtest.h>

#include "app/core/status.hpp"
#include "cv/i18n/language.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"

namespace cv::gui::test {
namespace {

using StatusBar = PlanAppTest;

// Strict comparisons let neighbours touch: an item from 0 to 100 and one starting at 100 do not
// overlap, as 100 < 100 is false. Both axes must overlap for a hit.
bool status_items_overlap(const ui::ProbeEntry &a, const ui::ProbeEntry &b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST_F(StatusBar, TheRestoreNoticeLeavesTheOtherItemsTheirRoom) {
    const char *const items[] = {"status-restore", "status-restore-dismiss", "status-hint",
                                 "status-line",    "status-listening",       "status-open-ends",
                                 "status-problems"};
    for (const i18n::Language lang : {i18n::Language::En, i18n::Language::De})
        for (const ImVec2 size : {ImVec2{1024, 700}, ImVec2{800, 600}}) {
            i18n::set_language(lang);
            App &a = with(chain(2));
            // The offer brings up the restore notice, and the long message below competes with it
            // for the same row.
            a.restore_offer = Path("/nowhere/autosave.cvl");
            a.status = "Saved /home/someone/layouts/club.cv-layout.json";
            Driver d(a, size);
            d.frames(3);
            ASSERT_TRUE(d.shown("status-restore"));
            const std::string where = std::string(lang.code()) + " " + std::to_string(int(size.x));
            std::vector<const ui::ProbeEntry *> shown;
            // Items that are not on screen have no place to compare and are left out. No further
            // frame is drawn while these pointers are in use.
            for (const char *key : items)
                if (d.shown(key))
                    shown.push_back(&d.widget(key));
            for (std::size_t i = 0; i < shown.size(); ++i) {
                EXPECT_LE(shown[i]->x + shown[i]->w, size.x) << where << ": " << shown[i]->key;
                // Starting at i + 1 compares each pair once and no item with itself.
                for (std::size_t j = i + 1; j < shown.size(); ++j)
                    EXPECT_FALSE(status_items_overlap(*shown[i], *shown[j]))
                        << where << ": " << shown[i]->key << " (" << shown[i]->x << " + "
                        << shown[i]->w << ") and " << shown[j]->key << " (" << shown[j]->x << " + "
                        << shown[j]->w << ")";
            }
            // Hidden items drop out of the comparison above, so dropping both counts would pass
            // it; this demands them.
            EXPECT_TRUE(d.shown("status-problems") && d.shown("status-open-ends")) << where;
        }
    // The language is shared by the whole process, so later tests get English back.
    i18n::set_language(i18n::Language::En);
}

} // namespace
} // namespace cv::gui::test
