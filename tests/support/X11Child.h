// What a child program that opens an X display needs in the environment under the sanitizers.
#pragma once

#include <cstdlib>
#include <string>

namespace kf::test {

// The inherited AddressSanitizer options, as an environment entry, for a child that shows windows
// on X (kestrelfind-verify); empty when no sanitizer options are set. Two reports that come from
// the system's libraries, not from ours, are turned off: libxkbcommon-x11 hands strndup a counted
// buffer without a terminating zero, which the strict string checks report although strndup
// reads no further than its count; Qt WebEngine's Chromium frees objects with a sized delete of
// another type, and keeps allocations it never frees (the leak check is off for such a child).
inline std::string X11ChildAsanOptions()
{
    const char* options = std::getenv("ASAN_OPTIONS");
    if (options == nullptr || *options == '\0') {
        return {};
    }
    return std::string("ASAN_OPTIONS=") + options + ":strict_string_checks=0:new_delete_type_mismatch=0:detect_leaks=0";
}

} // namespace kf::test
