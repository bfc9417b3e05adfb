#pragma once
// The catalogue files compiled into the library (cmake/embed_files.cmake).

#include <span>
#include <string_view>

namespace cv::i18n {

struct CatalogueText {
    std::string_view name;  // the file name without ".ftl": "en", "de"
    std::string_view bytes; // the file as it stands, UTF-8 with CR LF
};

// English first, then German.
std::span<const CatalogueText> embedded_catalogues();

} // namespace cv::i18n
