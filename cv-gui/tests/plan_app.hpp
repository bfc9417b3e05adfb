#pragma once
// An App on the fake platform with a given plan open.

#include "app_fixture.hpp"
#include "plan_fixtures.hpp"

namespace cv::gui::test {

class PlanAppTest : public AppTest {
  protected:
    // Started without the start page, then `l` put in as a fresh plan.
    App &with(Layout l) {
        App &a = start({"--no-start"});
        a.replace_layout(std::move(l), std::nullopt);
        return a;
    }
};

} // namespace cv::gui::test
