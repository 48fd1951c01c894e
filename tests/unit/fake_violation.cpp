// In the unit tests a misuse of the fake platform fails the test at hand.
#include <gtest/gtest.h>

#include "tests/fake/fake_platform.h"

namespace {

struct ReportViolations : testing::Environment {
    void SetUp() override {
        FakeViolation = [](const std::string &what) { ADD_FAILURE() << what; };
    }
};

const testing::Environment *const Registered =
    testing::AddGlobalTestEnvironment(new ReportViolations);

} // namespace
