// What the writer leaves out of the layout and trains files reads back as
// the value it had (omission_walk.hpp), for the second half of the layout
// record's own fields.

#include <gtest/gtest.h>

#include "file/omission_walk.hpp"

namespace cv {
namespace {

TEST(LayoutFileDescriptions, EveryOmittedKeyOfGroup9ReadsBackAsTheValueLeftOut) { walk_files<9>(); }

} // namespace
} // namespace cv
