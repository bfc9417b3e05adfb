// The near gaps kept from one revision to the next follow the editor's own
// edits of a plan of loose pieces (moves, joins, deletes, undo and redo):
// each answer is the whole search's, and a move looks again only at the
// ends it moved.

#include <gtest/gtest.h>

#include <limits>

#include "cv/edit/session.hpp"
#include "cv/layout/gap_tracker.hpp"
#include "cv/testing/track.hpp"
#include "cv/tracklib/library.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

TEST(KeptGaps, FollowTheSessionsEditsAsTheWholeSearch) {
    // Rows of 100 mm straights 20 mm apart, 100 and 40 pieces: a near gap
    // at every joint.
    Layout start;
    // With 100 mm pieces, a pitch of 120 leaves 20 mm between neighbours. Rows of 100 and 40
    // pieces have 99 and 39 joints, which gives the 138 gaps asserted below.
    cv::test::add_loose_straights(start, 140, {0, 0}, 120, 60, 0);
    EditSession s(tracklib::Library::global(), start, std::nullopt, Extensions::make());
    // Marks a step whose amount of repeated work is not checked; its results are still compared in
    // full.
    constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();
    struct Step {
        const char *what;
        const char *edit; // a command, "undo" or "redo"
        std::size_t most_redone;
    };
    // The steps share one session, so order matters. L20.1 moves 6 mm, widening the gap behind it
    // from 20 to 26, then comes back 2 to leave 24; L6.1 moves back 16, leaving 4 mm to L5.1
    // before the join. The two undos take back the delete and then the unjoin, and the redo
    // unjoins again. A moved loose straight has two ends, hence the bound of 2.
    const Step steps[] = {
        {"move by 1 mm", R"({"op":"move","edges":["L10.1"],"dx":1,"dy":0,"strand":false})", 2},
        {"and back", R"({"op":"move","edges":["L10.1"],"dx":-1,"dy":0,"strand":false})", 2},
        {"a gap widened past the limit",
         R"({"op":"move","edges":["L20.1"],"dx":6,"dy":0,"strand":false})", 2},
        {"brought within it again",
         R"({"op":"move","edges":["L20.1"],"dx":-2,"dy":0,"strand":false})", 2},
        {"a piece turned away", R"({"op":"rotate","edges":["L30.1"],"deg":20,"strand":false})", 2},
        {"a gap narrowed to a joint's reach",
         R"({"op":"move","edges":["L6.1"],"dx":-16,"dy":0,"strand":false})", 2},
        {"a gap closed",
         R"({"op":"join","a":{"edge":"L5.1","end":"B"},"b":{"edge":"L6.1","end":"A"}})", kAny},
        {"a piece moved into another row's gaps",
         R"({"op":"move","edges":["L3.1"],"dx":0,"dy":60,"strand":false})", kAny},
        {"opened again", R"({"op":"unjoin","edges":["L5.1"]})", kAny},
        {"a piece deleted", R"({"op":"delete","edges":["L15.1"]})", kAny},
        {"undo", "undo", kAny},
        {"undo again", "undo", kAny},
        {"redo", "redo", kAny},
        {"a move after the redo",
         R"({"op":"move","edges":["L12.1"],"dx":0.5,"dy":0.5,"strand":false})", 2},
    };
    // One tracker lives through all the steps, so each update starts from what the previous
    // revision left in it.
    GapTracker kept;
    const GapSearch first = kept.update(s.layout());
    ASSERT_EQ(first, search_gaps(s.layout()));
    ASSERT_EQ(first.gaps.size(), 138u) << "the fixture's near gaps";
    for (const Step &step : steps) {
        // As a string_view, the comparisons below look at the text; on the raw pointers, == would
        // compare addresses.
        const std::string_view edit = step.edit;
        if (edit == "undo") {
            ASSERT_TRUE(s.undo().ok()) << step.what;
        } else if (edit == "redo") {
            ASSERT_TRUE(s.redo().ok()) << step.what;
        } else {
            auto r = s.apply_json(test::args(edit));
            ASSERT_TRUE(r.ok()) << step.what << ": " << r.error();
        }
        // Searched afresh from the current layout, so it owes nothing to the tracker's kept state.
        const GapSearch whole = search_gaps(s.layout());
        EXPECT_EQ(kept.update(s.layout()), whole) << step.what;
        // Places run parallel to the gaps, index by index, so the sizes must match before the loop
        // indexes both. Coordinates are compared exactly, without a tolerance.
        if (const auto &places = kept.places()) {
            ASSERT_EQ(places->size(), whole.gaps.size()) << step.what;
            for (std::size_t i = 0; i < whole.gaps.size(); ++i) {
                const auto a = end_pose(s.layout(), whole.gaps[i].first),
                           b = end_pose(s.layout(), whole.gaps[i].second);
                ASSERT_TRUE(a && b) << step.what;
                EXPECT_EQ((*places)[i].first, (Vec2{a->x, a->y})) << step.what;
                EXPECT_EQ((*places)[i].second, (Vec2{b->x, b->y})) << step.what;
            }
        }
        if (step.most_redone != kAny) {
            // Read after this step's update, so the count belongs to this edit.
            EXPECT_LE(kept.redone(), step.most_redone) << step.what;
        }
    }
}

} // namespace
} // namespace cv::edit
