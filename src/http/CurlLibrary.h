// libcurl's functions, taken from the shared library when the first exchange needs them.
//
// The programs do not link libcurl. Loading it maps two dozen libraries (OpenSSL, GnuTLS,
// Kerberos, LDAP, SSH...), and relocating them and initialising OpenSSL is most of what a
// start-up spends before its first line of code runs. Loaded at run time, that work can go on a
// thread of its own while the window is built (CurlWarmUp), and a program that never makes a
// request never pays for it.
#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <thread>

namespace kf {

// Every libcurl function the HTTP layer calls: one line each, for the table and its look-up.
#define KF_CURL_FUNCTIONS(X)                                                                                 \
    X(global_init)                                                                                           \
    X(version_info)                                                                                          \
    X(getdate)                                                                                               \
    X(easy_init)                                                                                             \
    X(easy_cleanup)                                                                                          \
    X(easy_setopt)                                                                                           \
    X(easy_getinfo)                                                                                          \
    X(slist_append)                                                                                          \
    X(slist_free_all)                                                                                        \
    X(share_init)                                                                                            \
    X(share_setopt)                                                                                          \
    X(multi_init)                                                                                            \
    X(multi_cleanup)                                                                                         \
    X(multi_setopt)                                                                                          \
    X(multi_add_handle)                                                                                      \
    X(multi_remove_handle)                                                                                   \
    X(multi_perform)                                                                                         \
    X(multi_poll)                                                                                            \
    X(multi_wakeup)                                                                                          \
    X(multi_info_read)                                                                                       \
    X(url)                                                                                                   \
    X(url_cleanup)                                                                                           \
    X(url_set)                                                                                               \
    X(url_get)                                                                                               \
    X(free)

// The functions, named without their "curl_" prefix: Curl().easy_setopt(...).
struct CurlLibrary {
#define KF_CURL_MEMBER(name) decltype(&curl_##name) name = nullptr;
    KF_CURL_FUNCTIONS(KF_CURL_MEMBER)
#undef KF_CURL_MEMBER
};

// Opens the library file and looks up every function; nothing is initialised. On failure the
// handle is closed and `error` says what was missing.
std::optional<CurlLibrary> OpenCurlLibrary(const char* file, std::string& error);

// The process's libcurl, opened and globally initialised once (thread-safe; callers wait for a
// load in progress). False when it cannot be loaded: the reason goes to standard error once, and
// every exchange then ends as not set up.
bool LoadCurl();

// The table of a successful LoadCurl. Call it only after LoadCurl has returned true.
const CurlLibrary& Curl();

// Runs LoadCurl on a thread of its own from construction; destruction waits for it.
class CurlWarmUp {
public:
    CurlWarmUp();
    ~CurlWarmUp();
    CurlWarmUp(const CurlWarmUp&) = delete;
    CurlWarmUp& operator=(const CurlWarmUp&) = delete;

private:
    std::thread thread_;
};

} // namespace kf
