#pragma once
// Bytes as text for JSON answers.

#include <string>
#include <string_view>

namespace cv {

// RFC 4648 base64, standard alphabet, "=" padding, no line breaks:
// 4 × ⌈n / 3⌉ characters for n bytes.
std::string base64(std::string_view bytes);

} // namespace cv
