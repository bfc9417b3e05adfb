// The join action and the Connect dialog: its starting state, the piece
// search, the rows it shows and the requests they send, the window's
// preview and commit.

#include <gtest/gtest.h>

#include "app/canvas/track/connect_tool.hpp"
#include "app/canvas/track/connect.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/layout/join.hpp"
#include "harness/driver.hpp"
#include "plan_app.hpp"
#include "ui/canvas/connect_ui.hpp"

namespace cv::gui::test {
namespace {

using Connect = PlanAppTest;

// Builds a search result by hand, so the tests of texts and rows need no real search. The figures
// are picked to show rounding: 0.34 mm is displayed as 0.3, a play of 1 as 1.0 and a heading of
// 1.26° as 1.3°.
edit::connect::Solution solution(std::vector<std::string> parts,
                                 edit::connect::Fit fit = edit::connect::Fit::Exact) {
    edit::connect::Solution s;
    for (std::string &p : parts) {
        edit::connect::PieceMove m;
        m.part_no = std::move(p);
        s.pieces.push_back(std::move(m));
    }
    s.fit = fit;
    s.distance_mm = 0.34;
    s.play_mm = 1;
    s.heading_diff_deg = 1.26;
    return s;
}

// The first block shows that a marked end takes a gap beyond the tolerance to the join, which then
// refuses it. The second shows an ordinary join closing one gap per run.
TEST_F(Connect, JoinTakesTheMarkedEndsGapWhateverItsSize) {
    {
        App &a = with(chain(2, 20));
        const Layout before = a.layout();
        tools::join_near_gap(a); // 20 mm is beyond the 5 mm tolerance
        EXPECT_EQ(a.status, i18n::tr("status-nothing-to-join"));
        a.marked_end = EdgeEnd{"e1", End::B};
        tools::join_near_gap(a);
        // The marked gap was tried and refused: the layout is equal, no undo step was made, and
        // the status now tells something other than "nothing to join".
        EXPECT_EQ(a.layout(), before);
        EXPECT_EQ(a.session.undo_steps(), 0u);
        EXPECT_NE(a.status, i18n::tr("status-nothing-to-join"));
        EXPECT_FALSE(a.status.empty());
    }
    {
        // Three pieces leave two gaps of 2 mm. One run joins the first and makes one step, so the
        // gap still found must be the one that was second before.
        App &a = with(chain(3, 2));
        const std::vector<NearGap> gaps = find_gaps(a.layout());
        ASSERT_EQ(gaps.size(), 2u);
        a.run_action(Action::Join);
        EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
        const std::vector<NearGap> left = find_gaps(a.layout());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].first, gaps[1].first);
    }
}

TEST_F(Connect, TheStateStartsFromTheLayoutsRadiusAndSearchesAtOnce) {
    // A minimum radius of 360 starts the dialog at 437.5, one of 500 at 500, so the starting value
    // is not simply a copy of the layout's minimum.
    for (const auto &[min, start] : {std::pair{360.0, 437.5}, std::pair{500.0, 500.0}}) {
        Layout l = facing_ends();
        l.settings.min_radius_mm = min;
        App &a = with(l);
        tools::start_connect(a, {"e1", End::B}, {"e2", End::A});
        ASSERT_TRUE(a.connect);
        EXPECT_EQ(a.connect->radius_mm, start);
        EXPECT_EQ(a.connect->system, a.palette_system);
        EXPECT_EQ(a.connect->options.max_pieces, 8u);
        EXPECT_EQ(a.connect->options.budget, 3000000u);
        EXPECT_FALSE(a.connect->candidates.empty()) << "500 mm of straight track";
    }
}

TEST_F(Connect, OwningNoPartsFindsNothingAndAMissingEndChangesNothing) {
    App &a = with(facing_ends());
    ConnectSetup s = tools::connect_setup(a, {"e1", End::B}, {"e2", End::A});
    ASSERT_FALSE(s.candidates.empty());
    // No part is owned here, so the new search has nothing to lay. Its empty result must replace
    // the old list, unlike the search with a missing end further down, which leaves the list
    // alone.
    s.owned_only = true;
    tools::solve_connect(a, s);
    EXPECT_TRUE(s.candidates.empty());

    s.owned_only = false;
    tools::solve_connect(a, s);
    // A copy, because the next call works on the same setup and the two lists are compared
    // afterwards.
    const auto found = s.candidates;
    ASSERT_FALSE(found.empty());
    s.b = EdgeEnd{"gone", End::A};
    tools::solve_connect(a, s);
    EXPECT_EQ(s.candidates, found);
}

