// libcurl opened with dlopen, its functions looked up once, and the warm-up thread.
#include "http/CurlLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>
#include <system_error>

namespace kf {
namespace {

// The library the development package links against: the same interface, version 4.
constexpr char kCurlFile[] = "libcurl.so.4";

CurlLibrary loaded;
bool loadedOk = false;
std::once_flag loadOnce;

} // namespace

std::optional<CurlLibrary> OpenCurlLibrary(const char* file, std::string& error)
{
    // Local: nothing else in the process should bind to these symbols through us.
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = why ? why : "cannot be opened";
        return std::nullopt;
    }
    CurlLibrary table;
    const char* missing = nullptr;
#define KF_CURL_LOOKUP(name)                                                                                 \
    if (!missing) {                                                                                          \
        table.name = reinterpret_cast<decltype(table.name)>(::dlsym(handle, "curl_" #name));                 \
        if (!table.name)                                                                                     \
            missing = "curl_" #name;                                                                         \
    }
    KF_CURL_FUNCTIONS(KF_CURL_LOOKUP)
#undef KF_CURL_LOOKUP
    if (missing) {
        error = std::string(file) + " has no " + missing + " (libcurl 7.85 or later is needed)";
        ::dlclose(handle);
        return std::nullopt;
    }
    // The handle stays open for the life of the process: transfers may run until it ends.
    return table;
}

bool LoadCurl()
{
    std::call_once(loadOnce, [] {
        std::string error;
        std::optional<CurlLibrary> table = OpenCurlLibrary(kCurlFile, error);
        if (!table) {
            std::fprintf(stderr, "%s; no web request can be made\n", error.c_str());
            return;
        }
        if (table->global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            std::fprintf(stderr, "%s could not be initialised; no web request can be made\n", kCurlFile);
            return;
        }
        loaded = *table;
        loadedOk = true;
    });
    return loadedOk;
}

const CurlLibrary& Curl()
{
    return loaded;
}

CurlWarmUp::CurlWarmUp()
{
    try {
        thread_ = std::thread([] { LoadCurl(); });
    } catch (const std::system_error&) {
        // No thread to spare: the first exchange loads the library itself.
    }
}

CurlWarmUp::~CurlWarmUp()
{
    if (thread_.joinable())
        thread_.join();
}

} // namespace kf
