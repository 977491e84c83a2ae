#pragma once

#include <app/english_texts.h>
#include <toolkit/application.h>
#include <toolkit/headless/headless_platform.h>

#include <gtest/gtest.h>

#include <memory>

// An application whose texts are in English, as the end-to-end tests and the manual show them,
// for tests of how the app words what the lower layers tell it.
struct EnglishAppFixture : ::testing::Test {
    toolkit::headless::HeadlessPlatform platform;
    std::unique_ptr<toolkit::Application> app;

    void SetUp() override {
        const auto english = englishTexts();
        platform.setCatalogue({english.begin(), english.end()});
        app = std::make_unique<toolkit::Application>(platform);
    }
};
