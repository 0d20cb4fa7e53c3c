// The command line of kestrelfind-cli: accepted forms, every usage error, the site lookup and the
// keyword check.
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "engines/EngineId.h"
#include "support/TempDirectory.h"
#include "text/Codepage.h"

namespace kf::cli {
namespace {

using namespace std::string_literals;
using Args = std::vector<std::string>;

TEST(CommandLine, SearchForms)
{
    struct Case {
        Args args;
        int site;
        std::string keyword;
        int count;
        std::int32_t page;
        bool quick;
        bool json;
    };
    const Case cases[] = {
        {{"-s", "1", "foo"}, 1, "foo", 10, 0, false, false},
        {{"--site", "百度网盘", "foo", "bar"}, 1, "foo bar", 10, 0, false, false},
        {{"--site=pan.baidu.com", "foo"}, 1, "foo", 10, 0, false, false},
        {{"-s2", "-n", "20", "-p", "3", "-q", "--json", "a"}, 2, "a", 20, 3, true, true},
        {{"--count=30", "--page=7", "--quick", "-s", "3", "x"}, 3, "x", 30, 7, true, false},
        {{"-qs", "4", "x"}, 4, "x", 10, 0, true, false},
        {{"-qn50", "-s5", "x"}, 5, "x", 50, 0, true, false},
        {{"a", "-s", "6", "b"}, 6, "a b", 10, 0, false, false},
        {{"-s", "7", "--", "-n", "5", "--json"}, 7, "-n 5 --json", 10, 0, false, false},
        {{"-s", "8", "-"}, 8, "-", 10, 0, false, false},
        {{"-s", "9", "a", "", "b"}, 9, "a  b", 10, 0, false, false},
        {{"-s", "1", "-n", "100", "-p", "21474836", "x"}, 1, "x", 100, 21474836, false, false},
        {{"-s", "1", "-p", "214748364", "x"}, 1, "x", 10, 214748364, false, false},
        {{"-s", "1", "-p", "000", "x"}, 1, "x", 10, 0, false, false},
        {{"-s", "1", "-n", "20", "-n", "30", "x"}, 1, "x", 30, 0, false, false},
        {{"-s", "1", "-s", "2", "x"}, 2, "x", 10, 0, false, false},
        {{"-s", "YUNPAN.360.CN", "x"}, 2, "x", 10, 0, false, false},
        {{"-s", "093", "x"}, 93, "x", 10, 0, false, false},
        {{"-s", "热片网", "-s", "48", "x"}, 48, "x", 10, 0, false, false},
        {{"-s", "1", "百度 网盘", "&#x", "a?b"}, 1, "百度 网盘 &#x a?b", 10, 0, false, false},
        {{"-s", "1", "tab\there"}, 1, "tab\there", 10, 0, false, false},
        // Characters beyond code page 936 are held as their four-byte forms.
        {{"-s", "1", "한국어", "\xF0\x9F\x98\x80", "\xF0\xA0\x80\x80"}, 1,
            "한국어 \xF0\x9F\x98\x80 \xF0\xA0\x80\x80", 10, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliCommand command = ParseCommandLine(c.args);
        ASSERT_EQ(command.action, CliAction::Search) << command.error;
        ASSERT_NE(command.request.site, nullptr);
        EXPECT_EQ(command.request.site->number, c.site);
        EXPECT_EQ(command.keyword, c.keyword);
        // The keyword goes to the core as the program's own text, and that text reads back.
        EXPECT_EQ(command.request.keyword, Cp936(c.keyword));
        EXPECT_EQ(Utf8FromCp936(command.request.keyword), c.keyword);
        EXPECT_EQ(command.request.count, c.count);
        EXPECT_EQ(command.request.page, c.page);
        EXPECT_EQ(command.request.quick, c.quick);
        EXPECT_EQ(command.json, c.json);
        EXPECT_EQ(command.request.queryPrefix,
            EngineAddress() + "/s?wd=site:" + std::string(command.request.site->domain) + " ");
    }
}

TEST(CommandLine, OtherActions)
{
    struct Case {
        Args args;
        CliAction action;
        bool json;
    };
    const Case cases[] = {
        {{"--help"}, CliAction::Help, false},
        {{"-h"}, CliAction::Help, false},
        {{"-s", "999", "--help"}, CliAction::Help, false}, // values are not checked for help
        {{"--version", "--help"}, CliAction::Help, false},
        {{"--version"}, CliAction::Version, false},
        {{"--version", "-s", "1", "x"}, CliAction::Version, false},
        {{"--list-sites"}, CliAction::ListSites, false},
        {{"--list-sites", "--json"}, CliAction::ListSites, true},
        {{"--json", "--list-sites", "-s", "1", "-n", "20"}, CliAction::ListSites, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliCommand command = ParseCommandLine(c.args);
        EXPECT_EQ(command.action, c.action) << command.error;
        EXPECT_EQ(command.json, c.json);
    }
}

// The engines as people type them, and the options of the run: colour, quiet, --open, the
// time-out and the proxy, in their long, "=" and bundled forms.
TEST(CommandLine, EnginesAndRunOptions)
{
    struct Case {
        Args args;
        EngineId engine;
        ColorMode color;
        bool quiet;
        std::optional<int> open;
        int timeout;
        std::optional<std::string> proxy;
    };
    constexpr auto baidu = EngineId::Baidu;
    constexpr auto autoColor = ColorMode::Auto;
    const std::optional<int> none;
    const std::optional<std::string> environments;
    const Case cases[] = {
        {{"-s", "1", "x"}, baidu, autoColor, false, none, 60, environments},
        {{"-s", "1", "-e", "BING", "x"}, EngineId::Bing, autoColor, false, none, 60, environments},
        {{"-s", "1", "--engine=Sogou", "x"}, EngineId::Sogou, autoColor, false, none, 60, environments},
        {{"-s", "1", "-eBaiDu", "x"}, baidu, autoColor, false, none, 60, environments},
        {{"-s", "1", "-e", "必应", "x"}, EngineId::Bing, autoColor, false, none, 60, environments},
        {{"-s", "1", "-e", "搜狗", "x"}, EngineId::Sogou, autoColor, false, none, 60, environments},
        {{"-qe", "百度", "-s", "1", "x"}, baidu, autoColor, false, none, 60, environments},
        {{"-s", "1", "--color=always", "x"}, baidu, ColorMode::Always, false, none, 60, environments},
        {{"-s", "1", "--color", "never", "x"}, baidu, ColorMode::Never, false, none, 60, environments},
        {{"-s", "1", "--color=never", "--color=AUTO", "x"}, baidu, autoColor, false, none, 60, environments},
        {{"--quiet", "-s", "1", "x"}, baidu, autoColor, true, none, 60, environments},
        {{"-s", "1", "--open", "3", "x"}, baidu, autoColor, false, 3, 60, environments},
        {{"-s", "1", "-n", "20", "--open=20", "x"}, baidu, autoColor, false, 20, 60, environments},
        {{"-s", "1", "--timeout", "1", "x"}, baidu, autoColor, false, none, 1, environments},
        {{"-s", "1", "--timeout=600", "x"}, baidu, autoColor, false, none, 600, environments},
        {{"-s", "1", "--proxy", "http://127.0.0.1:3128", "x"}, baidu, autoColor, false, none, 60,
            "http://127.0.0.1:3128"},
        {{"-s", "1", "--proxy=socks5h://proxy.example:1080", "x"}, baidu, autoColor, false, none, 60,
            "socks5h://proxy.example:1080"},
        {{"-s", "1", "--proxy=HTTPS://p.example", "x"}, baidu, autoColor, false, none, 60,
            "HTTPS://p.example"},
        {{"-s", "1", "--proxy", "proxy.example:8080", "x"}, baidu, autoColor, false, none, 60,
            "http://proxy.example:8080"},
        // "--proxy=" and "--proxy ''" are no proxy at all, as with curl.
        {{"-s", "1", "--proxy=", "x"}, baidu, autoColor, false, none, 60, ""},
        {{"-s", "1", "--proxy", "", "x"}, baidu, autoColor, false, none, 60, ""},
        // An option's value may begin with "-"; a keyword that does comes after "--".
        {{"-s", "1", "--", "-e", "bing", "--proxy="}, baidu, autoColor, false, none, 60, environments},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliCommand command = ParseCommandLine(c.args);
        ASSERT_EQ(command.action, CliAction::Search) << command.error;
        EXPECT_EQ(command.request.engine, c.engine);
        EXPECT_EQ(command.color, c.color);
        EXPECT_EQ(command.quiet, c.quiet);
        EXPECT_EQ(command.open, c.open);
        EXPECT_EQ(command.request.timeout, std::chrono::seconds(c.timeout));
        EXPECT_EQ(command.request.proxy, c.proxy);
    }

    const std::pair<Args, std::string> errors[] = {
        {{"-s", "1", "-e", "google", "x"}, "--engine must be one of baidu, bing, sogou, not 'google'"},
        {{"-s", "1", "-e", "百度 ", "x"}, "--engine must be one of"},
        {{"-s", "1", "-e", "\xFF", "x"}, "--engine must be one of baidu, bing, sogou, not '\xEF\xBF\xBD'"},
        {{"-s", "1", "--color=yes", "x"}, "--color must be one of auto, always, never, not 'yes'"},
        {{"-s", "1", "--color", "x"}, "missing KEYWORD"}, // the word is the colour's
        {{"-s", "1", "--open", "0", "x"}, "--open must be a result number from 1 to 10, not '0'"},
        {{"-s", "1", "--open", "11", "x"}, "--open must be a result number from 1 to 10, not '11'"},
        {{"-s", "1", "--open", "-1", "x"}, "--open must be"},
        {{"-s", "1", "x", "--open"}, "option '--open' needs a value"},
        {{"-s", "1", "--timeout", "0", "x"},
            "--timeout must be a whole number of seconds from 1 to 600, not '0'"},
        {{"-s", "1", "--timeout=601", "x"}, "--timeout must be"},
        {{"-s", "1", "--timeout=1.5", "x"}, "--timeout must be"},
        {{"-s", "1", "--timeout=", "x"}, "--timeout must be"},
        {{"-s", "1", "--proxy", "ftp://p.example", "x"}, "--proxy must be a proxy address"},
        {{"-s", "1", "--proxy", "http://", "x"}, "--proxy must be a proxy address"},
        {{"-s", "1", "--proxy", "http://p.example\r\nX: 1", "x"}, "--proxy must be a proxy address"},
        // A refused proxy is named without its user name and password.
        {{"-s", "1", "--proxy", "ftp://joe:s3cret@p.example:21", "x"},
            "--proxy must be a proxy address such as http://HOST:PORT, https://HOST:PORT or "
            "socks5h://HOST:PORT, not 'ftp://***@p.example:21'"},
        {{"-s", "1", "--proxy=gopher://tok@en@p.example/x@y", "x"},
            "--proxy must be a proxy address such as http://HOST:PORT, https://HOST:PORT or "
            "socks5h://HOST:PORT, not 'gopher://***@p.example/x@y'"},
        {{"-s", "1", "--quiet=1", "x"}, "option '--quiet' takes no value"},
    };
    for (const auto& [args, error] : errors) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliCommand command = ParseCommandLine(args);
        EXPECT_EQ(command.action, CliAction::UsageError);
        EXPECT_EQ(command.error.substr(0, error.size()), error) << command.error;
    }
}

// Every usage error: its message, exit code 2, nothing on stdout and no search.
TEST(CommandLine, UsageErrors)
{
    struct Case {
        Args args;
        std::string error;
    };
    const Case cases[] = {
        {{}, "missing --site: choose a number 1-93, a caption or a domain (see --list-sites)"},
        {{"foo"}, "missing --site"},
        {{"-s", "1"}, "missing KEYWORD"},
        {{"-s", "1", ""}, "missing KEYWORD"},
        {{"-s", "1", "--"}, "missing KEYWORD"},
        {{"--bogus", "x"}, "unknown option '--bogus'"},
        {{"--site"}, "option '--site' needs a value"},
        {{"--help=x"}, "option '--help' takes no value"}, // syntax first, so this is no help request
        {{"-h", "--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-qz", "-s", "1", "x"}, "unknown option '-z'"},
        {{"-5", "-s", "1"}, "unknown option '-5'"},
        {{"-s"}, "option '-s' needs a value"},
        {{"x", "-s", "1", "--count"}, "option '--count' needs a value"},
        {{"-s", "1", "x", "-p"}, "option '-p' needs a value"},
        {{"--json=yes", "-s", "1", "x"}, "option '--json' takes no value"},
        {{"--quick=1", "-s", "1", "x"}, "option '--quick' takes no value"},
        // Any "=" after a flag, an empty value and the words CLI11 reads as booleans included.
        {{"--json=", "-s", "1", "x"}, "option '--json' takes no value"},
        {{"-s", "1", "--verify=", "x"}, "option '--verify' takes no value"},
        {{"-s", "1", "x", "--quiet="}, "option '--quiet' takes no value"},
        {{"--list-sites="}, "option '--list-sites' takes no value"},
        {{"--quick=true", "-s", "1", "x"}, "option '--quick' takes no value"},
        {{"-s", "1", "--json=true", "x"}, "option '--json' takes no value"},
        {{"--version=false"}, "option '--version' takes no value"},
        {{"--help="}, "option '--help' takes no value"},
        // A value that begins with "-" is the next option: the proxy was left out.
        {{"-s", "1", "--proxy", "-n", "10", "x"}, "option '--proxy' needs a value"},
        {{"-s", "1", "x", "--proxy", "--json"}, "option '--proxy' needs a value"},
        {{"--list-sites", "x"}, "--list-sites takes no KEYWORD"},
        // The tests' config folder holds no sites file: the six starter sites are 94 to 99.
        {{"-s", "0", "x"}, "no site numbered '0'; choose a number 1-99, a caption, a domain or a host name"},
        {{"-s", "100", "x"}, "no site numbered '100'"},
        {{"-s", "99999999999999999999999", "x"}, "no site numbered '99999999999999999999999'"},
        {{"-s", "热片网", "x"},
            "site '热片网' is ambiguous: 47 热片网 (www.repian.com), 48 热片网 (www.repian.cc); choose one "
            "by its "
            "number"},
        {{"-s", "www.duote.com", "x"},
            "site 'www.duote.com' is ambiguous: 18 多特软件 (www.duote.com), 41 多特单机网 (www.duote.com)"},
        {{"-s", "baidu", "x"},
            "unknown site 'baidu'; did you mean 1 百度网盘 (pan.baidu.com), 46 百度影音 (yingyin.baidu.com), "
            "81 "
            "百度音乐 (music.baidu.com)?"},
        {{"-s", "nowhere.example:8080", "x"},
            "site 'nowhere.example:8080' is neither a listed site nor a host name: the domain has a port"},
        {{"-s", "", "x"}, "unknown site ''; choose"},
        {{"-s", "com", "x"}, "unknown site 'com'; choose"}, // too many hold it to list them
        {{"-s", "-1", "x"}, "unknown site '-1'"},
        {{"-s", "\xFF\n", "x"}, "unknown site '\xEF\xBF\xBD?'"},
        {{"-s", "1", "-n", "15", "x"}, "--count must be one of 10, 20, ..., 100, not '15'"},
        {{"-s", "1", "-n", "0", "x"}, "--count must be"},
        {{"-s", "1", "-n", "110", "x"}, "--count must be"},
        {{"-s", "1", "-n", "-10", "x"}, "--count must be"},
        {{"-s", "1", "-n", " 10", "x"}, "--count must be"},
        {{"-s", "1", "-n", "ten", "x"}, "--count must be"},
        {{"-s", "1", "-n", "", "x"}, "--count must be"},
        {{"-s", "1", "-p", "-1", "x"},
            "--page must be a whole number from 0 to 214748364 with --count 10, not '-1'"},
        {{"-s", "1", "-p", "214748365", "x"},
            "--page must be a whole number from 0 to 214748364 with --count 10"},
        {{"-s", "1", "-n", "20", "-p", "107374183", "x"},
            "--page must be a whole number from 0 to 107374182 with --count 20"},
        {{"-s", "1", "-n", "100", "-p", "21474837", "x"},
            "--page must be a whole number from 0 to 21474836 with --count 100"},
        {{"-s", "1", "-p", "99999999999999999999", "x"}, "--page must be"},
        {{"-s", "1", "-p", "1.5", "x"}, "--page must be"},
        {{"-s", "1", "-p", "+1", "x"}, "--page must be"},
        {{"-s", "1", "-p", "", "x"}, "--page must be"},
        {{"-s", "1", "\xFF"}, "the keyword is not valid UTF-8 text"},
        {{"-s", "1", "ok", "\xE4\xB8"}, "the keyword is not valid UTF-8 text"},
        {{"-s", "1", "\xC0\xAF"}, "the keyword is not valid UTF-8 text"},
        {{"-s", "1", "\xED\xA0\x80"}, "the keyword is not valid UTF-8 text"},
        {{"-s", "1", "\xF4\x90\x80\x80"}, "the keyword is not valid UTF-8 text"},
        {{"-s", "1", "a\0b"s}, "the keyword holds a NUL character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliCommand command = ParseCommandLine(c.args);
        EXPECT_EQ(command.action, CliAction::UsageError);
        EXPECT_EQ(command.error.substr(0, c.error.size()), c.error);

        std::ostringstream out;
        std::ostringstream err;
        bool searched = false;
        const int status = RunCli(c.args, out, err, true, [&searched](const CliRequest&, CliSink&) {
            searched = true;
            return CliResult {};
        });
        EXPECT_EQ(status, 2);
        EXPECT_FALSE(searched);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(),
            "kestrelfind-cli: " + command.error + "\nTry 'kestrelfind-cli --help' for more information.\n");
    }
}

// Every entry is found by its number, and by its caption and domain unless another entry shares
// them; then the error names both.
TEST(SiteLookup, EveryEntryByNumberCaptionAndDomain)
{
    const auto catalogue = SiteCatalogue();
    ASSERT_EQ(catalogue.size(), 93u);
    for (const SiteEntry& entry : catalogue) {
        SCOPED_TRACE(entry.number);
        const SiteMatch byNumber = FindSiteByText(std::to_string(entry.number));
        EXPECT_EQ(byNumber.site, &entry);
        EXPECT_EQ(byNumber.error, "");

        const auto shared = [&](auto field) {
            return std::count_if(catalogue.begin(), catalogue.end(), [&](const SiteEntry& other) {
                return field(other) == field(entry);
            }) > 1;
        };
        const auto caption = [](const SiteEntry& e) { return e.caption; };
        const auto domain = [](const SiteEntry& e) { return e.domain; };
        const std::string named = std::to_string(entry.number) + " " + std::string(entry.caption);
        for (const auto& [text, isShared] : {std::pair {std::string(entry.caption), shared(caption)},
                 std::pair {std::string(entry.domain), shared(domain)}}) {
            const SiteMatch match = FindSiteByText(text);
            if (isShared) {
                EXPECT_EQ(match.site, nullptr) << text;
                EXPECT_NE(match.error.find("ambiguous"), std::string::npos) << match.error;
                EXPECT_NE(match.error.find(named), std::string::npos) << match.error;
            } else {
                EXPECT_EQ(match.site, &entry) << text << ": " << match.error;
            }
        }
    }
}

TEST(SiteLookup, CaptionsAreExactDomainsIgnoreLetterCase)
{
    ASSERT_NE(FindSiteByText("QQLive").site, nullptr);
    EXPECT_EQ(FindSiteByText("qqlive").site, nullptr);
    EXPECT_EQ(FindSiteByText("Pan.Baidu.Com").site, FindSite(1));
    EXPECT_EQ(FindSiteByText("百度网盘 ").site, nullptr);
    EXPECT_EQ(FindSiteByText("pan.baidu.com.").site, nullptr);
}

// -s takes the user's sites and any host name; the user's file is read only when the catalogue
// does not name the site.
TEST(SiteLookup, UsersSitesAndHostNames)
{
    test::TempDirectory folder;
    const std::filesystem::path file = folder.path() / "sites.tsv";
    std::ofstream(file)
        << "# mine\n夸克网盘\tpan.quark.cn\n网盘二\tpan.two.cn\n同名\ta.example.cn\n同名\tb.example.cn\n"
           "bad line\n";
    int loads = 0;
    const auto load = [&] {
        ++loads;
        return UserSiteList::Load(file);
    };
    struct Case {
        std::string site;
        const char* domain;
        std::optional<int> number; // the user's site's number; nullopt for a catalogue site
        const char* caption;
        bool custom;
    };
    const Case cases[] = {
        {"pan.quark.cn", "pan.quark.cn", 94, "夸克网盘", true},
        {"夸克网盘", "pan.quark.cn", 94, "夸克网盘", true},
        {"https://pan.quark.cn/s/x", "pan.quark.cn", 94, "夸克网盘", true},
        {"PAN.QUARK.CN", "pan.quark.cn", 94, "夸克网盘", true},
        {"94", "pan.quark.cn", 94, "夸克网盘", true},
        {"95", "pan.two.cn", 95, "网盘二", true},
        {"example.org", "example.org", std::nullopt, "example.org", true},
        // A port's colon with no port names the scheme's own port, as browsers and curl read it.
        {"http://www.example.org:/", "www.example.org", std::nullopt, "www.example.org", true},
        {"https://例子.中国/路径", "xn--fsqu00a.xn--fiqs8s", std::nullopt, "例子.中国", true},
        {"https://pan.baidu.com/s/1abc", "pan.baidu.com", 1, "百度网盘", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.site);
        const Args args {"-s", c.site, "x"};
        const CliCommand command = ParseCommandLine(args, load);
        if (*c.domain == '\0') {
            EXPECT_EQ(command.action, CliAction::UsageError);
            continue;
        }
        ASSERT_EQ(command.action, CliAction::Search) << command.error;
        EXPECT_EQ(command.request.queryPrefix, EngineAddress() + "/s?wd=site:" + c.domain + " ");
        EXPECT_EQ(command.request.custom.has_value(), c.custom);
        EXPECT_EQ(command.request.site == nullptr, c.custom);
        if (c.custom) {
            EXPECT_EQ(command.request.custom->number, c.number);
            EXPECT_EQ(command.request.custom->caption, c.caption);
            EXPECT_EQ(command.request.custom->domain, c.domain);
        } else {
            EXPECT_EQ(command.request.site, FindSite(*c.number));
        }
        // The skipped line's warning goes with every command that read the file; an address of a
        // catalogue site needs no file.
        ASSERT_EQ(command.warnings.size(), c.custom ? 1u : 0u);
        if (c.custom) {
            EXPECT_NE(command.warnings[0].find("sites.tsv:6: no tab"), std::string::npos);
        }
    }

    loads = 0;
    const CliCommand catalogue = ParseCommandLine(Args {"-s", "百度网盘", "x"}, load);
    EXPECT_EQ(catalogue.request.site, FindSite(1));
    EXPECT_TRUE(catalogue.warnings.empty());
    EXPECT_EQ(loads, 0);

    const struct {
        std::string site;
        std::string error;
    } errors[] = {
        {"同名",
            "site '同名' is ambiguous: 96 同名 (a.example.cn), 97 同名 (b.example.cn); choose one by its "
            "number"},
        {"98", "no site numbered '98'; choose a number 1-97"},
        {"ftp://pan.quark.cn/",
            "site 'ftp://pan.quark.cn/' is neither a listed site nor a host name: only http"},
        {"1.2.3.4", "site '1.2.3.4' is neither a listed site nor a host name: an IP address is not a domain"},
        {"pan.quark.cn:8080",
            "site 'pan.quark.cn:8080' is neither a listed site nor a host name: the domain has a port"},
        {"a..cn", "site 'a..cn' is neither a listed site nor a host name: not a host name"},
        {"http://localhost/",
            "site 'http://localhost/' is neither a listed site nor a host name: a top-level name"},
        {"夸克", "unknown site '夸克'; choose a number 1-97, a caption, a domain or a host name"},
    };
    for (const auto& c : errors) {
        SCOPED_TRACE(c.site);
        const CliCommand command = ParseCommandLine(Args {"-s", c.site, "x"}, load);
        EXPECT_EQ(command.action, CliAction::UsageError);
        EXPECT_EQ(command.error.substr(0, c.error.size()), c.error);
    }
}

TEST(KeywordCheck, AcceptsWhatTheProgramsTextHolds)
{
    const std::string accepted[] = {"foo", "百度网盘", "a & b # c", "?", "100%", "\x7F", "tab\tand\nline"};
    for (const std::string& keyword : accepted) {
        SCOPED_TRACE(testing::PrintToString(keyword));
        EXPECT_EQ(KeywordProblem(keyword), "");
    }
}

} // namespace
} // namespace kf::cli
