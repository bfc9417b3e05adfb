// cv-sim: the headless simulator server and batch tool.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "cv/base/log.hpp"
#include "cv/base/terminal_text.hpp"
#include "cv/tracklib/library.hpp"
#include "program/cli.hpp"
#include "program/demo.hpp"
#include "program/import.hpp"
#include "program/importers.hpp"
#include "program/orvinta_commands.hpp"
#include "program/recipe_command.hpp"
#include "program/run.hpp"
#include "program/serve.hpp"
#include "program/tracklib.hpp"

#ifdef CV_SIM_TEST_TEXT_KEY
#include "cv/testing/rm_test_key.hpp"
#endif

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

#ifdef CV_SIM_TEST_TEXT_KEY
// The tests' build of the program reads the library files the tests write,
// their texts scrambled with the tests' own key.
const std::optional<cv::tracklib::rmlib::TextKey> kTextKey = cv::tracklib::rmlib::test::kTestKey;
#else
const std::optional<cv::tracklib::rmlib::TextKey> kTextKey = cv::tracklib::rmlib::kLibraryTextKey;
#endif

} // namespace

int main(int argc, char **argv) {
    using namespace cv::program;
    cv::init_logging();
    Parsed parsed = parse_command_line(argc, argv);
    if (!parsed.cli)
        return parsed.exit_status;
    // The conversion works from the built-in catalogue alone.
    if (!std::holds_alternative<cmd::Tracklib>(*parsed.cli))
        cv::tracklib::enable_user_library();

    int status = 0;
    cv::Status st = std::visit(Overloaded{
                                   [](const cmd::Import &a) { return run_import(a, program_importers()); },
                                   [](const cmd::Recipe &a) { return run_recipe(a); },
                                   [](const cmd::Tracklib &a) { return run_tracklib(a, kTextKey); },
                                   [&status](const cmd::Check &a) { return run_check(a, status); },
                                   [](const cmd::OvUpdate &a) { return run_ov_update(a); },
                                   [&status](const cmd::Run &a) { return run_scenarios(a, status); },
                                   [](const cmd::Demo &a) { return run_demo(a); },
                                   [](const cmd::Serve &a) { return serve(a); },
                               },
                               *parsed.cli);
    std::fflush(stdout);
    if (!st.ok()) {
        // Its parts come escaped: what a file put inside them cannot end a
        // line or command the terminal.
        const std::string report = cv::error_report(st.full_error());
        std::fprintf(stderr, "%s\n", report.c_str());
        return 1;
    }
    return status;
}
