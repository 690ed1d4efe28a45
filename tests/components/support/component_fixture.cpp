/*
 * Starts the components before a test and stops and resets the shared engine component after it,
 * and turns the exception of an operation into a value to compare. MessageOf takes any standard
 * exception, EngineErrorOf only engine errors; others pass through it.
 */
#include "components/support/component_fixture.h"

#include "engine/foundation/core/engine_error.h"
#include "support/engine_error_code.h"

namespace zeltra::componenttest {

void ComponentTest::SetUp() {
    StartComponents();
}

void ComponentTest::TearDown() {
    // Stopped first, so the defaults are set on an idle engine.
    GlobalEngine->SetActive(false);
    GlobalEngine->ResetDefaults();
    GlobalEngine->FilterRecordCounts = true;
}

std::string MessageOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

uint16_t EngineCodeOf(const std::function<void()>& operation) {
    return ostest::EngineErrorCodeOf(operation);
}

TEngineErrorSeen EngineErrorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const EZELTRAEngineError& error) {
        return {error.ErrorCode, error.what()};
    }
    return {};
}

}  // namespace zeltra::componenttest