TEST_F(Connect, SummariesAndFitTexts) {
    using edit::connect::Fit;
    EXPECT_EQ(tools::pieces_summary(solution({"A", "A", "B"})), "2 × A + B");
    // Only equal neighbours are counted together. The two A here are parted by B, so they stay
    // separate and the text keeps the laying order.
    EXPECT_EQ(tools::pieces_summary(solution({"A", "B", "A"})), "A + B + A");
    // An exact fit names no distance, although the solution carries 0.34 mm. The other two fits
    // print their figures.
    EXPECT_EQ(tools::solution_fit_text(solution({"A"})), "exact");
    EXPECT_EQ(tools::solution_fit_text(solution({"A"}, Fit::WithinPlay)),
              "fits within play (0.3 of 1.0 mm)");
    EXPECT_EQ(tools::solution_fit_text(solution({"A"}, Fit::WithinTolerance)), "0.3 mm, 1.3°");
}

TEST_F(Connect, FlexCommandsCarryTheCardAndTheRadiusOnlyWhenAsked) {
    ConnectSetup s;
    s.a = {"e1", End::B};
    s.b = {"e2", End::A};
    // The radius is set while use_radius is still false, so the first command must leave it out.
    // Only the flag decides, not whether a value is there.
    s.radius_mm = 600;
    // std::get throws when a variant holds another type, so unpacking the command also checks that
    // it is a Connect laid with flex.
    auto how = [](const edit::EditCommand &c) {
        return std::get<edit::ConnectFlex>(std::get<edit::Connect>(c).how);
    };
    // Without a card the part number is empty and the maximum length has no value, rather than a
    // length of zero.
    const edit::ConnectFlex plain = how(tools::flex_connect_command(s, std::nullopt));
    EXPECT_EQ(plain.part_no, "");
    EXPECT_FALSE(plain.max_len_mm);
    EXPECT_FALSE(plain.radius_mm);
    s.use_radius = true;
    const edit::ConnectFlex with = how(tools::flex_connect_command(s, FlexCard{"2205", 900}));
    EXPECT_EQ(with.part_no, "2205");
    EXPECT_EQ(with.max_len_mm, 900.0);
    EXPECT_EQ(with.radius_mm, 600.0);
}

class ConnectBody : public Connect {
  protected:
    // The body drawn in a window of its own each frame; the requests of
    // the last frame kept.
    void show(Driver &d) {
        // Runs inside each frame until replaced. `out` is emptied first, so a request that is not
        // made again in a frame disappears with it.
        d.extra = [&] {
            out = ConnectRequests{};
            connect_dialog_body(state, std::nullopt, false, out);
            if (out.commit)
                commits.push_back(*out.commit);
        };
        d.frames(2);
    }
    // Handed to the body by reference: tests fill it beforehand, and the body's own buttons change
    // it, as the widening of the search shows.
    ConnectSetup state;
    ConnectRequests out;
    // A click's commit is gone from `out` one frame later, so commits are gathered here. The list
    // also reveals a click that sends more than one.
    std::vector<edit::EditCommand> commits;
};

TEST_F(ConnectBody, TenSolutionsShowEightAndTheEighthSendsIndexSeven) {
    App &a = with(facing_ends());
    // The last part number differs in each solution, so the rows can be told apart. Row 0 reads "2
    // × 24188 + 0".
    for (int i = 0; i < 10; ++i)
        state.candidates.push_back(solution({"24188", "24188", std::to_string(i)}));
    Driver d(a);
    show(d);
    EXPECT_TRUE(d.shown("conn-solution-7"));
    EXPECT_FALSE(d.shown("conn-solution-8"));
    EXPECT_FALSE(d.shown("conn-more")); // solutions, and the search was not cut short
    EXPECT_EQ(d.widget("conn-solution-0").value, "2 × 24188 + 0  —  exact");

    d.click("conn-solution-7");
    ASSERT_EQ(commits.size(), 1u);
    const auto &pieces =
        std::get<edit::ConnectPieces>(std::get<edit::Connect>(commits[0]).how);
    // The index counts from zero, so the eighth row sends 7. The track system goes along with it
    // in the same command.
    EXPECT_EQ(pieces.index, 7u);
    EXPECT_EQ(pieces.system, state.system);
    // The pointer still rests on it: its preview is asked for; moved off, no longer.
    d.frame();
    ASSERT_TRUE(out.preview);
    d.move_to(ImVec2(1400, 900));
    d.frame();
    EXPECT_FALSE(out.preview);
}

