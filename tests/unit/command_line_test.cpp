#include <gtest/gtest.h>
#include "cli/command_table.h"
#include "cli/commands.h"

#include <new>
#include <stdexcept>
#include <string>

namespace {

// What a command's failure becomes: its exit code and one line on stderr
// that names the command and says what went wrong in the publisher's words.
TEST(RunGuarded, EachFailureBecomesAnExitCodeAndALineForThePublisher) {
    struct Case {
        const char* name;
        std::function<int()> body;
        int exitCode;
        const char* line;
    };
    const Case cases[] = {
        {"success", [] { return 0; }, 0, ""},
        {"a finding", [] { return 1; }, 1, ""},
        {"bad usage", []() -> int { throw UsageError("--jobs must be at least 1"); }, 2,
         "tarvelion-builder build: --jobs must be at least 1\n"
         "Run 'tarvelion-builder build --help' for the options.\n"},
        {"a failure", []() -> int { throw std::runtime_error("'old' is not a folder"); }, 1,
         "tarvelion-builder build: 'old' is not a folder\n"},
        {"out of memory", []() -> int { throw std::bad_alloc(); }, 1,
         "tarvelion-builder build: not enough memory: diffing a file takes about 7 bytes for "
         "each byte of its larger version\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const int exitCode = RunGuarded("build", c.body);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(exitCode, c.exitCode);
    }
}

} // namespace
