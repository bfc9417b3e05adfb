// The embedded catalogues: they build, keep their form, agree with each other,
// and hold every key that code elsewhere in the tree asks for.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bundle.hpp"
#include "catalogue_text.hpp"

namespace cv::i18n {
namespace {

namespace fs = std::filesystem;

// Parses each embedded text on its own first, so a failure prints that catalogue's problems, and
// then pins the order that the tests below index by: English at 0, German at 1.
TEST(Catalogues, EmbeddedCataloguesBuild) {
    auto texts = embedded_catalogues();
    ASSERT_EQ(texts.size(), 2u);
    for (const CatalogueText &c : texts) {
        Result<MessageBundle> b = build_bundle(c.name, c.bytes);
        ASSERT_TRUE(b.ok()) << b.error();
        EXPECT_FALSE(b->messages.empty()) << c.name;
    }
    EXPECT_EQ(bundles()[0].language_id, "en");
    EXPECT_EQ(bundles()[1].language_id, "de");
}

// Splits at LF and leaves the CR on each line, so "a\r\nb" gives "a\r" and "b", and an empty line
// shows up as "\r". A final LF adds no empty line after it. The views point into the caller's text
// and must not outlive it.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        lines.push_back(text.substr(0, nl));
        // Without a further LF the rest has been taken whole; npos + 1 would wrap to 0 and the
        // loop would never end.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
    return lines;
}

TEST(Catalogues, Form) {
    for (const CatalogueText &c : embedded_catalogues()) {
        SCOPED_TRACE(std::string(c.name) + ".ftl");
        std::string_view t = c.bytes;
        EXPECT_FALSE(t.starts_with("\xEF\xBB\xBF")) << "byte-order mark";
        ASSERT_TRUE(t.ends_with("\r\n")) << "the last line ends in CR LF";
        std::vector<std::string_view> lines = lines_of(t);
        for (std::size_t i = 0; i < lines.size(); ++i)
            ASSERT_TRUE(lines[i].ends_with('\r')) << "line " << i + 1 << " ends in LF alone";
        ASSERT_GE(lines.size(), 3u);
        EXPECT_TRUE(lines[0].starts_with("# Corvane \xE2\x80\x94 ")) << lines[0];
        EXPECT_EQ(lines[1], "\r");
        // Sections: a group comment after an empty line; no other comments.
        for (std::size_t i = 2; i < lines.size(); ++i) {
            std::string_view l = lines[i];
            if (l.starts_with("## ")) {
                // Together the two checks demand exactly one empty line before a section. The loop
                // starts at 2, so i - 2 stays in range.
                EXPECT_EQ(lines[i - 1], "\r") << "no empty line before line " << i + 1;
                EXPECT_NE(lines[i - 2], "\r") << "two empty lines before line " << i + 1;
            } else {
                EXPECT_FALSE(l.starts_with("#")) << "line " << i + 1 << ": " << l;
            }
        }
        EXPECT_TRUE(lines[2].starts_with("## ")) << "the first section follows line 2";
    }
}

// Key and argument parity; German keeps the English order but for one pair.
TEST(Catalogues, SameKeysAndArguments) {
    const MessageBundle &en = bundles()[0];
    const MessageBundle &de = bundles()[1];
    std::vector<std::string> en_keys, de_keys;
    for (const Message &m : en.messages)
        en_keys.push_back(m.key);
    for (const Message &m : de.messages)
        de_keys.push_back(m.key);
    std::set<std::string> en_set(en_keys.begin(), en_keys.end());
    std::set<std::string> de_set(de_keys.begin(), de_keys.end());
    for (const std::string &k : en_set)
        EXPECT_TRUE(de_set.count(k)) << k << " is missing from de.ftl";
    for (const std::string &k : de_set)
        EXPECT_TRUE(en_set.count(k)) << k << " is in de.ftl only";

    for (const Message &m : en.messages) {
        // A key that German lacks was reported above, so it is passed over here.
        if (const Pattern *g = de.find(m.key)) {
            EXPECT_EQ(argument_names(*g), argument_names(m.value)) << m.key;
        }
    }

    auto without = [](std::vector<std::string> keys, std::string_view k) {
        keys.erase(std::remove(keys.begin(), keys.end(), k), keys.end());
        return keys;
    };
    // With the one moved key taken out of both lists, the rest must match in sequence, not just as
    // sets.
    EXPECT_EQ(without(en_keys, "car-state-following"), without(de_keys, "car-state-following"));
    auto pos = [](const std::vector<std::string> &keys, std::string_view k) {
        return std::find(keys.begin(), keys.end(), k) - keys.begin();
    };
    // English has held before following, German the reverse. pos gives the list's size for an
    // absent key, so the places are compared only when English has both.
    if (en_set.count("car-state-following") && en_set.count("car-state-held")) {
        EXPECT_GT(pos(en_keys, "car-state-following"), pos(en_keys, "car-state-held"));
        EXPECT_LT(pos(de_keys, "car-state-following"), pos(de_keys, "car-state-held"));
    }
}

// Calls itself on every variant's value, so a select inside a variant would be checked too.
// default_index is used unchecked and must name an existing variant.
void check_defaults(const Pattern &p, const std::string &where) {
    for (const PatternElement &e : p.elements)
        if (const auto *s = std::get_if<SelectExpr>(&e)) {
            const VariantKey &k = s->variants[s->default_index].key;
            // The key must be the identifier "other". A VariantKey holding a number is unequal to
            // one holding a string, so a default such as [0] fails as well.
            EXPECT_EQ(k, VariantKey(std::string("other"))) << where << " on $" << s->selector;
            for (const Variant &v : s->variants)
                check_defaults(v.value, where);
        }
}

TEST(Catalogues, EverySelectDefaultsToOther) {
    for (const MessageBundle &b : bundles())
        for (const Message &m : b.messages)
            check_defaults(m.value, b.language_id + ".ftl " + m.key);
}

// The string literals of `line` that are whole keys of the edit, check and
// design-rule families: "ed-…", "issue-…", "drc-…".
std::vector<std::string> key_literals(std::string_view line) {
    std::vector<std::string> keys;
    auto key_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    };
    for (std::size_t q = line.find('"'); q != std::string_view::npos; q = line.find('"', q + 1)) {
        std::string_view rest = line.substr(q + 1);
        if (!rest.starts_with("ed-") && !rest.starts_with("issue-") && !rest.starts_with("drc-"))
            continue;
        std::size_t end = 0;
        while (end < rest.size() && key_char(rest[end]))
            ++end;
        // The key must run right up to the closing quote: "ed-move" counts, while "ed-Move" stops
        // at the M and does not. A trailing '-' means a bare prefix such as "drc-", not a whole
        // key. The matched prefix consists of key characters, so end is at least 3 and end - 1 is
        // valid.
        if (end < rest.size() && rest[end] == '"' && rest[end - 1] != '-')
            keys.emplace_back(rest.substr(0, end));
    }
    return keys;
}

