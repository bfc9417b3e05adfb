#pragma once
// Applying an edit command: the frame around the operation of the command's
// op, chosen by the payload's type.

#include <memory>
#include <optional>
#include <string_view>

#include "cv/base/result.hpp"
#include "cv/edit/command.hpp"
#include "cv/edit/extensions.hpp"
#include "cv/edit/outcome.hpp"
#include "cv/layout/layout.hpp"
#include "cv/tracklib/library.hpp"

namespace cv::edit {

namespace detail {
class TrackIndex;
}

// The whole command in the frame, its numbers first checked against their
// bounds (`check_command_values`). Renaming, adding, moving, showing,
// locking, merging and splitting layers are exempt from the locked-layer
// guard; deleting a layer is not, and a locked layer is not deleted.
[[nodiscard]] Result<EditOutcome> apply_command(Layout &l, const tracklib::Library &lib,
                                                const Extensions &ext, const EditCommand &cmd);

// Whether a layout is known to be tidy: `tidy_nodes` (cv/layout/edit.hpp)
// would leave it as it is, but perhaps for the order of its track ends
// (which `tidy_nodes_at` sorts as the whole pass does). An operation that tidies only the nodes it
// touched gives what the whole pass gives only on a tidy layout; the session
// knows it of the layout an edit starts from when the edit before left it
// so, and such an operation says so of what it leaves.
//
// Beside it, whether the terrain's track height and roadbed width of the
// layout the command starts from are those its frame would write from the
// layout and the library (every successful command's frame leaves them
// so): a command that changes no piece's part number or system, and not
// the settings, then keeps them instead of finding the plan's systems from
// every edge again. The session knows it of the layout the edit before
// left; a layout read or restored is not known so.
struct Tidiness {
    bool before = false; // of the layout the command starts from
    bool after = false;  // of the layout it leaves, as its operation says
    bool terrain_values_before = false;
    bool terrain_values_after = false;
};

// What the commands of one edit share as they are applied one after
// another on the same layout: the track index that placing a piece keeps
// (built when a piece is first placed, and given up by any other command),
// so that a batch of pieces costs the same for each piece; and whether the
// layout is tidy, passed on from each command to the next.
class EditScope {
public:
    EditScope();
    ~EditScope();
    EditScope(const EditScope &) = delete;
    EditScope &operator=(const EditScope &) = delete;
    EditScope(EditScope &&) noexcept;
    EditScope &operator=(EditScope &&) noexcept;

    // The index of `l`, built now when there is none.
    detail::TrackIndex &index_of(const Layout &l);
    // `open_end_at` (cv/layout/join.hpp) answered from the index, also
    // while the layout's track ends lag behind.
    std::optional<EdgeEnd> open_end_at(const Layout &l, std::string_view node);
    // Writes what the index holds back for the layout: its track ends lag
    // behind while pieces are placed (see track_index.hpp).
    void settle(Layout &l);
    void drop();

    Tidiness tidiness;

private:
    std::unique_ptr<detail::TrackIndex> index_;
};

// The same, one command of an edit: `add_piece` goes through the scope's
// index, and leaves the layout whole only once the scope settles it; any
// other command settles the layout first and drops the index.
[[nodiscard]] Result<EditOutcome> apply_command(Layout &l, const tracklib::Library &lib,
                                                const Extensions &ext, const EditCommand &cmd,
                                                EditScope &scope);

bool exempt_from_lock(const EditCommand &cmd);

} // namespace cv::edit
