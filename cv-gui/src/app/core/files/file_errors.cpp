#include "app/core/files/file_errors.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "cv/i18n/lookup.hpp"
#include "cv/layout/layout.hpp"

namespace cv::gui {

namespace {

constexpr std::string_view kIo = "i/o: ";
constexpr std::string_view kUnsupported = "unsupported format_version ";

// The system's reasons the user can act on, by the text the system gives.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kSystemReasons{{
    {"No such file or directory", "reason-missing"},
    {"Permission denied", "reason-denied"},
    {"Is a directory", "reason-folder"},
    {"not a regular file", "reason-not-file"},
    {"Read-only file system", "reason-read-only"},
    {"No space left on device", "reason-disk-full"},
}};

} // namespace

std::string plain_reason(FileAction action, std::string_view error) {
    if (error.starts_with(kIo)) {
        // "<path>: <reason>": the path is the notice's own.
        std::string_view why = error.substr(kIo.size());
        if (auto colon = why.rfind(": "); colon != std::string_view::npos)
            why = why.substr(colon + 2);
        // Writing goes through a new file beside the target: one that is
        // not found is its folder.
        if (action == FileAction::Save && why == kSystemReasons[0].first)
            return i18n::tr("reason-missing-folder");
        for (const auto &[system, key] : kSystemReasons)
            if (why == system)
                return i18n::tr(key);
        if (why.find("may hold") != std::string_view::npos)
            return i18n::tr("reason-too-large");
        return std::string(why);
    }
    if (action == FileAction::Save)
        return std::string(error);
    if (error.starts_with("json: "))
        return i18n::tr(action == FileAction::Import ? "reason-not-plan" : "reason-not-layout");
    if (error.starts_with(kUnsupported)) {
        // Only a version above the one this build reads is a newer one; 0
        // stands for a version that is missing or no whole number, or a
        // document that is no object at all.
        std::uint64_t found = 0;
        const std::string_view number = error.substr(kUnsupported.size());
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), found);
        if (ec == std::errc() && found > kLayoutFormatVersion)
            return i18n::tr("reason-newer");
        return i18n::tr("reason-not-layout");
    }
    if (error.starts_with("damaged layout"))
        return i18n::tr("reason-damaged");
    return std::string(error);
}

FileError file_error_named(FileAction action, std::string_view name, std::string_view where,
                           std::string_view error) {
    const std::string_view key = action == FileAction::Open     ? "status-cannot-open"
                                 : action == FileAction::Import ? "status-cannot-import"
                                                                : "status-cannot-save";
    const std::string name_arg = action == FileAction::Import ? "plans" : "path";
    FileError out;
    out.text = i18n::tr(key, {{name_arg, name}, {"error", plain_reason(action, error)}});
    out.details = std::string(where) + "\n" + std::string(error);
    return out;
}

FileError file_error_of(FileAction action, const std::filesystem::path &file, std::string_view error) {
    const std::string name = file.filename().empty() ? file.string() : file.filename().string();
    return file_error_named(action, name, file.string(), error);
}

} // namespace cv::gui
