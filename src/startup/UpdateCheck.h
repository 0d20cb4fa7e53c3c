// The version check at start-up: the version page fetched, its marked version compared with
// ours, the home page opened, and the program ended when a new version is announced.
#pragma once

#include <chrono>
#include <functional>

#include "platform/PlatformServices.h"
#include "text/Text.h"

namespace kf {

// The version this program is.
inline constexpr char ExpectedVersion[] = "1.0";
// The version page carries the current version between these markers.
inline constexpr char VersionStartMarker[] = "-kqzt";
inline constexpr char VersionEndMarker[] = "kqzt-";

// Runs the calling thread's pending window messages, so that the window stays live while the
// version page address is decoded; empty (no-op) off the window thread.
using PendingMessagesStep = std::function<void()>;

// The version page address: KESTRELFIND_VERSION_URL when it is set and not empty, otherwise
// EncodedVersionAddress turned back by DecodeLayeredText (`pending` runs between its groups).
Text VersionPageAddress(const PendingMessagesStep& pending = {});
// The home page address: KESTRELFIND_HOME_URL when it is set and not empty, otherwise the
// configured address.
Text HomePageAddress();

// Fetches the version page. The default is FetchVersionPage(address).
using VersionPageFetch = std::function<Bytes(Text& address)>;

// The version page's body when the whole answer arrived within the time-out; empty bytes when
// it did not (no answer, cut off mid-transfer, timed out), which counts as no page.
Bytes FetchVersionPage(
    const Text& address, std::chrono::steady_clock::duration timeout = std::chrono::seconds(60));

// What the check works with. endProgram runs the exit clean-up once and ends the process with
// exit code 0; when it returns, the check returns NewVersion.
struct UpdateCheckSeams {
    MessageBoxService& messageBox;
    ShellOpen& shellOpen;
    std::function<void()> endProgram;
    VersionPageFetch fetch = {}; // empty: FetchVersionPage with its 60 s time-out
    PendingMessagesStep pending = {}; // runs during the address decoding on the window thread
};

enum class UpdateCheckResult {
    Current, // the page carries ExpectedVersion: the home page was opened, the program goes on
    Unreachable, // no page (no answer, empty body or the time-out message): nothing was said or
                 // opened, the program goes on
    NoVersion, // a page that names no version (empty, or no text between the markers): nothing
               // was said, the home page was opened as after a current version, the program goes on
    NewVersion, // the page names another version: the user was told, the home page opened, and
                // endProgram called
};

// The first half of the check, for any thread: the version page address, then its page (empty
// bytes when it could not be fetched).
Bytes FetchVersionPageBody(const VersionPageFetch& fetch = {}, const PendingMessagesStep& pending = {});

// The second half, on the window thread: what the fetched body says, acted on. The home page is
// opened only for a page that was fetched: an unreachable version page is most likely served by
// the same server as the home page.
UpdateCheckResult ActOnVersionPage(const Bytes& body, const UpdateCheckSeams& seams);

// Both halves on the calling thread.
UpdateCheckResult CheckForUpdate(const UpdateCheckSeams& seams);

// True for what HttpRequest gives back when there is no page: empty bytes or its time-out text.
bool IsUnfetchedPage(const Bytes& body);

} // namespace kf
