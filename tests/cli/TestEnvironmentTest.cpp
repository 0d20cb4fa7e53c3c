// The environment every test program makes for itself before main: nothing the calling shell
// holds for the programs reaches a test, and a program whose folders cannot be made stops.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace kf::cli {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> kCleared = {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
    "ALL_PROXY", "all_proxy", "no_proxy", "NO_PROXY", "BROWSER", "KESTRELFIND_USER_AGENT",
    "KESTRELFIND_ENGINE_URL", "KESTRELFIND_BING_URL", "KESTRELFIND_SOGOU_URL", "KESTRELFIND_COOKIES",
    "KESTRELFIND_VERSION_URL", "KESTRELFIND_HOME_URL", "KESTRELFIND_SOMETHING_NEW", "XDG_CURRENT_DESKTOP"};

// Run as its own child too, with the shell's nonsense in its environment (see below).
TEST(TestEnvironment, HoldsNoneOfTheShellsSettings)
{
    for (const std::string& name : kCleared) {
        EXPECT_EQ(std::getenv(name.c_str()), nullptr) << name << "=" << std::getenv(name.c_str());
    }
    ASSERT_NE(std::getenv("KESTRELFIND_COOLDOWN_MINUTES"), nullptr);
    EXPECT_STREQ(std::getenv("KESTRELFIND_COOLDOWN_MINUTES"), "0");
    // Home, state, config, cache and data: one new folder of this process.
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    const std::filesystem::path root = std::filesystem::path(home).parent_path();
    EXPECT_EQ(root.filename().string().rfind("kf-test-state-", 0), 0u) << home;
    for (const char* name : {"XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        const char* folder = std::getenv(name);
        ASSERT_NE(folder, nullptr) << name;
        EXPECT_EQ(
            std::filesystem::path(folder).lexically_relative(root).string().rfind("..", 0), std::string::npos)
            << name << "=" << folder;
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << name << "=" << folder;
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(root / "kestrelfind" / "cookies.txt"));
}

std::vector<std::string> Nonsense()
{
    std::vector<std::string> environment;
    for (const std::string& name : kCleared) {
        environment.push_back(name + "=http://127.0.0.1:9");
    }
    for (const char* name : {"HOME", "XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
             "KESTRELFIND_COOLDOWN_MINUTES"}) {
        environment.push_back(name + std::string("=/nonexistent/nonsense"));
    }
    return environment;
}

TEST(TestEnvironment, TheShellsNonsenseIsClearedBeforeMain)
{
    const test::ChildResult run = test::RunChild(
        "/proc/self/exe", {"--gtest_filter=TestEnvironment.HoldsNoneOfTheShellsSettings"}, Nonsense(), 60s);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
}

// Without a temporary folder the program stops before any test runs, rather than letting them
// use the user's own jar and sites.
TEST(TestEnvironment, StopsWhenItsFolderCannotBeMade)
{
    std::vector<std::string> environment = Nonsense();
    environment.push_back("TMPDIR=/nonexistent/nonsense");
    const test::ChildResult run = test::RunChild(
        "/proc/self/exe", {"--gtest_filter=TestEnvironment.HoldsNoneOfTheShellsSettings"}, environment, 60s);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("test environment: ", 0), 0u) << run.err;
}

} // namespace
} // namespace kf::cli
