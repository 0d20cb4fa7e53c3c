// A search over TLS: an https engine on loopback with a certificate made for the test. The
// program's own trust is the system's, which refuses it; trusted by the test, the search gets its
// rows.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "EngineSimulator.h"
#include "http/Exchange.h"
#include "search/SearchCore.h"
#include "support/HttplibServer.h"
#include "support/LoopbackListener.h"
#include "support/TempDirectory.h"
#include "text/Codepage.h"

namespace kf {
namespace {

using namespace std::chrono_literals;

// A self-signed certificate for 127.0.0.1 (and engine.invalid, a name only a proxy can reach) and its key,
// written as PEM files into `folder`.
bool MakeCertificate(const std::filesystem::path& folder)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert) {
        return false;
    }
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert.get(), cert.get(), nullptr, nullptr, 0);
    for (const auto& [nid, value] : {std::pair {NID_subject_alt_name, "IP:127.0.0.1,DNS:engine.invalid"},
             std::pair {NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        if (extension == nullptr) {
            return false;
        }
        X509_add_ext(cert.get(), extension, -1);
        X509_EXTENSION_free(extension);
    }
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) {
        return false;
    }
    FILE* certFile = std::fopen((folder / "cert.pem").c_str(), "w");
    FILE* keyFile = std::fopen((folder / "key.pem").c_str(), "w");
    const bool written = certFile && keyFile && PEM_write_X509(certFile, cert.get()) == 1
        && PEM_write_PrivateKey(keyFile, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    if (certFile) {
        std::fclose(certFile);
    }
    if (keyFile) {
        std::fclose(keyFile);
    }
    return written;
}

class QuickFrontEnd final : public SearchFrontEnd {
public:
    bool StopRequested() override { return false; }
    void ShowCaption(const Text&) override { }
    void PageFetched(const Text&) override { }
    void PageRead(const Text&, int) override { }
    bool QuickMode() override { return true; }
    void RowFilled(const SearchRow&, bool, int) override { }
};

// A loopback https engine with a certificate of the test's own whose result page lists three rows
// (or redirects elsewhere).
class SecureEngine {
public:
    // With `redirect`, the result page answers with a 302 to that address instead.
    explicit SecureEngine(std::string redirect = {})
    {
        if (!MakeCertificate(folder_.path())) {
            return;
        }
        server_ = std::make_unique<httplib::SSLServer>(
            (folder_.path() / "cert.pem").c_str(), (folder_.path() / "key.pem").c_str());
        if (!server_->is_valid()) {
            return;
        }
        server_->Get("/s", [redirect](const httplib::Request& request, httplib::Response& response) {
            if (!redirect.empty()) {
                response.status = 302;
                response.set_header("Location", redirect);
                return;
            }
            sim::SimulatorOptions options;
            options.total = 3;
            response.set_content(sim::ResultPage(request.get_header_value("Host"),
                                     Cp936(request.get_param_value("wd")), 0, 10, options),
                "text/html; charset=utf-8");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            return;
        }
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    ~SecureEngine()
    {
        CloseIdleConnections();
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }
    int Port() const { return port_; }
    bool Running() const { return thread_.joinable(); }
    std::filesystem::path Certificate() const { return folder_.path() / "cert.pem"; }
    const std::filesystem::path& Folder() const { return folder_.path(); }

private:
    test::TempDirectory folder_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = -1;
    std::thread thread_;
};

// A CONNECT proxy on loopback: a connection's first request must be CONNECT; the tunnel then goes
// to 127.0.0.1 at `targetPort`, whatever host the request named. Every request line is noted.
class ConnectProxy {
public:
    explicit ConnectProxy(int targetPort)
        : targetPort_(targetPort)
    {
        listener_ = test::ListenOnLoopback(port_);
        if (listener_ >= 0) {
            acceptor_ = std::thread([this] { Accept(); });
        }
    }
    ~ConnectProxy()
    {
        stopping_ = true;
        if (listener_ >= 0) {
            ::shutdown(listener_, SHUT_RDWR);
            acceptor_.join();
            ::close(listener_);
        }
        for (std::thread& tunnel : tunnels_) {
            tunnel.join();
        }
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> Requests()
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    void Accept()
    {
        for (;;) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                if (stopping_ || (errno != EINTR && errno != ECONNABORTED)) {
                    return;
                }
                continue;
            }
            tunnels_.emplace_back([this, client] { Tunnel(client); });
        }
    }
    void Tunnel(int client)
    {
        std::string head;
        char byte = 0;
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 8192
            && ::recv(client, &byte, 1, 0) == 1) {
            head.push_back(byte);
        }
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back(head.substr(0, head.find("\r\n")));
        }
        const int target = head.rfind("CONNECT ", 0) == 0 ? Connect() : -1;
        if (target < 0) {
            static constexpr std::string_view kRefused
                = "HTTP/1.1 405 Only CONNECT\r\nContent-Length: 0\r\n\r\n";
            ::send(client, kRefused.data(), kRefused.size(), MSG_NOSIGNAL);
            ::close(client);
            return;
        }
        static constexpr std::string_view kEstablished = "HTTP/1.1 200 Connection established\r\n\r\n";
        ::send(client, kEstablished.data(), kEstablished.size(), MSG_NOSIGNAL);
        pollfd ends[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
        char buffer[16384];
        while (!stopping_) {
            if (::poll(ends, 2, 100) <= 0) {
                continue;
            }
            bool open = true;
            for (int k = 0; k < 2 && open; ++k) {
                if (ends[k].revents == 0) {
                    continue;
                }
                const ssize_t got = ::recv(ends[k].fd, buffer, sizeof buffer, 0);
                open = got > 0
                    && ::send(ends[1 - k].fd, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) == got;
            }
            if (!open) {
                break;
            }
        }
        ::close(target);
        ::close(client);
    }
    int Connect() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(targetPort_));
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }

    const int targetPort_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_ {false};
    std::thread acceptor_;
    std::vector<std::thread> tunnels_; // only the acceptor adds to it, until it is joined
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

