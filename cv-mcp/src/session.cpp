// File mode's session: the edit library's session behind the server's
// session interface, so that a file is edited by the same code as the
// headless server's plan. Each change is written back at once, and never
// over a version of the file that another program wrote since this
// session read it.

#include <unistd.h>

#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "cv/base/atomic_file.hpp"
#include "cv/base/file_stamp.hpp"
#include "cv/base/file_hold.hpp"
#include "cv/edit/session.hpp"
#include "cv/layout/file/layout_file.hpp"
#include "cv/layout/file/trains_file.hpp"
#include "cv/server/edit_host.hpp"
#include "editing.hpp"

namespace cv::mcp {

namespace {

// File-mode sessions on one file at once; past this many a session holds
// none, and the others do not learn of it.
constexpr int kMaxHolders = 32;

// "<file>.mcp.lock" for the first session on a file, then
// "<file>.2.mcp.lock", ".3" …
std::filesystem::path lock_of(const std::filesystem::path &file, int place) {
    std::filesystem::path lock = file;
    lock += place == 1 ? std::string(".mcp.lock") : fmt::format(".{}.mcp.lock", place);
    return lock;
}

// The name of the file that every name of it leads to: symbolic links
// followed, so that a session through a link finds the others' holds.
std::filesystem::path real_name(const std::filesystem::path &file) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
    return ec ? file : real;
}

// A free place among the file's holders, and the other processes that hold
// one, through any name of the file in its folder (hard links).
std::unique_ptr<FileHold> hold_file(const std::filesystem::path &file, std::vector<FileHolder> &others) {
    const std::filesystem::path real = real_name(file);
    std::vector<std::filesystem::path> names{real};
    for (std::filesystem::path &other : other_names_of(real))
        names.push_back(std::move(other));
    std::unique_ptr<FileHold> held;
    for (const std::filesystem::path &name : names)
        for (int place = 1; place <= kMaxHolders; ++place) {
            if (auto h = holder_at(lock_of(name, place))) {
                // This process's own session on the file is the one being
                // replaced.
                if (h->pid != ::getpid() || h->account != ::geteuid())
                    others.push_back(*h);
            } else if (!held && name == real) {
                held = FileHold::take(lock_of(name, place));
            }
        }
    return held;
}

std::string changed_text(const std::filesystem::path &file) {
    return fmt::format(
        "{} was changed by another program since this session read it: open_layout it "
        "again to edit the new version",
        file.string());
}

bool sets_vehicles(const json::Value &command) {
    const json::Value *op = command.is_object() ? command.find("op") : nullptr;
    return op && op->is_string() && op->as_string() == "set_vehicles";
}

// What a session knows of a file it writes: the version it read or last
// wrote; none for a file that was not there, so that any file there now is
// another program's.
using Known = std::optional<FileIdentity>;

// A session without a trains file keeps vehicle changes in memory: a save
// that wrote the layout succeeds. A failed write of the layout stays a
// failure.
class FileModeSession final : public server::SessionHost {
  public:
    // `replace_first`: the first write replaces whatever is at the path
    // (a new layout written over an old one).
    FileModeSession(edit::EditSession s, Known layout, Known trains, bool replace_first,
                    std::unique_ptr<FileHold> hold)
        : SessionHost(std::move(s)), layout_(std::move(layout)), trains_(std::move(trains)),
          replace_first_(replace_first), hold_(std::move(hold)) {
        session().set_writer([this](const std::filesystem::path &file, std::string_view text) {
            return write(file, text);
        });
    }

    Result<Applied> apply(const json::Value &command) override {
        const bool vehicles = sets_vehicles(command);
        CV_TRY(unchanged(vehicles || session().trains_dirty()));
        std::optional<TrainsFile> trains_before;
        if (vehicles)
            trains_before = session().trains();
        auto r = SessionHost::apply(command);
        if (!r.ok())
            return r;
        auto saved = save();
        if (!saved.ok()) {
            // The change never reached the file (another program's version
            // was there, or the write failed): it goes too, so that what is
            // answered as failed leaves nothing that a later save writes.
            if (!vehicles)
                (void)session().undo();
            else if (session().trains_path())
                session().set_trains(std::move(*trains_before), *session().trains_path());
            return taken_back(saved.take_error(), vehicles ? "change of vehicles" : "edit");
        }
        return r;
    }

