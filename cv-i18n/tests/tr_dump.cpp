// Prints, as JSON lines, every message of both embedded catalogues looked up
// with `tr` for each argument set of the reference comparison, or with
// `--fixture <file.ftl>` every message of that English file formatted the
// same way. tests/fluent_reference.mjs formats the same messages with the
// reference implementation and compares.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bundle.hpp"
#include "cv/i18n/language.hpp"
#include "cv/i18n/lookup.hpp"
#include "cv/json/write.hpp"
#include "fluent_format.hpp"

namespace {

using namespace cv::i18n;

// The name is the label printed in the output. Text values carry their quotes in it, which keeps
// the kinds apart for the reader of the lines.
struct ArgSet {
    const char *name;
    std::optional<ArgValue> value; // none: no argument at all
};

const ArgSet kSets[] = {
    {"missing", std::nullopt},
    {"0", 0},
    {"1", 1},
    {"2", 2},
    {"2.5", 2.5},
    {"\"true\"", "true"},
    {"\"false\"", "false"},
    {"\"Red\"", "Red"},
    {"\"Green\"", "Green"},
};

// Writes one JSON line per message and argument set, and leaves the formatting to the callback, so
// both modes of the program share the same output form. Every argument of a message gets the same
// value within a set.
template <class Format> void dump(std::string_view lang, const MessageBundle &b, Format format) {
    for (const Message &m : b.messages) {
        std::vector<std::string> names = argument_names(m.value);
        for (const ArgSet &set : kSets) {
            // Relies on the set without a value standing first in kSets: a message without
            // arguments prints that one line and leaves the loop at the next set. If a set with a
            // value came first, such a message would print nothing.
            if (names.empty() && set.value)
                break; // one line is enough for a message without arguments
            std::vector<MessageArg> args;
            if (set.value)
                for (const std::string &n : names)
                    args.push_back({n, *set.value});
            cv::json::Writer w(false);
            w.begin_object();
            w.key("lang");
            w.string(lang);
            w.key("key");
            w.string(m.key);
            w.key("set");
            w.string(set.name);
            w.key("args");
            w.begin_object();
            for (const MessageArg &a : args) {
                w.key(a.name);
                // number() gives null for a text argument, so numbers are written as JSON numbers
                // and the rest as JSON strings.
                if (const double *n = a.value.number())
                    w.number(*n);
                else
                    w.string(*a.value.text());
            }
            w.end_object();
            w.key("text");
            w.string(format(m.key, args));
            w.end_object();
            std::string line = w.take();
            line += '\n';
            std::fwrite(line.data(), 1, line.size(), stdout);
        }
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--fixture") {
        std::ifstream in(argv[2], std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that can't be opened leaves the stream failed but not at its end, which is the
        // case caught here. An empty file opens normally and goes on to the parser.
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "cannot read %s\n", argv[2]);
            return 1;
        }
        // The id "en" selects English plural rules, and parse errors name "en.ftl" whatever path
        // was given.
        cv::Result<MessageBundle> b = build_bundle("en", text);
        if (!b.ok()) {
            std::fprintf(stderr, "%s\n", b.error().c_str());
            return 1;
        }
        dump("en", *b, [&](std::string_view key, const std::vector<MessageArg> &args) {
            std::string out;
            // The find can't return null, because dump passes only keys taken from this same
            // bundle.
            format_pattern(*b->find(key), args, b->plural, out);
            return out;
        });
        return 0;
    }
    // "--fixture" without a file name ends up here too. Wrong usage returns 2, while an unreadable
    // or unparsable file returns 1.
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--fixture <file.ftl>]\n", argv[0]);
        return 2;
    }
    for (Language lang : {Language(Language::En), Language(Language::De)}) {
        // Must come before dump, because tr formats in the current language while the keys are
        // listed from the bundle of lang.
        set_language(lang);
        dump(lang.code(), bundles()[lang.index()],
             [](std::string_view key, const std::vector<MessageArg> &args) {
                 return tr(key, args);
             });
    }
    return 0;
}
