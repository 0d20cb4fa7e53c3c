// A search over TLS: an https engine on loopback with a certificate made for the test. The
// program's own trust is the system's, which refuses it; trusted by the test, the search gets its
// rows.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "EngineSimulator.h"
#include "http/Exchange.h"
#include "search/SearchCore.h"
#include "support/TempDirectory.h"
#include "text/Codepage.h"

namespace kf {
namespace {

using namespace std::chrono_literals;

// A self-signed certificate for 127.0.0.1 and its key, written as PEM files into `folder`.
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
    for (const auto& [nid, value] : {std::pair {NID_subject_alt_name, "IP:127.0.0.1"},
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

} // namespace
} // namespace kf
