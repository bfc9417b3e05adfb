#pragma once
// An App on a fake platform with a configuration folder of its own, its
// listener on a free loopback port.

#include <stdlib.h>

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

namespace cv::gui::test {

using cv::test::TempDir;

class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        i18n::set_language(i18n::Language::En);
        platform.config = dir.path() / "config";
    }
    void TearDown() override { i18n::set_language(i18n::Language::En); }

    // The command line as typed; a free port unless it names one.
    Args args_of(std::vector<std::string> words) {
        bool has_port = false;
        for (const auto &w : words)
            has_port = has_port || w == "--port";
        if (!has_port) {
            words.push_back("--port");
            words.push_back(std::to_string(free_port()));
        }
        auto a = Args::parse_words(words);
        EXPECT_TRUE(a.ok()) << a.error();
        return a.ok() ? *a : Args{};
    }
    App &start(std::vector<std::string> words = {}, const Storage *storage = nullptr) {
        app = std::make_unique<App>(platform, args_of(std::move(words)), storage);
        return *app;
    }

    TempDir dir;
    FakePlatform platform;
    std::unique_ptr<App> app;
};

} // namespace cv::gui::test
