// A fixture for engine tests: a fresh running scene on the Director, frames of 1/60 s, and the
// log captured so tests can look for error lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Log.h"

namespace enginetest {

class EngineFixture : public testing::Test {
  protected:
    void SetUp() override {
        previousSink =
            engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
        engine::Director& director = engine::Director::instance();
        director.reset();
        director.setView(engine::View::create("test", {720, 1280}));
        director.setDesignResolutionSize({720, 1280}, engine::ResolutionPolicy::FixedWidth);
        scene = engine::Scene::create();
        director.runWithScene(scene);
        director.step(0);
    }

    void TearDown() override {
        engine::Director::instance().setRenderer(nullptr);
        engine::Director::instance().reset();
        scene.reset();
        engine::setLogSink(previousSink);
    }

    // Runs whole frames of 1/60 s.
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            engine::Director::instance().step(1.0f / 60.0f);
    }

    bool logContains(const std::string& text) const {
        for (const auto& line : logLines) {
            if (line.find(text) != std::string::npos) return true;
        }
        return false;
    }

    engine::Ptr<engine::Scene> scene;
    std::vector<std::string> logLines;

  private:
    engine::LogSink previousSink;
};

}  // namespace enginetest
