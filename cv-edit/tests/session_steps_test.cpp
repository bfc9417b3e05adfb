// The session's steps against the same steps done the plain way: every
// edit applied to a fresh copy of the layout, every step a whole layout.
// The session works on a kept second layout and brings it along chunk by
// chunk; what it holds and restores must be byte for byte the plain result.

#include "cv/edit/session.hpp"
#include "cv/edit/shared_layout.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cv/edit/apply.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "session/frame.hpp"
#include "session/session_steps.hpp"
#include "session_fixtures.hpp"

namespace cv::edit {
namespace {

// The plain steps of one session.
struct PlainSteps {
    const EditSession &session;
    Layout now;
    std::vector<Layout> undo, redo;

    // A command on a fresh copy; with `step` the layout before becomes an
    // undo step, without it the redo steps stay (as `apply_without_step`).
    bool apply(const EditCommand &c, bool step = true, bool drop_redo = true) {
        Layout copy = now;
        if (!apply_command(copy, session.library(), session.extensions(), c).ok())
            return false;
        if (step)
            undo.push_back(now);
        if (drop_redo)
            redo.clear();
        now = std::move(copy);
        return true;
    }
    bool change(const std::function<Status(Layout &)> &edit) {
        Layout copy = now;
        auto framed = apply_frame(copy, session.library(), Guard::guarded,
                                  [&](Layout &l) -> Result<EditOutcome> {
                                      CV_TRY(edit(l));
                                      return EditOutcome::make("Change");
                                  });
        if (!framed.ok() || copy == now)
            return false;
        undo.push_back(now);
        redo.clear();
        now = std::move(copy);
        return true;
    }
    void back(std::vector<Layout> &from, std::vector<Layout> &to, const EditSession::CarryFn &carry) {
        Layout restored = from.back();
        from.pop_back();
        if (carry)
            carry(now, restored);
        to.push_back(std::move(now));
        now = std::move(restored);
    }
};

// A plan with a sculpted terrain, a second layer and enough track for
// many chunks in every list the edits touch.
Layout plan() {
    Layout l = test::chain(600);
    for (std::size_t i = 400; i < 420; ++i)
        l.edges[i].layer = "upper";
    l.layers.push_back(Layer{"upper", "", false, false});
    l.terrain = Terrain{};
    Sculpt sc;
    sc.cell_mm = 10;
    sc.nx = 90;
    sc.ny = 70;
    sc.tenths.assign(sc.nx * sc.ny, 2);
    l.terrain->sculpt = sc;
    return l;
}

EditCommand move(std::string edge, double dx) {
    Move m;
    m.edges = {std::move(edge)};
    m.dx = dx;
    m.strand = false;
    return EditCommand(m);
}

EditCommand remove(std::string edge) { return EditCommand(Delete{{std::move(edge)}, false}); }

// How the session of the table starts: as constructed, or prepared for
// edits as the editor's File → Open prepares it, over a plan whose terrain
// values are those a frame writes or one whose values are not.
enum class Start { plain, prepared, prepared_stale_values };

// The table of steps on a session started as `start` says.
void every_kind_of_step(Start start) {
    Layout l = plan();
    if (start != Start::plain) {
        const auto nothing = [](Layout &) -> Result<EditOutcome> { return EditOutcome::make("Nothing"); };
        ASSERT_TRUE(apply_frame(l, tracklib::Library::global(), Guard::guarded, nothing).ok());
        ASSERT_TRUE(l.terrain->track_height_mm);
        if (start == Start::prepared_stale_values)
            *l.terrain->track_height_mm += 1;
    }
    EditSession s(tracklib::Library::global(), std::move(l));
    if (start != Start::plain)
        s.prepare_edits();
    PlainSteps p{s, s.layout(), {}, {}};
    const auto carry = [](const Layout &now, Layout &restored) { restored.layers = now.layers; };
    const auto lock_upper = EditCommand(SetLayerFlags{"", "upper", std::nullopt, true});
    AddPiece turnout;
    turnout.system = "Maerklin H0 C";
    turnout.part_no = "24611";
    turnout.pose = Pose{{3000, 900}, 0};
    // Each row runs on both and says whether it must succeed.
    struct Row {
        const char *name;
        std::function<bool()> session, plain;
        bool ok = true;
    };
    auto both = [&](const char *name, const EditCommand &c, bool ok = true) {
        return Row{name, [&s, c] { return s.apply(c).ok(); }, [&p, c] { return p.apply(c); }, ok};
    };
    auto changed = [&](const char *name, std::function<Status(Layout &)> edit, bool ok = true) {
        return Row{name,
                   [&s, edit] {
                       auto r = s.change("Change", Guard::guarded, edit);
                       return r.ok() && *r;
                   },
                   [&p, edit] { return p.change(edit); }, ok};
    };
    const Row rows[] = {
        // The first edit copies the plan unless the session was prepared;
        // the later ones work on the kept one.
        both("move", move("e300", 1)),
        both("move back", move("e300", -1)),
        both("delete shifts the lists", remove("e150")),
        both("delete at the front", remove("e1")),
        both("add a turnout at the end", EditCommand(turnout)),
        Row{"undo", [&] { return s.undo().ok(); }, [&] { return p.back(p.undo, p.redo, {}), true; }},
        Row{"redo", [&] { return s.redo().ok(); }, [&] { return p.back(p.redo, p.undo, {}), true; }},
        Row{"undo twice",
            [&] { return s.undo().ok() && s.undo().ok(); },
            [&] { return p.back(p.undo, p.redo, {}), p.back(p.undo, p.redo, {}), true; }},
        both("refused: no such piece", remove("nope"), false),
        both("after a refusal", move("e500", 3)),
        Row{"without a step",
            [&] { return s.apply_without_step(lock_upper).ok(); },
            [&] { return p.apply(lock_upper, false, false); }},
        both("refused: on a locked layer", remove("e410"), false),
        Row{"undo carrying the lock",
            [&] { return s.undo(carry).ok(); },
            [&] { return p.back(p.undo, p.redo, carry), true; }},
        Row{"redo carrying the lock",
            [&] { return s.redo(carry).ok(); },
            [&] { return p.back(p.redo, p.undo, carry), true; }},
        both("unlocked", EditCommand(SetLayerFlags{"", "upper", std::nullopt, false})),
        Row{"folded into the last step",
            [&] { return s.apply_into_last_step(move("e410", 2)).ok(); },
            [&] { return p.apply(move("e410", 2), false); }},
        changed("a repeated id", [](Layout &l) -> Status {
            l.edges.insert(l.edges.begin() + 20, l.edges[40]);
            return {};
        }, false),
        changed("nothing changed", [](Layout &) -> Status { return {}; }, false),
        changed("records put in front and sculpted", [](Layout &l) -> Status {
            Node n = l.nodes.front();
            n.id = "front";
            l.nodes.insert(l.nodes.begin(), n);
            l.terrain->sculpt->tenths[4321] = -9;
            l.notes = "sculpted";
            return {};
        }),
        changed("half done, then failed", [](Layout &l) -> Status {
            l.edges.erase(l.edges.begin() + 5, l.edges.end());
            l.terrain.reset();
            return fail("no");
        }, false),
        Row{"undo after the failure", [&] { return s.undo().ok(); },
            [&] { return p.back(p.undo, p.redo, {}), true; }},
        both("delete after it", remove("e599")),
    };
    // A copy kept beside the session as the check worker keeps one, brought
    // from each revision to the next by what changed between them.
    SharedLayout copy_of = shared_layout(s);
    Layout copy = copy_of.layout();
    auto brought = [&] {
        const SharedLayout now = shared_layout(s);
        now.update(copy, copy_of);
        copy_of = now;
        return copy;
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // What a caller holds into the lists stays valid across a refusal.
        const Edge &held = s.layout().edges[10];
        const Edge kept = held;
        const Edge *data = s.layout().edges.data();
        EXPECT_EQ(row.session(), row.ok);
        row.plain();
        if (!row.ok) {
            EXPECT_EQ(s.layout().edges.data(), data);
            EXPECT_EQ(held, kept);
        }
        EXPECT_EQ(s.layout(), p.now);
        EXPECT_EQ(shared_layout(s).layout(), p.now);
        EXPECT_EQ(brought(), p.now);
        ASSERT_EQ(s.undo_steps(), p.undo.size());
        ASSERT_EQ(s.redo_steps(), p.redo.size());
    }
    // Every step restores its layout, in both directions, to the same file.
    const std::size_t steps = p.undo.size();
    for (std::size_t i = 0; i < steps; ++i) {
        ASSERT_TRUE(s.undo().ok());
        p.back(p.undo, p.redo, {});
        ASSERT_EQ(s.layout(), p.now) << i;
        ASSERT_EQ(brought(), p.now) << i;
    }
    for (std::size_t i = 0; i < steps; ++i) {
        ASSERT_TRUE(s.redo().ok());
        p.back(p.redo, p.undo, {});
        ASSERT_EQ(s.layout(), p.now) << i;
    }
    EXPECT_EQ(layout_to_json(s.layout()), layout_to_json(p.now));
    // A refusal after an edit spoils the kept second layout, so the undos
    // after it restore without it, back to the layout the session started
    // from, whose terrain values no edit wrote: the move after them writes
    // them as the plain copy's does.
    ASSERT_TRUE(s.apply(move("e500", 1)).ok());
    ASSERT_TRUE(p.apply(move("e500", 1)));
    EXPECT_FALSE(s.apply(remove("nope")).ok());
    for (std::size_t i = 0; i <= steps; ++i) {
        ASSERT_TRUE(s.undo().ok());
        p.back(p.undo, p.redo, {});
    }
    ASSERT_TRUE(s.apply(move("e300", 1)).ok());
    ASSERT_TRUE(p.apply(move("e300", 1)));
    EXPECT_EQ(s.layout(), p.now);
}

TEST(SessionSteps, EveryKindOfStepHoldsWhatPlainCopiesHold) { every_kind_of_step(Start::plain); }

TEST(SessionSteps, ASessionPreparedForEditsHoldsWhatPlainCopiesHold) {
    {
        SCOPED_TRACE("terrain values as a frame writes them");
        every_kind_of_step(Start::prepared);
    }
    SCOPED_TRACE("terrain values stale");
    every_kind_of_step(Start::prepared_stale_values);
}

} // namespace
} // namespace cv::edit
