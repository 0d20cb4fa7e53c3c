// HttpRequest: the bytes-only form of Exchange, with its arguments, outputs and time-out text.
#include "http/HttpRequest.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "http/Conversions.h"
#include "text/Codepage.h"
#include "text/TextOps.h"

namespace kf {
namespace {

std::chrono::milliseconds TimeoutOf(const HttpOptions& options)
{
    if (!options.timeoutSeconds)
        return std::chrono::milliseconds(60000);
    double ms = *options.timeoutSeconds * 1000.0;
    if (std::isnan(ms))
        ms = 0;
    // Bounded so that the deadline arithmetic cannot overflow (about 30 years).
    ms = std::clamp(ms, -1e12, 1e12);
    return std::chrono::milliseconds(static_cast<long long>(std::trunc(ms)));
}

ExchangeRequest RequestFrom(const Text& address, const HttpOptions& options)
{
    ExchangeRequest request;
    request.address = address;
    request.method = options.method.value_or(0) == 1 ? HttpMethod::Post : HttpMethod::Get;
    request.proxy = options.proxy;
    request.headers = options.headers;
    request.body = options.body;
    request.cookies = options.cookies;
    request.followRedirects = options.followRedirects.value_or(true);
    request.timeout = TimeoutOf(options);
    return request;
}

} // namespace

Bytes HttpRequest(Text& address, const HttpOptions& options)
{
    if (TrimBlanks(address).empty())
        return {};
    if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0)
        address = "http://" + address;

    ExchangeResult result = Exchange(RequestFrom(address, options));
    if (result.outcome == TransportOutcome::TimedOut)
        return BytesFromText(HttpTimeoutMessage());
    if (result.outcome == TransportOutcome::Aborted)
        return {}; // shut down while waiting: the outputs stay as they were

    // Without an answer every part is empty, the outputs included. An answer that did not arrive
    // whole still gives what came of it.
    if (options.responseHeaders)
        *options.responseHeaders = result.headerText;
    if (options.receivedCookies)
        *options.receivedCookies = result.receivedCookies;
    const int conversion = options.conversion.value_or(0);
    if (conversion == 1)
        return BytesFromText(Utf8ToGbk(TextFromBytes(result.body)));
    if (conversion == 2)
        return BytesFromText(Big5ToSimplifiedGbk(TextFromBytes(result.body)));
    return std::move(result.body);
}

const Text& HttpTimeoutMessage()
{
    static const Text message = Cp936(
        "超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长一些。");
    return message;
}

} // namespace kf