    Result<json::Value> history(std::string_view action) override {
        if (action == "save") {
            CV_TRY(unchanged(session().trains_dirty()));
            return save();
        }
        if (action != "undo" && action != "redo")
            return SessionHost::history(action);
        CV_TRY(unchanged(session().trains_dirty()));
        auto r = SessionHost::history(action);
        if (!r.ok())
            return r;
        auto saved = save();
        if (!saved.ok()) {
            (void)(action == "undo" ? session().history("redo") : session().history("undo"));
            return taken_back(saved.take_error(), action);
        }
        return r;
    }

  private:
    // A failed write's error, told that the change was taken back; a
    // refusal for another program's version says so itself.
    Error taken_back(Error e, std::string_view what) const {
        if (!refused_)
            e.message += fmt::format("; the {} was not saved and is taken back, so the session holds the "
                                     "file's version",
                                     what);
        return e;
    }

    // Whether `file` holds another version than `known`.
    static bool differs(const std::filesystem::path &file, const Known &known,
                        const FileLimit &limit) {
        return known ? changed_on_disk(file, *known, limit) : stamp_of(file).has_value();
    }

    // Fails when the layout file (and, with `trains_too`, the trains file)
    // holds another version than this session read or wrote.
    Status unchanged(bool trains_too) const {
        const std::filesystem::path &layout = *session().path();
        if (!replace_first_ && differs(layout, layout_, kLayoutFileLimit))
            return fail(changed_text(layout));
        if (trains_too && session().trains_path() &&
            differs(*session().trains_path(), trains_, kTrainsFileLimit))
            return fail(changed_text(*session().trains_path()));
        return {};
    }

    // The session's save, the trains kept in memory where they have no file.
    Result<json::Value> save() {
        refused_ = false;
        auto r = SessionHost::history("save");
        if (r.ok() || session().trains_path() || !session().path() ||
            r.error() != edit::kTrainsNotSaved)
            return r;
        return json::Value(json::make_object({{"saved", session().path()->string()}}));
    }

    // The session's writer: each file replaced only while it holds the
    // version this session knows.
    Status write(const std::filesystem::path &file, std::string_view text) {
        const bool is_layout = file == *session().path();
        Known &known = is_layout ? layout_ : trains_;
        const FileLimit &limit = is_layout ? kLayoutFileLimit : kTrainsFileLimit;
        if (is_layout && replace_first_) {
            auto written = write_over(file, text);
            if (!written.ok())
                return fail_kind(ErrorKind::io, written.take_error());
            known = std::move(*written);
            replace_first_ = false;
            return {};
        }
        auto written = write_unless_changed(file, text, known, limit);
        if (!written.ok())
            return fail_kind(ErrorKind::io, written.take_error());
        if (!*written) {
            refused_ = true;
            return fail(changed_text(file));
        }
        known = std::move(*written);
        return {};
    }

    Known layout_, trains_;
    bool replace_first_ = false;
    // The last save found another program's version and wrote nothing.
    bool refused_ = false;
    std::unique_ptr<FileHold> hold_;
};

} // namespace

Result<FileSession> open_file_session(const tracklib::Library &lib,
                                      const std::filesystem::path &path,
                                      std::optional<std::string> *trains_error) {
    edit::OpenedFiles read;
    auto s = edit::EditSession::open(lib, path, &read);
    if (!s.ok())
        return s.take_error();
    if (trains_error && !s->trains_path()) {
        const std::filesystem::path trains_path =
            path.parent_path() / fmt::format("{}.cv-trains.json", layout_name_from_path(path));
        std::error_code ec;
        if (std::filesystem::exists(trains_path, ec))
            if (auto t = load_trains_file(trains_path); !t.ok())
                // Without a trains path this file is never written over.
                *trains_error = fmt::format("{}: {}", trains_path.string(), t.error());
    }
    FileSession out;
    std::unique_ptr<FileHold> hold = hold_file(path, out.other_holders);
    // A file whose stamp could not be had is compared by its content: any
    // later stamp differs from an empty one.
    Known layout = read.layout ? read.layout : Known(FileIdentity{});
    out.host = std::make_unique<FileModeSession>(std::move(*s), std::move(layout),
                                                 std::move(read.trains), false, std::move(hold));
    return out;
}

FileSession new_file_session(const tracklib::Library &lib, Layout layout,
                             const std::filesystem::path &path, bool replacing) {
    FileSession out;
    std::unique_ptr<FileHold> hold = hold_file(path, out.other_holders);
    out.host =
        std::make_unique<FileModeSession>(edit::EditSession(lib, std::move(layout), path),
                                          std::nullopt, std::nullopt, replacing, std::move(hold));
    return out;
}

} // namespace cv::mcp
