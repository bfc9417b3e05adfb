#include "program/tracklib.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cv/base/file_names.hpp"
#include "cv/base/read_file.hpp"
#include "cv/tracklib/rm_convert.hpp"
#include "cv/tracklib/system_file.hpp"
#include "program/files.hpp"

namespace cv::program {

namespace {

using tracklib::PartEntry;
using tracklib::SystemFile;

// RailModeller's libraries are well under a megabyte each; the cap bounds
// what a hostile file may make the reader hold.
constexpr FileLimit kLibraryLimit{std::size_t{16} << 20, "a RailModeller library file"};
// The track library's own limit for a system file.
constexpr FileLimit kSystemFileLimit{std::size_t{64} << 20, "a system file"};

std::string joined(const std::vector<std::string> &items) {
    std::string out;
    for (const std::string &s : items)
        out += (out.empty() ? "" : ", ") + s;
    return out;
}

// The existing `<id>.json`, or none when there is none. A file that is
// there but cannot be read is an error unless the run replaces it anyway:
// treated as absent it would be overwritten by the converted parts alone.
Result<std::optional<std::string>> existing_text(const Path &path, bool replace) {
    auto text = read_regular_file(path, kSystemFileLimit);
    if (text.ok())
        return std::optional<std::string>(std::move(text).value());
    const ReadError &e = text.error();
    if (e.err == ENOENT || replace)
        return std::optional<std::string>();
    return fail(path_text(path) + ": " + e.reason).with_context("reading " + path.string());
}

bool same_as_before(const PartEntry &mine, const PartEntry &theirs) {
    if (mine.def && theirs.def)
        return mine.def->same_geometry(*theirs.def);
    return mine.same_as == theirs.same_as;
}

Status write_system(const Path &path, const SystemFile &sys) {
    return write_atomically(path, sys.to_json() + "\n").context("writing " + path.string());
}

Status merge_system(const cmd::Tracklib &args, const SystemFile &sys) {
    const Path path = args.out_dir / (sys.id + ".json");
    CV_ASSIGN_OR_RETURN(std::optional<std::string> text, existing_text(path, args.replace));
    if (!text || args.replace) {
        if (args.check)
            return {};
        CV_TRY(write_system(path, sys));
        std::printf("%s: %zu parts -> %s\n", sys.system.c_str(), sys.parts.size(),
                    path.string().c_str());
        return {};
    }
    CV_ASSIGN_OR_RETURN(SystemFile existing,
                        SystemFile::from_json(*text).context("parsing " + path.string()));
    std::vector<std::string> missing;
    for (const PartEntry &e : sys.parts) {
        const PartEntry *match = nullptr;
        for (const PartEntry &x : existing.parts)
            if (x.part_no == e.part_no) {
                match = &x;
                break;
            }
        if (!match) {
            missing.push_back(e.part_no);
            existing.parts.push_back(e);
            continue;
        }
        if (args.check && !same_as_before(e, *match))
            std::printf("  %s: %s differs from RailModeller%s\n", existing.id.c_str(),
                        match->part_no.c_str(),
                        match->note.empty() ? "" : fmt::format(" ({})", match->note).c_str());
    }
    if (args.check) {
        if (!missing.empty())
            std::printf("  %s: not in the library yet: %s\n", existing.id.c_str(),
                        joined(missing).c_str());
        return {};
    }
    if (missing.empty()) {
        std::printf("%s: nothing to add\n", existing.system.c_str());
        return {};
    }
    CV_TRY(write_system(path, existing));
    std::printf("%s: added %s -> %s\n", existing.system.c_str(), joined(missing).c_str(),
                path.string().c_str());
    return {};
}

} // namespace

Status run_tracklib(const cmd::Tracklib &args, const std::optional<tracklib::rmlib::TextKey> &key) {
    namespace rm = tracklib::rmlib;
    // Every file is read before anything is written: one that cannot be
    // read, or whose texts cannot be decoded, leaves the library untouched.
    std::vector<rm::RmLibrary> libraries;
    for (const Path &input : args.inputs) {
        CV_ASSIGN_OR_RETURN(std::string bytes,
                            read_file(input, kLibraryLimit).context("reading " + input.string()));
        CV_ASSIGN_OR_RETURN(std::vector<rm::RmPart> parts,
                            rm::read_library(bytes, key).context("parsing " + input.string()));
        libraries.push_back(rm::library_of(std::move(parts)));
    }
    const rm::Conversion conv = rm::convert_libraries(libraries);
    for (const SystemFile &sys : conv.systems) {
        // Lines already printed stay in order with an error that follows.
        Status st = merge_system(args, sys);
        std::fflush(stdout);
        CV_TRY(std::move(st));
    }
    for (const std::string &note : conv.notes)
        std::printf("  %s\n", note.c_str());
    return {};
}

} // namespace cv::program
