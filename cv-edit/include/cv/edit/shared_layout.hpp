#pragma once
// The layout of one moment of an edit session, held in the undo steps'
// immutable shared chunks: taken without a copy of the plan, and made into
// a layout of its own later, on any thread (the editor's check worker makes
// its copy on its own thread).

#include <memory>
#include <vector>

#include "cv/edit/session.hpp"
#include "cv/layout/layout.hpp"

namespace cv::edit {

class SharedLayout {
public:
    SharedLayout();
    ~SharedLayout();
    SharedLayout(const SharedLayout &);
    SharedLayout(SharedLayout &&) noexcept;
    SharedLayout &operator=(const SharedLayout &);
    SharedLayout &operator=(SharedLayout &&) noexcept;
    // The layout as it was when taken; an empty one of a default handle.
    Layout layout() const;
    // `l`, which holds the layout of `from`, made into this one's: the
    // records the two share are left as they are, so that bringing a copy
    // from one revision to the next costs what the edits between changed.
    void update(Layout &l, const SharedLayout &from) const;

    // Where this layout's edges may differ from those of `from`: each one's
    // records between the chunks the two hold in common at the list's front
    // and at its back, in order. The records before and after those are the
    // same records in both, in the same order. The pointers stay good while
    // both handles are held; comparing costs about the chunks that differ.
    struct EdgesBetween {
        std::vector<const Edge *> from, to;
    };
    EdgesBetween edges_between(const SharedLayout &from) const;
    // How many edges at the front and at the back of the list lie in the
    // chunks the two hold in common there: those are the same records in
    // both, in the same order (the back counted from each list's end).
    // None of either when a handle is empty.
    struct EdgesKept {
        std::size_t front = 0, back = 0;
    };
    EdgesKept edges_kept(const SharedLayout &from) const;
    // Whether the two are known, by the chunks they share, to hold the same
    // boards; or the same settings and terrain (brush work included). False
    // does not say they differ.
    bool shares_boards(const SharedLayout &from) const;
    bool shares_rest(const SharedLayout &from) const;

private:
    friend SharedLayout shared_layout(const EditSession &s);
    std::shared_ptr<const detail::Snapshot> snapshot_;
};

// The session's layout as it stands: one count per chunk, no record copied.
SharedLayout shared_layout(const EditSession &s);

} // namespace cv::edit
