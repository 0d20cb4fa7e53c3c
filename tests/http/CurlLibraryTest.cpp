// libcurl opened at run time: the table it fills, and what a missing or foreign library gives.
#include "http/CurlLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kf {
namespace {

TEST(CurlLibrary, TheSystemLibraryFillsEveryEntry)
{
    std::string error;
    const std::optional<CurlLibrary> table = OpenCurlLibrary("libcurl.so.4", error);
    ASSERT_TRUE(table.has_value()) << error;
#define KF_EXPECT_FILLED(name) EXPECT_NE(table->name, nullptr) << "curl_" #name;
    KF_CURL_FUNCTIONS(KF_EXPECT_FILLED)
#undef KF_EXPECT_FILLED
    // The entries are the library's own functions, not stand-ins.
    EXPECT_EQ(table->getdate("Thu, 01 Jan 1970 00:01:40 GMT", nullptr), 100);
}

TEST(CurlLibrary, AFileThatIsNotLibcurlGivesNoTableAndSaysWhy)
{
    struct Case {
        const char* file;
        const char* said; // a part of the error text
    };
    const Case cases[] = {
        {"libkestrelfind-no-such-library.so.4", "libkestrelfind-no-such-library.so.4"},
        // A library that loads but is not libcurl: the first function looked up is missing.
        {"libc.so.6", "has no curl_global_init"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(OpenCurlLibrary(c.file, error).has_value()) << c.file;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.file << ": " << error;
    }
}

TEST(CurlLibrary, LoadCurlFromManyThreadsLoadsOnce)
{
    // Warm-ups and first exchanges may ask at the same moment; each must see a whole table.
    std::vector<std::thread> threads;
    std::atomic<int> loaded {0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&loaded] {
            if (LoadCurl() && Curl().easy_init != nullptr)
                ++loaded;
        });
    }
    {
        const CurlWarmUp warmUp;
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(loaded.load(), 8);
    EXPECT_TRUE(LoadCurl());
}

} // namespace
} // namespace kf
