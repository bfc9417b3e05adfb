#pragma once
// One catalogue parsed and ready for lookup, and the process's two bundles.

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cv/base/result.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "pattern.hpp"
#include "plural.hpp"

namespace cv::i18n {

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Placeables are never wrapped in direction-isolation marks: an argument's
// text is put in exactly as passed.
struct MessageBundle {
    std::string language_id; // "en" or "de": picks the plural rule
    PluralRule plural = plural_en_de;
    std::vector<Message> messages; // in catalogue order
    std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> by_key;

    // The value of the message under `key`, or null.
    const Pattern *find(std::string_view key) const;
};

// Parses `text` as the catalogue of the language `language_id`. Errors read
// "language id <id>: ..." for an id that is not a language with plural rules
// here, else "<id>.ftl: line L, column C: ...".
Result<MessageBundle> build_bundle(std::string_view language_id, std::string_view text);

using Bundles = std::array<MessageBundle, 2>; // indexed by Language::index()

// The bundles of the embedded catalogues, built on the first call (English
// first); concurrent first callers wait. A catalogue that does not build
// stops the program: the catalogue test keeps that from shipping.
const Bundles &bundles();

// `tr` on the given bundles: the key's message in `lang`, else in English,
// else the key.
std::string lookup(const Bundles &b, Language lang, std::string_view key,
                   std::span<const MessageArg> args);

} // namespace cv::i18n
