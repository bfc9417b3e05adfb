#pragma once
// An App on a fake platform with a configuration folder of its own, its
// listener on a loopback port the kernel picks when the App binds it.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "cv/i18n/language.hpp"
#include "cv/testing/temp_dir.hpp"
#include "harness/fake_platform.hpp"
#include "harness/gui_process.hpp"
#include "window_switches.hpp"

namespace cv::gui::test {

using cv::test::TempDir;

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        i18n::set_language(i18n::Language::En);
        platform.config = dir.path() / "config";
    }
    void TearDown() override { i18n::set_language(i18n::Language::En); }

    static bool names_port(const std::vector<std::string> &words) {
        return std::find(words.begin(), words.end(), "--port") != words.end();
    }
    // The command line as typed; port 0 unless it names one. A port found
    // free before the App starts could be taken by another test's process
    // before the App binds it, and its clients would then wait in vain.
    Args args_of(std::vector<std::string> words) {
        if (!names_port(words)) {
            words.push_back("--port");
            words.push_back("0");
        }
        auto a = Args::parse_words(words);
        EXPECT_TRUE(a.ok()) << a.error();
        if (a.ok())
            a->off_frame = off_frame;
        return a.ok() ? *a : Args{};
    }
    // Clients find the App's port in its listener's address; a test that
    // names no port expects one.
    App &start(std::vector<std::string> words = {}, const Storage *storage = nullptr) {
        const bool own_port = !names_port(words);
        app = std::make_unique<App>(platform, args_of(std::move(words)), storage);
        if (own_port) {
            EXPECT_TRUE(app->listening()) << app->status;
        }
        return *app;
    }

    TempDir dir;
    FakePlatform platform;
    // The App's off-frame switches from its start (`start`); all off, as
    // the tests had them, unless the test runs as the window does.
    OffFrame off_frame;
    std::unique_ptr<App> app;
};

} // namespace cv::gui::test
