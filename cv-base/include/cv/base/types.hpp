#pragma once
// Integer names as the file formats know them. Readers name the expected type
// in errors ("expected u64", "expected usize"); std::uint64_t and std::size_t
// are one type on LP64 platforms, so 64-bit values that are not counts or
// indices use `cv::u64`, a type of its own.

namespace cv {

using u64 = unsigned long long;

} // namespace cv
