/*
 * Calls a supplied callback once for the first failed result of each test, and works out where the
 * files it leaves belong. A listener appended to Google Test notes the running test's name, spends
 * a one-shot flag on the first failure and rearms it when a test starts or ends. Folder and file
 * names come from environment variables, with doubtful characters replaced.
 */
#include "harness/failure_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace e2e {

namespace {

class FirstFailures : public ::testing::EmptyTestEventListener {
public:
    explicit FirstFailures(std::function<void(const std::string&)> record) : record_(std::move(record)) {}

    // Named here: while a result is reported Google Test holds the lock
    // that current_test_info() takes.
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        name_ = std::string(test.test_suite_name()) + "." + test.name();
        taken_ = false;
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // Failures reported between tests, such as in a suite's set-up, go under this name.
        name_ = "outside-a-test";
        taken_ = false;
    }
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed() || taken_)
            return;
        // Set before the call, so a record that throws is not tried again at the test's next
        // failure.
        taken_ = true;
        try {
            record_(name_);
        } catch (const std::exception& error) {
            std::printf("[ e2e      ] could not save a failure screenshot: %s\n", error.what());
        }
        std::fflush(stdout);
    }

private:
    std::function<void(const std::string&)> record_;
    std::string name_ = "outside-a-test";
    bool taken_ = false;
};

} // namespace

std::string fileNameFor(const std::string& name)
{
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        // Works byte by byte: "Sizes/Drag.moves/0" becomes "Sizes_Drag.moves_0".
        safe += plain ? c : '_';
    }
    return safe.empty() ? "screenshot" : safe;
}

std::string artifactsFolder()
{
    const char* configured = std::getenv("E2E_ARTIFACTS_DIR");
    // A variable set to an empty text counts as unset.
    std::string folder = configured && *configured ? configured : "e2e-artifacts";
    const char* name = std::getenv("E2E_ARTIFACTS_NAME");
    if (name && *name)
        folder += "/" + fileNameFor(name);
    return folder;
}

void recordFirstFailures(std::function<void(const std::string& testName)> record)
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new FirstFailures(std::move(record)));
}

} // namespace e2e
