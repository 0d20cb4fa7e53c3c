// kf_engine_simulator: the engine simulator as a program, for the demo and for trying by hand.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "EngineSimulator.h"

namespace {

int Usage()
{
    std::cerr
        << "usage: kf_engine_simulator [--port N] [--delay-ms N] [--total N] [--form F] [--redirect R]\n"
           "                           [--outcome O] [--pn-counter] [--compression C]\n"
           "  --port 0 (the default) picks a free port; the port is printed on the first line.\n"
           "  --form patterns|crlf|2016|2021   the form of the result pages (default patterns)\n"
           "  --redirect markers|302|script    how a result's link answers (default markers)\n"
           "  --outcome results|verify|captcha|503|404|unknown|blank|check|check-auto|check-pass|\n"
           "            check-here\n"
           "                                   what a result-page request gets (default results);\n"
           "                                   check: a 302 to a check page until the request\n"
           "                                   carries its pass cookie (check-auto: the page passes\n"
           "                                   itself after half a second; check-pass: it passes\n"
           "                                   itself through /pass, which sets the cookie and\n"
           "                                   redirects to the search)\n"
           "  --compression server|none|gzip|deflate|br|zstd\n"
           "                                   how answers are compressed (default server: br, zstd,\n"
           "                                   gzip or deflate, the first the request accepts)\n"
           "  --pn-counter                     read pn as a page counter, not as the offset of the first "
           "result\n"
           "  Serves the three engines on its one port: 百度 at /s (links /link, check /static/captcha/),\n"
           "  必应 at /search (click-through links /ck/a, check /turing/captcha/), 搜狗 at /web (links\n"
           "  /link?url=, check /antispider/): point KESTRELFIND_ENGINE_URL, KESTRELFIND_BING_URL and\n"
           "  KESTRELFIND_SOGOU_URL at it. The form and redirect choices are 百度's.\n"
           "  Listens on 127.0.0.1 only. The keywords \"none\" and \"empty\" give the no-result page.\n"
           "  A word of the keyword chooses for one search: @patterns @crlf @2016 @2021 (form),\n"
           "  @markers @302 @script (redirect answer), @verify @captcha @503 @404 @414 @431 @unknown\n"
           "  @blank @check @checkauto @checkpass @checkhere (outcome; check-here: 必应's check in place\n"
           "  of its results, passing itself after half a second; the other engines answer with their\n"
           "  verification page).\n";
    return 2;
}

bool ReadNumber(const char* text, long long& value)
{
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0';
}

bool ReadForm(const std::string& text, kf::sim::PageStyle& style)
{
    using kf::sim::PageStyle;
    if (text == "patterns") {
        style = PageStyle::Patterns;
    } else if (text == "crlf") {
        style = PageStyle::PatternsCrLf;
    } else if (text == "2016") {
        style = PageStyle::Headings2016;
    } else if (text == "2021") {
        style = PageStyle::Blocks2021;
    } else {
        return false;
    }
    return true;
}

bool ReadRedirect(const std::string& text, kf::sim::RedirectStyle& redirect)
{
    using kf::sim::RedirectStyle;
    if (text == "markers") {
        redirect = RedirectStyle::MarkerPage;
    } else if (text == "302") {
        redirect = RedirectStyle::Status302;
    } else if (text == "script") {
        redirect = RedirectStyle::ScriptPage;
    } else {
        return false;
    }
    return true;
}

bool ReadOutcome(const std::string& text, kf::sim::PageOutcome& outcome)
{
    using kf::sim::PageOutcome;
    const struct {
        const char* name;
        PageOutcome outcome;
    } names[] = {
        {"results", PageOutcome::Results},
        {"verify", PageOutcome::Verification},
        {"captcha", PageOutcome::CaptchaRedirect},
        {"503", PageOutcome::Http503},
        {"404", PageOutcome::Http404},
        {"414", PageOutcome::Http414},
        {"431", PageOutcome::Http431},
        {"unknown", PageOutcome::Unrecognised},
        {"blank", PageOutcome::EmptyBody},
        {"check", PageOutcome::CheckLoop},
        {"check-auto", PageOutcome::CheckLoopSelfPressing},
        {"check-pass", PageOutcome::CheckLoopPassAddress},
        {"check-here", PageOutcome::CheckInPlace},
    };
    for (const auto& name : names) {
        if (text == name.name) {
            outcome = name.outcome;
            return true;
        }
    }
    return false;
}

bool ReadCompression(const std::string& text, kf::sim::Compression& compression)
{
    using kf::sim::Compression;
    const struct {
        const char* name;
        Compression compression;
    } names[] = {
        {"server", Compression::ServerChoice},
        {"none", Compression::None},
        {"gzip", Compression::Gzip},
        {"deflate", Compression::Deflate},
        {"br", Compression::Brotli},
        {"zstd", Compression::Zstd},
    };
    for (const auto& name : names) {
        if (text == name.name) {
            compression = name.compression;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    long long port = 0;
    long long delay = 0;
    kf::sim::SimulatorOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pn-counter") {
            options.pnIsOffset = false;
            continue;
        }
        if (arg == "--pn-offset") {
            options.pnIsOffset = true;
            continue;
        }
        if (i + 1 >= argc) {
            return Usage();
        }
        const std::string text = argv[++i];
        long long value = 0;
        const bool number = ReadNumber(text.c_str(), value);
        if (arg == "--port" && number && value >= 0 && value <= 65535) {
            port = value;
        } else if (arg == "--delay-ms" && number && value >= 0 && value <= 600000) {
            delay = value;
        } else if (arg == "--total" && number && value >= 0) {
            options.total = value;
        } else if (arg == "--form" && ReadForm(text, options.style)) {
        } else if (arg == "--redirect" && ReadRedirect(text, options.redirect)) {
        } else if (arg == "--outcome" && ReadOutcome(text, options.outcome)) {
        } else if (arg == "--compression" && ReadCompression(text, options.compression)) {
        } else {
            return Usage();
        }
    }
    options.delayMs = static_cast<int>(delay);

    // The answering threads inherit the blocked set, so only sigwait below sees these signals.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    kf::sim::EngineSimulator simulator(options);
    const int chosen = simulator.Start("127.0.0.1", static_cast<int>(port));
    if (chosen < 0) {
        std::cerr << "kf_engine_simulator: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::cout << chosen << std::endl;
    std::cerr << "kf_engine_simulator: listening on " << simulator.BaseUrl() << "\n";

    int received = 0;
    sigwait(&signals, &received);
    simulator.Stop();
    return 0;
}
