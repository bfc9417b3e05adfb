#pragma once
// The layout of one moment of an edit session, held in the undo steps'
// immutable shared chunks: taken without a copy of the plan, and made into
// a layout of its own later, on any thread (the editor's check worker makes
// its copy on its own thread).

#include <memory>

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

private:
    friend SharedLayout shared_layout(const EditSession &s);
    std::shared_ptr<const detail::Snapshot> snapshot_;
};

// The session's layout as it stands: one count per chunk, no record copied.
SharedLayout shared_layout(const EditSession &s);

} // namespace cv::edit
