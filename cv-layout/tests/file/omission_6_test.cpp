// What the writer leaves out of the layout and trains files reads back as
// the value it had (omission_walk.hpp), for group 6 of the records.

#include <gtest/gtest.h>

#include "file/omission_walk.hpp"

namespace cv {
namespace {

TEST(LayoutFileDescriptions, EveryOmittedKeyOfGroup6ReadsBackAsTheValueLeftOut) { walk_files<6>(); }

} // namespace
} // namespace cv
