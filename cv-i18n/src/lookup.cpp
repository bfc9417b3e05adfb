/*
 * Looks a message up in the language current at the moment of the call, so set_language takes
 * effect from the next tr; has_message consults the English bundle alone.
 */
#include "cv/i18n/lookup.hpp"

#include "bundle.hpp"
#include "cv/i18n/language.hpp"

namespace cv::i18n {

std::string tr(std::string_view key, std::span<const MessageArg> args) {
    const Bundles &b = bundles();
    return lookup(b, language(), key, args);
}

std::string tr(std::string_view key, std::initializer_list<MessageArg> args) {
    return tr(key, std::span<const MessageArg>(args.begin(), args.size()));
}

bool has_message(std::string_view key) {
    return bundles()[Language(Language::En).index()].find(key) != nullptr;
}

} // namespace cv::i18n