TEST_F(ConnectBody, SearchFurtherWidensTheSearch) {
    App &a = with(facing_ends());
    Driver d(a);
    // The state has no candidates, which is why the dialog shows its "none" row and offers to
    // search further.
    show(d);
    EXPECT_TRUE(d.shown("conn-none"));
    d.click("conn-more");
    d.frame();
    d.click("conn-more");
    // Two clicks take the budget from 3,000,000 to 48,000,000 and the piece limit from 8 to 12, as
    // a factor of 4 and a step of 2 per click give.
    EXPECT_EQ(state.options.budget, 3000000u * 16);
    EXPECT_EQ(state.options.max_pieces, 8u + 4);
}

TEST_F(Connect, TheWindowPreviewsCommitsAndCloses) {
    App &a = with(facing_ends());
    Driver d(a);
    // There is no end "zz" in the plan. The window opens all the same, but every flex it tries
    // towards that end is refused.
    tools::start_connect(a, {"e1", End::B}, {"zz", End::A});
    d.frames(2);
    ASSERT_TRUE(d.shown("conn-flex"));
    // Hovering the flex row previews nothing when the edit refuses it.
    d.move_to(ImVec2(d.widget("conn-flex").x + 5, d.widget("conn-flex").y + 5));
    d.frame();
    ASSERT_TRUE(a.connect);
    EXPECT_TRUE(a.connect->preview.empty());
    // A refused commit stays, with its text.
    d.click("conn-flex");
    ASSERT_TRUE(a.connect);
    ASSERT_TRUE(a.connect->error);
    // The dialog and the status bar must carry the same text for a refusal.
    EXPECT_EQ(*a.connect->error, a.status);
    EXPECT_EQ(a.session.undo_steps(), 0u);

    // With a real second end the preview shows the new track, and the
    // commit closes the dialog as one step.
    a.connect->b = {"e2", End::A};
    // The preview follows the pointer, so the row is hovered again after the end was replaced. Its
    // position is read anew, in case the row has shifted.
    d.move_to(ImVec2(d.widget("conn-flex").x + 5, d.widget("conn-flex").y + 5));
    d.frame();
    ASSERT_TRUE(a.connect);
    ASSERT_FALSE(a.connect->preview.empty());
    // The first point of the first preview line lies at x = 100, where end B of e1 is: the new
    // track starts at the open end.
    EXPECT_NEAR(a.connect->preview.front().front().x, 100, 1e-6);
    EXPECT_EQ(a.layout().edges.size(), 2u); // only a copy was changed
    d.click("conn-flex");
    EXPECT_FALSE(a.connect);
    EXPECT_EQ(a.session.undo_steps(), 1u) << a.status;
    EXPECT_GT(a.layout().edges.size(), 2u);
    // Whether the window is gone shows only in a frame drawn after the commit.
    d.frame();
    EXPECT_FALSE(d.shown("conn-flex"));
}

} // namespace
} // namespace cv::gui::test

namespace cv::gui::test {
namespace {

// The status bar's hint follows the clicks: the first end, the second, then
// the window the two ends opened.
TEST_F(Connect, TheHintFollowsBothEndsIntoTheWindow) {
    App &a = with(facing_ends());
    Driver d(a);
    d.frames(2);
    d.click("tool-connect");
    d.frames(1);
    // Only the first 20 bytes are compared, so the rest of the shown hint may differ from the
    // plain text.
    EXPECT_TRUE(d.widget("status-hint").value.starts_with(i18n::tr("hint-connect").substr(0, 20)))
        << d.widget("status-hint").value;
    // (100, 0) is end B of e1, and (600, 0) below is end A of e2, 500 mm further along the same
    // line.
    d.click_plan({100, 0});
    d.frames(1);
    ASSERT_TRUE(connect_tool_state::first_end(a));
    EXPECT_EQ(d.widget("status-hint").value, i18n::tr("hint-connect-second"));
    d.click_plan({600, 0});
    d.frames(1);
    ASSERT_TRUE(a.connect);
    EXPECT_EQ(d.widget("status-hint").value, i18n::tr("hint-connect-chosen"));
    // Escape closes the window but leaves the tool active, so the hint returns to asking for a
    // first end.
    d.key(Key::Escape);
    d.frames(1);
    EXPECT_FALSE(a.connect);
    EXPECT_TRUE(d.widget("status-hint").value.starts_with(i18n::tr("hint-connect").substr(0, 20)));
}

} // namespace
} // namespace cv::gui::test
