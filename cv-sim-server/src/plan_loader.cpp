#include "cv/server/plan_loader.hpp"

#include <array>
#include <cctype>
#include <iterator>

#include <fmt/format.h>

#include "cv/base/read_file.hpp"
#include "cv/base/utf8.hpp"

namespace cv::server {

namespace {

constexpr const char *kScarm =
    "SCARM's author has chosen to encrypt its project files, so other programs cannot read them. "
    "Corvane does not get around that encryption.\n\n"
    "Your plans belong to you: that is why Corvane saves in open, documented formats.\n\n"
    "To bring a SCARM plan over, export it from SCARM as an image or PDF with the part numbers shown, "
    "and let an AI assistant rebuild it with the same track pieces through Corvane's MCP server "
    "(Settings \u2192 AI assistants).";

// U+0080 … U+009F of windows-1252 for the bytes 0x80 … 0x9F; the five
// bytes it leaves undefined keep their C1 control characters.
constexpr std::array<char32_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string_view file_name(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string stem(std::string_view path) {
    std::string_view f = file_name(path);
    std::size_t dot = f.rfind('.');
    if (dot != std::string_view::npos && dot != 0)
        f = f.substr(0, dot);
    return utf8::replace_invalid(f);
}

std::string beside(std::string_view path, std::string_view file) {
    std::string_view f = file_name(path);
    return std::string(path.substr(0, path.size() - f.size())) + std::string(file);
}

std::string with_extension(std::string_view path, std::string_view ext) {
    std::string_view f = file_name(path);
    std::size_t dot = f.rfind('.');
    std::string base(path);
    if (dot != std::string_view::npos && dot != 0)
        base.resize(path.size() - (f.size() - dot));
    return base + "." + std::string(ext);
}

// The caller's context names the path; the system's errors carry their number.
Result<std::string> read_plan_file(const std::string &path) {
    auto bytes = read_regular_file(path, FileLimit{kMaxFileBytes, "a plan file"});
    if (!bytes.ok()) {
        const ReadError &e = bytes.error();
        return fail_kind(ErrorKind::io, e.err ? fmt::format("{} (os error {})", e.reason, e.err) : e.reason);
    }
    return std::move(bytes).value();
}

std::string utf16(std::string_view b, bool little) {
    std::string out;
    auto unit = [&](std::size_t i) -> char32_t {
        unsigned char x = static_cast<unsigned char>(b[i]), y = static_cast<unsigned char>(b[i + 1]);
        return little ? (y << 8 | x) : (x << 8 | y);
    };
    std::size_t i = 0;
    for (; i + 1 < b.size(); i += 2) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < b.size()) {
            char32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        utf8::append(out, u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
    }
    if (i < b.size())
        utf8::append(out, 0xFFFD); // an odd last byte
    return out;
}

} // namespace

Result<Imported> Importers::import(std::string_view format, std::string_view, const std::optional<std::string> &,
                                   const std::string &, const ImportOptions &) const {
    return fail(fmt::format("no importer for {} plans in this build", format));
}

std::string_view format_for(std::string_view path) {
    std::string_view f = file_name(path);
    std::size_t dot = f.rfind('.');
    std::string ext;
    if (dot != std::string_view::npos && dot != 0)
        for (char c : f.substr(dot + 1))
            ext.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (ext == "scarm")
        return "scarm";
    if (ext == "tra")
        return "wintrack";
    if (ext == "xtc")
        return "xtrackcad";
    if (ext == "any")
        return "anyrail";
    return "railmodeller";
}

std::string decode_companion(std::string_view b) {
    if (b.starts_with("\xEF\xBB\xBF"))
        return utf8::replace_invalid(b.substr(3));
    if (b.starts_with("\xFF\xFE"))
        return utf16(b.substr(2), true);
    if (b.starts_with("\xFE\xFF"))
        return utf16(b.substr(2), false);
    std::string out;
    out.reserve(b.size());
    for (char ch : b) {
        auto c = static_cast<unsigned char>(ch);
        utf8::append(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char32_t{c});
    }
    return out;
}

std::string_view format_display_name(std::string_view format) {
    if (format == "wintrack")
        return "WinTrack";
    if (format == "xtrackcad")
        return "XTrackCAD";
    if (format == "anyrail")
        return "AnyRail";
    if (format == "railmodeller")
        return "RailModeller";
    return format;
}

Result<Imported> import_plan(const std::string &path, const ImportOptions &options, const Importers &importers) {
    std::string_view format = format_for(path);
    if (format == "scarm")
        return fail(path + ": " + kScarm);
    auto read = [&]() -> Result<Imported> {
        CV_ASSIGN_OR_RETURN(std::string bytes, read_plan_file(path));
        std::optional<std::string> companion;
        if (format == "wintrack") {
            for (const char *ext : {"trs", "TRS"}) {
                auto text = read_plan_file(with_extension(path, ext));
                if (text.ok()) {
                    companion = decode_companion(*text);
                    break;
                }
            }
        }
        CV_ASSIGN_OR_RETURN(Imported imported, importers.import(format, bytes, companion, stem(path), options));
        imported.layout.source =
            SourceInfo{utf8::replace_invalid(path), std::string(format), imported.report.format_version, "", 0};
        if (imported.report.format.empty())
            imported.report.format = format_display_name(format);
        return imported;
    };
    return read().context("importing " + path);
}

Result<PlanImport> import_plans(const std::vector<PlanSpec> &specs, const ImportOptions &options,
                                const Importers &importers) {
    if (specs.empty())
        return fail("no plan given");
    PlanImport out;
    if (specs.size() == 1 && specs[0].z == 0 && !specs[0].named) {
        CV_ASSIGN_OR_RETURN(Imported one, import_plan(specs[0].path, options, importers));
        out.layout = std::move(one.layout);
        one.report.plan.clear();
        out.reports.emplace_back("", std::move(one.report));
        out.output_path = beside(specs[0].path, specs[0].name + ".cv-layout.json");
        return out;
    }
    std::vector<PlanToMerge> plans;
    std::string joined;
    for (const PlanSpec &s : specs) {
        CV_ASSIGN_OR_RETURN(Imported one, import_plan(s.path, options, importers));
        one.report.plan = s.name;
        out.reports.emplace_back(s.name, std::move(one.report));
        plans.push_back({std::move(one.layout), s.name, s.z});
        if (&s != &specs.front())
            joined += '+';
        joined += s.name;
    }
    CV_ASSIGN_OR_RETURN(MergedPlans merged,
                        merge_plans(joined, std::move(plans),
                                    MergeOptions{options.distance_mm, options.angle_deg, options.height_mm, 500.0}));
    out.layout = std::move(merged.layout);
    out.merge = MergeSummary{std::move(merged.joined), std::move(merged.seams)};
    out.output_path = beside(specs[0].path, joined + ".cv-layout.json");
    return out;
}

} // namespace cv::server
