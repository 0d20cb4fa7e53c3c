// HttpWorker: one HTTP/1.1 transfer set up on a libcurl easy handle, and its result read back
// (the text of the request and of the answer is made and read in RequestText.cpp).
#include "http/HttpWorker.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>

#include "http/CookieStore.h"
#include "http/CurlLibrary.h"
#include "http/EngineIdentity.h"
#include "http/Exchange.h"
#include "text/AsciiCase.h"
#include "text/Codepage.h"
#include "text/TextOps.h"

namespace kf {

namespace {

struct SlistDeleter {
    void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { Curl().easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { Curl().multi_cleanup(multi); }
};

// The header lines libcurl gets: the completed text split at CR LF, sent as they are, plus the
// removal entries that keep libcurl from adding lines of its own.
struct HeaderList {
    std::unique_ptr<curl_slist, SlistDeleter> list;
    bool hasUserAgent = false;
    bool ok = true;

    void Add(const std::string& line)
    {
        curl_slist* next = Curl().slist_append(list.get(), line.c_str());
        if (!next) {
            ok = false;
            return;
        }
        list.release();
        list.reset(next);
    }
};

// Whether one of the lines is a header of that name (libcurl's own test: name, then ':' or ';').
bool HasHeader(const std::vector<std::string>& lines, std::string_view name)
{
    for (const auto& line : lines) {
        if (ascii::StartsWithIgnoringCase(line, name) && line.size() > name.size()
            && (line[name.size()] == ':' || line[name.size()] == ';'))
            return true;
    }
    return false;
}

HeaderList BuildHeaderList(std::string_view completed, bool post, const Text& userAgent)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < completed.size()) {
        auto end = completed.find("\r\n", from);
        if (end == std::string_view::npos)
            end = completed.size();
        std::string line(completed.substr(from, end - from));
        from = end + 2;
        const auto colon = line.find(':');
        if (line.empty() || colon == std::string::npos || colon == 0)
            continue; // not a header line: nothing an HTTP server could read
        // libcurl drops "Name:" with a blank value; "Name;" is its spelling for sending it empty.
        if (line.find_first_not_of(" \t", colon + 1) == std::string::npos)
            line = line.substr(0, colon) + ";";
        lines.push_back(std::move(line));
    }
    HeaderList headers;
    for (const auto& line : lines)
        headers.Add(line);
    headers.hasUserAgent = HasHeader(lines, "User-Agent");
    if (!headers.hasUserAgent && userAgent.empty())
        headers.Add("User-Agent;");
    // Removal entries: libcurl sends none of these unless the caller's text holds them.
    if (!HasHeader(lines, "Accept"))
        headers.Add("Accept:");
    if (!HasHeader(lines, "Expect"))
        headers.Add("Expect:");
    if (post) {
        if (!HasHeader(lines, "Content-Type"))
            headers.Add("Content-Type:");
        if (!HasHeader(lines, "Content-Length"))
            headers.Add("Content-Length:");
    }
    return headers;
}

// libcurl keeps every header line of an exchange for its header API: those of each redirect
// hop, of interim answers and the trailers after a chunked body too. Their sum is bounded as well
// as the final header block, with room for a full block on each of the eleven hops.
constexpr std::size_t kMaxExchangeHeaderBytes = 16 * kMaxResponseHeaders;

// What the transfer brought back.
struct Response {
    bool answered = false; // a status line arrived
    int status = 0; // of the last status line
    bool bodyCut = false; // the body reached kMaxResponseBody
    bool headersCut = false; // a header block or the sum of them reached its limit
    Bytes body;
    std::string headers;
    bool headerBlockDone = false;
    std::size_t headerBytesSeen = 0; // every header and trailer line of the exchange
};

// The three-digit code of a status line ("HTTP/1.1 302 Found"); 0 when it holds none.
int StatusOf(std::string_view line)
{
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos || line.size() < blank + 4)
        return 0;
    int status = 0;
    for (std::size_t i = blank + 1; i < blank + 4; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* response = static_cast<Response*>(user);
    const size_t length = size * count;
    const size_t room = kMaxResponseBody - response->body.size();
    if (length > room) {
        // Keep the first bytes up to the limit and stop the transfer.
        response->body.insert(response->body.end(), data, data + room);
        response->bodyCut = true;
        return 0;
    }
    response->body.insert(response->body.end(), data, data + length);
    return length;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* response = static_cast<Response*>(user);
    const size_t length = size * count;
    response->headerBytesSeen += length;
    if (response->headerBytesSeen > kMaxExchangeHeaderBytes) {
        response->headersCut = true;
        return 0; // an endless stream of trailers or interim answers stops the transfer
    }
    std::string_view line(data, length);
    if (ascii::StartsWithIgnoringCase(line, "HTTP/")) {
        // Each response of a redirect chain (and a 1xx interim one) starts over: the final one stays.
        response->headers.clear();
        response->headerBlockDone = false;
        response->answered = true;
        response->status = StatusOf(line);
    } else if (response->headerBlockDone) {
        return length; // trailers after the body are not part of the header block
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty()) {
        response->headerBlockDone = true;
        return length;
    }
    if (response->headers.size() + line.size() + 2 > kMaxResponseHeaders) {
        response->headersCut = true;
        return 0;
    }
    response->headers.append(line).append("\r\n");
    return length;
}

// The scheme rule: an address that begins with neither "http://" nor "https://" (any letter
// case) gets "http://" in front.
Text WithScheme(const Text& address)
{
    if (ascii::StartsWithIgnoringCase(address, "http://")
        || ascii::StartsWithIgnoringCase(address, "https://"))
        return address;
    return "http://" + address;
}

std::mutex trustMutex;
std::string trustedCertificates; // guarded by trustMutex; empty: the system's

std::string TrustedCertificates()
{
    const std::lock_guard lock(trustMutex);
    return trustedCertificates;
}

// The content encodings libcurl decodes, in a browser's order: "gzip, deflate, br, zstd" when
// it has them all.
const std::string& DecodableEncodings()
{
    static const std::string encodings = [] {
        const curl_version_info_data* info = Curl().version_info(CURLVERSION_NOW);
        std::string list;
        const auto add = [&list](const char* name) { list.append(list.empty() ? "" : ", ").append(name); };
        if (info && (info->features & CURL_VERSION_LIBZ)) {
            add("gzip");
            add("deflate");
        }
        if (info && (info->features & CURL_VERSION_BROTLI))
            add("br");
        if (info && (info->features & CURL_VERSION_ZSTD))
            add("zstd");
        return list.empty() ? std::string("identity") : list;
    }();
    return encodings;
}

// A browser's header lines; libcurl adds Host in front of them and nothing else.
HeaderList BuildBrowserHeaderList(const BrowserHeaders& browser)
{
    HeaderList headers;
    headers.hasUserAgent = true;
    for (const std::string& line : BrowserHeaderLines(browser, DecodableEncodings()))
        headers.Add(line);
    headers.Add("Expect:");
    return headers;
}

// Where the transfer goes: the URL, redirections and the proxy. False when libcurl refused one.
bool SetTarget(CURL* h, const ExchangePlan& plan, const ExchangeRequest& request)
{
    bool ok = Curl().easy_setopt(h, CURLOPT_URL, plan.url.c_str()) == CURLE_OK;
    Curl().easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    Curl().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    Curl().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(h, CURLOPT_FOLLOWLOCATION, plan.follow ? 1L : 0L);
    Curl().easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    if (request.browser) {
        // As curl users expect: the proxy given, else the one the environment names, and the
        // environment's list of exceptions.
        const std::string chosenProxy = request.browserProxy.value_or(EnvironmentProxyFor(plan.secure));
        const std::string exceptions = EnvironmentNoProxy();
        ok = ok && Curl().easy_setopt(h, CURLOPT_PROXY, chosenProxy.c_str()) == CURLE_OK;
        Curl().easy_setopt(h, CURLOPT_NOPROXY, exceptions.c_str());
        return ok;
    }
    // The proxy list names a proxy for plain HTTP only; the environment's proxies are never used.
    if (plan.useProxy) {
        const Text& proxy = request.proxy;
        const std::string proxyUrl
            = ascii::StartsWithIgnoringCase(proxy, "http://") ? proxy : "http://" + proxy;
        ok = ok && Curl().easy_setopt(h, CURLOPT_PROXY, proxyUrl.c_str()) == CURLE_OK;
        Curl().easy_setopt(h, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    } else {
        Curl().easy_setopt(h, CURLOPT_PROXY, "");
    }
    Curl().easy_setopt(h, CURLOPT_NOPROXY, "");
    return ok;
}

void SetTrust(CURL* h, const std::string& pemFile)
{
    if (!pemFile.empty()) {
        Curl().easy_setopt(h, CURLOPT_CAINFO, pemFile.c_str());
        Curl().easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
}

// The method and the body. `body` must outlive the transfer: libcurl does not copy it.
void SetMethod(CURL* h, bool post, const Bytes& body)
{
    if (post) {
        static const char kEmpty[] = "";
        Curl().easy_setopt(h, CURLOPT_POST, 1L);
        Curl().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        Curl().easy_setopt(
            h, CURLOPT_POSTFIELDS, body.empty() ? kEmpty : reinterpret_cast<const char*>(body.data()));
    } else {
        Curl().easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }
}

void SetCallbacks(CURL* h, Response* response)
{
    Curl().easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    Curl().easy_setopt(h, CURLOPT_WRITEDATA, response);
    Curl().easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl().easy_setopt(h, CURLOPT_HEADERDATA, response);
}

// How the transport ended, from libcurl's code and what the callbacks saw.
TransportOutcome OutcomeOf(CURLcode code, const Response& response)
{
    if (response.bodyCut)
        return TransportOutcome::BodyCut;
    switch (code) {
    case CURLE_OK:
        // A connection closed inside the header block is an answer that did not arrive whole.
        if (response.answered && !response.headerBlockDone)
            return TransportOutcome::Interrupted;
        return response.answered ? TransportOutcome::Completed : TransportOutcome::CannotConnect;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TransportOutcome::NameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return TransportOutcome::CannotConnect;
    case CURLE_TOO_MANY_REDIRECTS:
        return TransportOutcome::TooManyRedirections;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT:
        return TransportOutcome::TlsFailure;
    default:
        // Anything else broke the exchange: before an answer it is a connection that failed,
        // after one an answer that did not arrive whole.
        return response.answered ? TransportOutcome::Interrupted : TransportOutcome::CannotConnect;
    }
}

} // namespace

struct HttpWorker::State {
    std::unique_ptr<CURL, EasyDeleter> easy;
    HeaderList headers;
    Bytes body; // what CURLOPT_POSTFIELDS points at
    Text address; // as requested, after the scheme rule
    Text host;
    Response response;
    bool storesCookies = true; // the answer's cookies go to the process-wide store
    std::string trust; // what CURLOPT_CAINFO points at
    bool ready = false;
};

HttpWorker::HttpWorker(const ExchangeRequest& request)
    : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.address = WithScheme(request.address);
    const bool post = request.method == HttpMethod::Post;
    const ExchangePlan plan
        = PlanExchange(s.address, request.cookies, request.followRedirects, request.proxy);
    if (!plan.valid)
        return;
    s.host = plan.host;
    if (!EnsureCurlReady())
        return;
    s.easy.reset(Curl().easy_init());
    if (!s.easy)
        return;
    const bool browser = request.browser.has_value();
    const Text userAgent = browser ? Text() : UserAgentFor(request.headers);
    if (browser) {
        s.headers = BuildBrowserHeaderList(*request.browser);
    } else {
        const Text completed
            = CompleteHeaderText(request.headers, s.address, post, request.body.size(), request.cookies);
        s.headers = BuildHeaderList(completed, post, userAgent);
    }
    if (!s.headers.ok)
        return;
    s.body = request.body;
    s.storesCookies = !browser;

    CURL* h = s.easy.get();
    if (!SetTarget(h, plan, request))
        return;
    Curl().easy_setopt(h, CURLOPT_HTTPHEADER, s.headers.list.get());
    if (!s.headers.hasUserAgent && !userAgent.empty())
        Curl().easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
    if (browser) {
        // Decoding on; the header itself is the one in the list (libcurl then sends no second one).
        Curl().easy_setopt(h, CURLOPT_ACCEPT_ENCODING, DecodableEncodings().c_str());
    } else {
        AttachCookieStore(h, !plan.ownCookies);
    }
    s.trust = TrustedCertificates();
    SetTrust(h, s.trust);
    SetMethod(h, post, s.body);
    SetCallbacks(h, &s.response);
    s.ready = true;
}

HttpWorker::~HttpWorker() = default;

void SetTrustedCertificates(const std::string& pemFile)
{
    const std::lock_guard lock(trustMutex);
    trustedCertificates = pemFile;
}

bool HttpWorker::Ready() const
{
    return state_->ready;
}

void* HttpWorker::Handle() const
{
    return state_->easy.get();
}

ExchangeResult HttpWorker::Finish(int curlCode)
{
    State& s = *state_;
    ExchangeResult result;
    result.outcome = OutcomeOf(static_cast<CURLcode>(curlCode), s.response);
    if (!s.response.answered)
        return result;
    result.status = s.response.status;
    long redirects = 0;
    const char* effective = nullptr;
    Curl().easy_getinfo(s.easy.get(), CURLINFO_REDIRECT_COUNT, &redirects);
    Curl().easy_getinfo(s.easy.get(), CURLINFO_EFFECTIVE_URL, &effective);
    // Without a redirection the address is the one asked for, not libcurl's spelling of it.
    result.finalAddress = redirects > 0 && effective ? Text(effective) : s.address;
    std::vector<ReceivedCookie> toStore;
    result.receivedCookies = ReadReceivedCookies(s.response.headers, &toStore);
    if (s.storesCookies) {
        for (const auto& cookie : toStore)
            StoreCookie(s.easy.get(), s.host, cookie.name, cookie.data);
    }
    result.headerText = Text(TextView(s.response.headers));
    result.body = std::move(s.response.body);
    return result;
}

} // namespace kf