SearchOptions OptionsIn(const std::filesystem::path& folder)
{
    SearchOptions options;
    options.cookieJar = folder / "cookies.txt";
    options.cacheFolder = folder / "cache";
    options.pageTimeout = 5s;
    options.coolDown = 0s;
    std::ofstream(options.cookieJar) << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tBAIDUID\tx\n"
                                        "engine.invalid\tFALSE\t/\tFALSE\t4102444800\tBAIDUID\tx\n";
    return options;
}

TEST(SecureEngine, AnHttpsEngineGivesItsRowsOnceItsCertificateIsTrusted)
{
    test::TempDirectory folder;
    ASSERT_TRUE(MakeCertificate(folder.path()));
    httplib::SSLServer server((folder.path() / "cert.pem").c_str(), (folder.path() / "key.pem").c_str());
    ASSERT_TRUE(server.is_valid());
    std::string self;
    server.Get("/s", [&self](const httplib::Request& request, httplib::Response& response) {
        sim::SimulatorOptions options;
        options.total = 3;
        response.set_content(sim::ResultPage(self, Cp936(request.get_param_value("wd")), 0, 10, options),
            "text/html; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    self = "127.0.0.1:" + std::to_string(port);
    std::thread thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::sleep_for(1ms);
    }

    SearchQuery query;
    query.prefix = "HTTPS://" + self + "/s?wd=site:pan.baidu.com ";
    query.keyword = "kw";
    query.resultCountText = "10";
    SearchOptions options;
    options.cookieJar = folder.path() / "cookies.txt";
    options.cacheFolder = folder.path() / "cache";
    options.pageTimeout = 5s;
    options.coolDown = 0s;
    std::ofstream(options.cookieJar) << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tBAIDUID\tx\n";
    QuickFrontEnd frontEnd;

    // The system's trust knows nothing of this certificate.
    const SearchReport refused = RunSearchCore(query, frontEnd, options);
    EXPECT_EQ(refused.outcome, SearchOutcome::CannotConnect);
    EXPECT_EQ(refused.httpStatus, 0);

    SetTrustedCertificates((folder.path() / "cert.pem").string());
    const SearchReport report = RunSearchCore(query, frontEnd, options);
    SetTrustedCertificates({});
    EXPECT_EQ(report.outcome, SearchOutcome::Results);
    ASSERT_EQ(report.rows.size(), 3u);
    EXPECT_EQ(report.rows[0].title, Cp936(sim::ShownTitle("kw", 1)));

    CloseIdleConnections();
    server.stop();
    thread.join();
}

// https_proxy carries an https engine's search through the proxy's CONNECT tunnel: the proxy is
// asked for the engine's host (which only it can reach here), and the rows come through it.
TEST(SecureEngine, HttpsProxyTunnelsTheSearch)
{
    const SecureEngine engine;
    ASSERT_TRUE(engine.Running());
    ConnectProxy proxy(engine.Port());
    SearchQuery query;
    const std::string host = "engine.invalid:" + std::to_string(engine.Port());
    query.prefix = "https://" + host + "/s?wd=site:pan.baidu.com ";
    query.keyword = "kw";
    query.resultCountText = "10";
    const SearchOptions options = OptionsIn(engine.Folder());
    QuickFrontEnd frontEnd;
    SetTrustedCertificates(engine.Certificate().string());
    ::setenv("https_proxy", proxy.Base().c_str(), 1);
    const SearchReport report = RunSearchCore(query, frontEnd, options);
    ::unsetenv("https_proxy");
    SetTrustedCertificates({});
    EXPECT_EQ(report.outcome, SearchOutcome::Results);
    EXPECT_EQ(report.rows.size(), 3u);
    const std::vector<std::string> requests = proxy.Requests();
    ASSERT_FALSE(requests.empty());
    for (const std::string& line : requests) {
        EXPECT_EQ(line, "CONNECT " + host + " HTTP/1.1");
    }
}

// A result page of an https engine that redirects to http is not followed in a run: the plain
// engine, which would give rows, is never asked.
TEST(SecureEngine, ARedirectFromHttpsToHttpIsNotFollowed)
{
    std::atomic<int> plainRequests {0};
    test::HttplibServer plain([&](httplib::Server& s) {
        s.Get("/s", [&](const httplib::Request& request, httplib::Response& response) {
            ++plainRequests;
            sim::SimulatorOptions options;
            options.total = 3;
            response.set_content(sim::ResultPage(request.get_header_value("Host"),
                                     Cp936(request.get_param_value("wd")), 0, 10, options),
                "text/html; charset=utf-8");
        });
    });
    const SecureEngine engine(plain.Base() + "/s?wd=site%3Apan.baidu.com+kw");
    ASSERT_TRUE(engine.Running());
    SearchQuery query;
    query.prefix = "https://127.0.0.1:" + std::to_string(engine.Port()) + "/s?wd=site:pan.baidu.com ";
    query.keyword = "kw";
    query.resultCountText = "10";
    const SearchOptions options = OptionsIn(engine.Folder());
    QuickFrontEnd frontEnd;
    SetTrustedCertificates(engine.Certificate().string());
    const SearchReport report = RunSearchCore(query, frontEnd, options);
    SetTrustedCertificates({});
    EXPECT_NE(report.outcome, SearchOutcome::Results);
    EXPECT_TRUE(report.rows.empty());
    EXPECT_EQ(plainRequests.load(), 0);
}

} // namespace
} // namespace kf