// Keys written as whole string literals in the C++ sources of the other
// libraries and programs (not their tests, which may use made-up keys).
TEST(Catalogues, KeysUsedByCodeAreInEnglish) {
    std::map<std::string, std::string> used; // key -> first place
    const fs::path root = CV_SOURCE_DIR;
    for (const fs::directory_entry &top : fs::directory_iterator(root)) {
        std::string name = top.path().filename().string();
        if (!top.is_directory() || !name.starts_with("cv-") || name == "cv-i18n")
            continue;
        for (auto it = fs::recursive_directory_iterator(top.path());
             it != fs::recursive_directory_iterator(); ++it) {
            if (it->is_directory() &&
                (it->path().filename() == "tests" || it->path().filename() == "data")) {
                // The continue still advances the iterator, which would descend into this
                // directory unless told not to beforehand.
                it.disable_recursion_pending();
                continue;
            }
            std::string ext = it->path().extension().string();
            if (!it->is_regular_file() || (ext != ".cpp" && ext != ".hpp" && ext != ".h"))
                continue;
            std::ifstream in(it->path(), std::ios::binary);
            std::string line;
            // n is the 1-based line number for the report. emplace keeps the place met first, so
            // later uses of a key do not replace it.
            for (int n = 1; std::getline(in, line); ++n)
                for (const std::string &key : key_literals(line))
                    used.emplace(key,
                                 fs::relative(it->path(), root).string() + ":" + std::to_string(n));
        }
    }
    // Without this, a wrong root or a scan that matches no file would pass with nothing checked.
    EXPECT_FALSE(used.empty()) << "no keys found under " << root;
    // Asking English is enough: SameKeysAndArguments holds German to the same keys.
    for (const auto &[key, where] : used)
        EXPECT_TRUE(has_message(key)) << key << " (used at " << where << ") is not in en.ftl";
}

} // namespace
} // namespace cv::i18n
