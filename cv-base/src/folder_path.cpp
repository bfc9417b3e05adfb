#include "cv/base/folder_path.hpp"

#include <algorithm>
#include <system_error>

namespace cv {

std::optional<std::filesystem::path> path_inside_folder(const std::filesystem::path &folder,
                                                        const std::filesystem::path &name) {
    namespace fs = std::filesystem;
    if (name.empty())
        return std::nullopt;
    std::error_code ec;
    fs::path base = fs::weakly_canonical(fs::absolute(folder.empty() ? fs::path(".") : folder, ec), ec);
    if (ec)
        return std::nullopt;
    // "/plans/" has an empty last element where "/plans" has none.
    if (!base.has_filename())
        base = base.parent_path();
    fs::path full = fs::weakly_canonical(name.is_absolute() ? name : base / name, ec);
    if (ec)
        return std::nullopt;
    // "a/b/" resolves to "a/b/" with an empty last element: not a file.
    if (!full.has_filename())
        return std::nullopt;
    auto [b, f] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (b != base.end() || f == full.end())
        return std::nullopt;
    return full;
}

} // namespace cv
