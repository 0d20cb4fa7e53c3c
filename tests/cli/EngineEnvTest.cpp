// The console's request is built on KESTRELFIND_ENGINE_URL like the window's (set before anything
// reads it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliOptions.h"

namespace kf::cli {
namespace {

TEST(CliEngineAddress, EnvironmentReplacesTheEngine)
{
    const std::vector<std::string> args {"-s", "百度网盘", "x"};
    const CliCommand command = ParseCommandLine(args);
    ASSERT_EQ(command.action, CliAction::Search) << command.error;
    EXPECT_EQ(command.request.queryPrefix, "http://127.0.0.1:8123/s?wd=site:pan.baidu.com ");
}

} // namespace
} // namespace kf::cli

int main(int argc, char** argv)
{
    setenv("KESTRELFIND_ENGINE_URL", "http://127.0.0.1:8123", 1);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
