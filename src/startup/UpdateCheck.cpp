// The version check at start-up: the version page fetched, its marked version compared with
// ours, the home page opened, and the program ended when a new version is announced.
#include "startup/UpdateCheck.h"

#include <cstdlib>
#include <utility>

#include "http/Exchange.h"
#include "http/HttpRequest.h"
#include "startup/StartupAddresses.h"
#include "startup/StartupTexts.h"
#include "text/Base64.h"
#include "text/TextOps.h"

namespace kf {

namespace {

// An environment variable's value; empty when it is not set.
Text Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? Text(TextView(value)) : Text();
}

} // namespace

Text VersionPageAddress(const PendingMessagesStep& pending)
{
    Text address = Environment("KESTRELFIND_VERSION_URL");
    return address.empty() ? DecodeLayeredText(EncodedVersionAddress, pending) : address;
}

Text HomePageAddress()
{
    Text address = Environment("KESTRELFIND_HOME_URL");
    return address.empty() ? Text(ConfiguredHomePageAddress) : address;
}

Bytes FetchVersionPage(const Text& address, std::chrono::steady_clock::duration timeout)
{
    ExchangeRequest request;
    request.address = address;
    request.timeout = timeout;
    ExchangeResult result = Exchange(request);
    // Only a whole answer is a page: one cut off mid-transfer or timed out is no page at all.
    if (result.outcome != TransportOutcome::Completed)
        return {};
    // A whole answer without a body is a page without the version, not a page that never came:
    // one zero byte stands for it (the page text ends at the first zero byte, so it is empty).
    if (result.body.empty())
        return Bytes {0};
    return std::move(result.body);
}

bool IsUnfetchedPage(const Bytes& body)
{
    if (body.empty())
        return true;
    // The time-out text begins with a Chinese character, so a body that begins with an ASCII
    // byte (a version page does) is not it: the check at every start then converts no text.
    if (body.front() < 0x80)
        return false;
    return TextFromBytes(body) == HttpTimeoutMessage();
}

Bytes FetchVersionPageBody(const VersionPageFetch& fetch, const PendingMessagesStep& pending)
{
    Text address = VersionPageAddress(pending);
    return fetch ? fetch(address) : FetchVersionPage(address);
}

UpdateCheckResult ActOnVersionPage(const Bytes& body, const UpdateCheckSeams& seams)
{
    // A page that could not be fetched announces nothing: without this, every start without a
    // network connection would tell of a new version and end the program. Nor does it open the
    // home page, which would most likely fail in the browser the same way.
    if (IsUnfetchedPage(body)) {
        return UpdateCheckResult::Unreachable;
    }

    const Text page = TextFromBytes(body);
    const Text version = TextBetween(page, VersionStartMarker, VersionEndMarker);
    if (version == ExpectedVersion) {
        seams.shellOpen.Open(HomePageAddress());
        return UpdateCheckResult::Current;
    }
    // A page without a marked version (an empty answer, an error page of the server's) tells of
    // no new version.
    if (version.empty()) {
        seams.shellOpen.Open(HomePageAddress());
        return UpdateCheckResult::NoVersion;
    }

    seams.messageBox.Show(NewVersionTitle(), NewVersionMessage());
    seams.shellOpen.Open(HomePageAddress());
    if (seams.endProgram)
        seams.endProgram();
    return UpdateCheckResult::NewVersion;
}

UpdateCheckResult CheckForUpdate(const UpdateCheckSeams& seams)
{
    return ActOnVersionPage(FetchVersionPageBody(seams.fetch, seams.pending), seams);
}

} // namespace kf
