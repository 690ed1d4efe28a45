#pragma once
// What component tests share: the components started once per process, and
// a fixture that leaves the engine component as it found it (stopped, every
// setting at its default), whatever a test changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/components/database_component.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"

namespace zeltra::componenttest {

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The message of the exception Operation raises; "" when it raises none.
std::string MessageOf(const std::function<void()>& operation);
// The code of the engine error Operation raises; 0 when it raises none.
uint16_t EngineCodeOf(const std::function<void()>& operation);
// The code and message of the engine error Operation raises; 0 and "" when
// it raises none.
struct TEngineErrorSeen {
    uint16_t Code = 0;
    std::string Message;
};
TEngineErrorSeen EngineErrorOf(const std::function<void()>& operation);

}  // namespace zeltra::componenttest
