#pragma once
// A zenity that a test answers while its dialog shows: each dialog notes
// its arguments, then waits until the test gives the answer, so that the
// test can act (a client's edit, another program's write) while the
// question or the file dialog is on screen.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "cv/testing/file_text.hpp"
#include "harness/gui_process.hpp"

namespace cv::gui::test {

class HeldZenity {
  public:
    // The script goes into `bin` (first on the editor's PATH); its notes
    // and answers live in `dir`.
    HeldZenity(const std::filesystem::path &bin, const std::filesystem::path &dir)
        : asked_(dir / "zenity-asked.txt"), answer_(dir / "zenity-answer.txt") {
        const std::string asked = asked_.string(), answer = answer_.string();
        // A question's button is its printed label with status 1; a file
        // dialog prints the chosen path (status 0); nothing at all is the
        // box closed, or the dialog cancelled.
        put_script(bin, "zenity",
                   "printf '%s\\n' \"$@\" >> " + asked +
                       "\n"
                       "while [ ! -e " +
                       answer +
                       " ]; do sleep 0.05; done\n"
                       "a=$(cat " +
                       answer + "); rm -f " + answer +
                       "\n"
                       "if [ \"$1\" = --question ]; then printf '%s\\n' \"$a\"; exit 1; fi\n"
                       "[ -n \"$a\" ] || exit 1\n"
                       "printf '%s\\n' \"$a\"\n");
    }
    // Everything the dialogs were asked with, one argument a line.
    std::string asked() const {
        std::error_code ec;
        return std::filesystem::exists(asked_, ec) ? cv::test::file_text(asked_) : std::string();
    }
    // How many dialogs of `kind` ("--question", "--file-selection") were shown.
    std::size_t shown(const std::string &kind = "--question") const {
        const std::string text = asked();
        std::size_t n = 0;
        for (auto at = text.find(kind + "\n"); at != std::string::npos;
             at = text.find(kind + "\n", at + 1))
            ++n;
        return n;
    }
    bool wait_shown(std::size_t n, const std::string &kind = "--question") const {
        return wait_until([&] { return shown(kind) >= n; });
    }
    // The button (its label), the file, or "" for a closed box, for the
    // dialog on screen; taken once that dialog has gone.
    bool answer(const std::string &text) const {
        const std::filesystem::path part = answer_.string() + ".part";
        std::ofstream(part) << text << "\n";
        std::filesystem::rename(part, answer_);
        return wait_until([&] { return !std::filesystem::exists(answer_); });
    }

  private:
    std::filesystem::path asked_, answer_;
};

} // namespace cv::gui::test
