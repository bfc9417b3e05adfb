/*
 * Turns the embedded catalogue texts into message bundles and answers lookups by key. A build
 * settles the plural rule from the language id first, then has the text parsed, then indexes the
 * messages by key. The two bundles are built once and shared by later lookups, which find a
 * pattern and hand it to the formatter. Errors travel up as results as far as `bundles()`, where a
 * failed check ends them.
 */
#include "bundle.hpp"

#include <fmt/format.h>

#include "catalogue_text.hpp"
#include "cv/base/check.hpp"
#include "fluent_format.hpp"
#include "fluent_parse.hpp"

namespace cv::i18n {
namespace {

bool is_alpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_alnum(char c) {
    return is_alpha(c) || (c >= '0' && c <= '9');
}

// A language identifier "ll" or "lll", then subtags of 1 to 8 letters or
// digits after '-' ("de", "en-GB"); the plural rule of its language.
Result<PluralRule> plural_rule_of(std::string_view id) {
    // `n` counts the leading letters, and each pass of the loop below takes one '-' and the run
    // after it. For "en-GB", n is 2, then i = 2 and j = 5 give a run of 2, which is in range;
    // "de-" gives a run of 0 and is refused.
    std::size_t n = 0;
    while (n < id.size() && is_alpha(id[n]))
        ++n;
    bool ok = n >= 2 && n <= 3;
    for (std::size_t i = n; ok && i < id.size();) {
        std::size_t j = i + 1;
        while (j < id.size() && is_alnum(id[j]))
            ++j;
        ok = id[i] == '-' && j - i - 1 >= 1 && j - i - 1 <= 8;
        i = j;
    }
    if (!ok)
        return fail(fmt::format("language id \"{}\": not a language identifier", id));
    std::string lang;
    for (char c : id.substr(0, n))
        lang += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (lang == "en" || lang == "de")
        return plural_en_de;
    return fail(fmt::format("language id \"{}\": no plural rules for this language", id));
}

} // namespace

const Pattern *MessageBundle::find(std::string_view key) const {
    auto it = by_key.find(key);
    return it == by_key.end() ? nullptr : &messages[it->second].value;
}

Result<MessageBundle> build_bundle(std::string_view language_id, std::string_view text) {
    MessageBundle b;
    CV_ASSIGN_OR_RETURN(b.plural, plural_rule_of(language_id));
    b.language_id = std::string(language_id);
    CV_ASSIGN_OR_RETURN(b.messages, parse_catalogue(fmt::format("{}.ftl", language_id), text));
    b.by_key.reserve(b.messages.size());
    // The index holds positions rather than pointers, so it stays valid when the bundle is copied
    // or moved.
    for (std::size_t i = 0; i < b.messages.size(); ++i) {
        // The parser has refused a key defined twice.
        bool fresh = b.by_key.emplace(b.messages[i].key, i).second;
        CV_CHECK(fresh, "duplicate key passed the catalogue parser: " + b.messages[i].key);
    }
    return b;
}

const Bundles &bundles() {
    static const Bundles all = [] {
        auto texts = embedded_catalogues();
        CV_CHECK(texts.size() == 2 && texts[0].name == "en" && texts[1].name == "de",
                 "the library embeds en.ftl and de.ftl, in that order");
        auto build = [](const CatalogueText &c) {
            Result<MessageBundle> b = build_bundle(c.name, c.bytes);
            CV_CHECK(b.ok(), b.error());
            return std::move(b).value();
        };
        MessageBundle en = build(texts[0]);
        MessageBundle de = build(texts[1]);
        return Bundles{std::move(en), std::move(de)};
    }();
    return all;
}

std::string lookup(const Bundles &b, Language lang, std::string_view key,
                   std::span<const MessageArg> args) {
    const MessageBundle *bundle = &b[lang.index()];
    const Pattern *p = bundle->find(key);
    if (!p) {
        // Bundle and pattern change together, so that an English fallback text is formatted with
        // the English bundle's plural rule and not with that of `lang`.
        bundle = &b[Language(Language::En).index()];
        p = bundle->find(key);
    }
    if (!p)
        return std::string(key);
    std::string out;
    format_pattern(*p, args, bundle->plural, out);
    return out;
}

} // namespace cv::i18n
