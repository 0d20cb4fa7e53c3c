// The user's sites: the host a typed address names, and the sites file read, changed and written.
#include "sites/UserSites.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>

#include "support/TempDirectory.h"

namespace kf {
namespace {

TEST(SiteHost, ReducesAddressesToTheirAsciiHost)
{
    const struct {
        const char* typed;
        const char* domain;
    } cases[] = {
        {"pan.quark.cn", "pan.quark.cn"},
        {"  Pan.Quark.CN \t", "pan.quark.cn"},
        {"https://pan.quark.cn/s/4f2a9c", "pan.quark.cn"},
        {"HTTP://www.alipan.com?x=1#top", "www.alipan.com"},
        {"pan.quark.cn/s/x", "pan.quark.cn"},
        {"cloud.189.cn.", "cloud.189.cn"},
        {"例子.中国", "xn--fsqu00a.xn--fiqs8s"},
        {"https://例子.测试/路径", "xn--fsqu00a.xn--0zwm56d"},
        {"bücher.de", "xn--bcher-kva.de"},
        {"ｐａｎ．ｑｕａｒｋ．ｃｎ", "pan.quark.cn"}, // full-width letters and dots
        {"\u3000123pan.com\u3000", "123pan.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const HostCheck check = SiteHostFromText(c.typed);
        EXPECT_EQ(check.problem, HostProblem::None);
        EXPECT_EQ(check.domain, c.domain);
    }
}

TEST(SiteHost, RefusesWhatIsNotAHostNameWithItsReason)
{
    const struct {
        std::string typed;
        HostProblem problem;
    } cases[] = {
        {"", HostProblem::Empty},
        {"   ", HostProblem::Empty},
        {"pan quark.cn", HostProblem::Blanks},
        {"https://pan.quark.cn/s/a b", HostProblem::Blanks},
        {"ftp://pan.quark.cn/", HostProblem::Scheme},
        {"file:///etc/passwd", HostProblem::Scheme},
        {"mailto:a@quark.cn", HostProblem::Scheme},
        {"javascript:alert(1)", HostProblem::Scheme},
        {"pan.quark.cn:8080", HostProblem::Port},
        {"https://pan.quark.cn:443/s", HostProblem::Port},
        {"localhost:80", HostProblem::Port},
        {"192.168.1.1", HostProblem::IpAddress},
        {"http://127.0.0.1/", HostProblem::IpAddress},
        {"[::1]", HostProblem::IpAddress},
        {"https://[2001:db8::1]/", HostProblem::IpAddress},
        {"com", HostProblem::BareName},
        {"localhost", HostProblem::BareName},
        {"中国", HostProblem::BareName},
        {"a..cn", HostProblem::Invalid},
        {".cn", HostProblem::Invalid},
        {"under_score.cn", HostProblem::Invalid},
        {"pan.quark.c0m", HostProblem::Invalid},
        {"user@pan.quark.cn", HostProblem::Invalid},
        {"https://", HostProblem::Invalid},
        {"-bad-.cn", HostProblem::Invalid},
        {std::string(64, 'a') + ".cn", HostProblem::Invalid},
        {std::string(300, 'a') + ".cn", HostProblem::Invalid},
        {std::string(5000, 'a'), HostProblem::Invalid},
        {"pan.quark.cn\xFF", HostProblem::Invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.substr(0, 80));
        const HostCheck check = SiteHostFromText(c.typed);
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_TRUE(check.domain.empty());
    }
}

TEST(SiteHost, ShowsInternationalisedNamesInUnicode)
{
    EXPECT_EQ(HostForDisplay("xn--fsqu00a.xn--fiqs8s"), "例子.中国");
    EXPECT_EQ(HostForDisplay("pan.quark.cn"), "pan.quark.cn");
    EXPECT_EQ(HostForDisplay("xn--zz.cn"), "xn--zz.cn"); // not a valid xn-- label: shown as it is
}

TEST(SiteCaption, KeepsTrimmedTextAndRefusesTheRest)
{
    EXPECT_EQ(CheckCaption(" 夸克网盘 ").caption, "夸克网盘");
    EXPECT_EQ(CheckCaption("风 行 网").caption, "风 行 网");
    EXPECT_EQ(CheckCaption(std::string(32 * 3, 'a').substr(0, 32)).problem, CaptionProblem::None);
    EXPECT_EQ(CheckCaption(std::string(33, 'a')).problem, CaptionProblem::TooLong);
    EXPECT_EQ(CheckCaption(" \u3000").problem, CaptionProblem::Empty);
    EXPECT_EQ(CheckCaption("a\tb").problem, CaptionProblem::Invalid);
    EXPECT_EQ(CheckCaption("a\x1b[31m").problem, CaptionProblem::Invalid);
    EXPECT_EQ(CheckCaption("\xE5\xA4").problem, CaptionProblem::Invalid);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

class UserSitesFile : public ::testing::Test {
protected:
    test::TempDirectory folder;
    std::filesystem::path path = folder.path() / "kestrelfind" / "sites.tsv";
};

TEST_F(UserSitesFile, WithoutAFileStartsWithTheStartersAndWritesThemOnTheFirstChange)
{
    UserSiteList list = UserSiteList::Load(path);
    EXPECT_EQ(list.source(), UserSiteList::Source::Starters);
    ASSERT_EQ(list.Count(), 6);
    EXPECT_EQ(list.Sites()[1].caption, "夸克网盘");
    EXPECT_EQ(list.Sites()[1].domain, "pan.quark.cn");
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_TRUE(list.Add({"我的站", "example.cn"}));
    EXPECT_EQ(ReadFile(path),
        "阿里云盘\talipan.com\n夸克网盘\tpan.quark.cn\n123云盘\t123pan.com\n天翼云盘\tcloud.189.cn\n"
        "迅雷云盘\tpan.xunlei.com\n移动云盘\tyun.139.com\n我的站\texample.cn\n");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));
}

TEST_F(UserSitesFile, KeepsCommentsAndBadLinesWhereTheyAreWithOneWarningEach)
{
    WriteFile(path,
        "\xEF\xBB\xBF# my sites\n"
        "夸克网盘\tpan.quark.cn\r\n"
        "\n"
        "no tab here\n"
        "端口\texample.cn:8080\n"
        "\thttps://nocaption.cn\n"
        "例子\t例子.中国\n"
        "旧站\twww.old.cn");
    UserSiteList list = UserSiteList::Load(path);
    EXPECT_EQ(list.source(), UserSiteList::Source::File);
    const auto sites = list.Sites();
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0].domain, "pan.quark.cn");
    EXPECT_EQ(sites[1].caption, "例子");
    EXPECT_EQ(sites[1].domain, "xn--fsqu00a.xn--fiqs8s");
    EXPECT_EQ(sites[2].domain, "www.old.cn");
    ASSERT_EQ(list.warnings().size(), 3u);
    EXPECT_NE(list.warnings()[0].find("sites.tsv:4: no tab"), std::string::npos) << list.warnings()[0];
    EXPECT_NE(list.warnings()[1].find(":5: the domain has a port"), std::string::npos) << list.warnings()[1];
    EXPECT_NE(list.warnings()[2].find(":6: no caption"), std::string::npos) << list.warnings()[2];

    ASSERT_TRUE(list.Replace(1, {"例子网", "example.cn"}));
    ASSERT_TRUE(list.Remove(0));
    ASSERT_TRUE(list.Add({"新站", "new.example.cn"}));
    EXPECT_EQ(ReadFile(path),
        "# my sites\n\nno tab here\n端口\texample.cn:8080\n\thttps://nocaption.cn\n例子网\texample.cn\n"
        "旧站\twww.old.cn\n新站\tnew.example.cn\n");
    EXPECT_EQ(UserSiteList::Load(path).Count(), 3);
}

TEST_F(UserSitesFile, HoldsAtMostSixtySites)
{
    std::string content;
    for (int i = 1; i <= 62; ++i) {
        content += "站" + std::to_string(i) + "\tsite" + std::to_string(i) + ".cn\n";
    }
    WriteFile(path, content);
    UserSiteList list = UserSiteList::Load(path);
    EXPECT_EQ(list.Count(), kMaxUserSites);
    EXPECT_EQ(list.warnings().size(), 2u);
    EXPECT_FALSE(list.CanAdd());
    EXPECT_FALSE(list.Add({"多", "more.cn"}));
    ASSERT_TRUE(list.Remove(59));
    EXPECT_EQ(list.Count(), 59);
    EXPECT_NE(ReadFile(path).find("站62\tsite62.cn\n"), std::string::npos);
}

// The time of last change of the path itself (a link is not followed); 0 when there is nothing.
std::int64_t ChangeTime(const std::filesystem::path& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0) {
        return 0;
    }
    return std::int64_t {status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec;
}

// Loads a sites file that cannot be read: no sites, one warning, nothing can be changed, and the
// file is never written.
void ExpectUnreadableAndLeftAlone(const std::filesystem::path& path)
{
    const std::int64_t before = ChangeTime(path);
    ASSERT_NE(before, 0);
    UserSiteList list = UserSiteList::Load(path);
    EXPECT_EQ(list.source(), UserSiteList::Source::Unreadable);
    EXPECT_EQ(list.Count(), 0);
    ASSERT_EQ(list.warnings().size(), 1u);
    EXPECT_NE(list.warnings()[0].find("cannot be read"), std::string::npos);
    EXPECT_FALSE(list.CanAdd());
    EXPECT_FALSE(list.Add({"站", "example.cn"}));
    EXPECT_FALSE(list.Remove(0));
    EXPECT_EQ(ChangeTime(path), before);
}

TEST_F(UserSitesFile, AFileThatCannotBeReadIsNeverWritten)
{
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a folder", [&] { std::filesystem::create_directories(path); }},
        {"too large", [&] { WriteFile(path, std::string(kMaxUserSitesFileBytes + 1, '#')); }},
        // Unreadable for every user, root too.
        {"a link to itself", [&] { std::filesystem::create_symlink(path.filename(), path); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path.parent_path());
        std::filesystem::create_directories(path.parent_path());
        c.make();
        ExpectUnreadableAndLeftAlone(path);
    }
}

TEST_F(UserSitesFile, AFileWithoutReadPermissionIsNeverWritten)
{
    std::filesystem::remove_all(path.parent_path());
    WriteFile(path, "夸克网盘\tpan.quark.cn\n");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    if (::access(path.c_str(), R_OK) == 0) {
        GTEST_SKIP() << "this user reads a file without read permission (root does): nothing to test";
    }
    ExpectUnreadableAndLeftAlone(path);
}

TEST_F(UserSitesFile, AChangeThatCannotBeWrittenChangesNothing)
{
    WriteFile(path, "夸克网盘\tpan.quark.cn\n");
    UserSiteList list = UserSiteList::Load(path);
    // The file becomes a link into a folder that is not there: no new file can be made.
    const std::filesystem::path missing = folder.path() / "gone" / "sites.tsv";
    std::filesystem::remove(path);
    std::filesystem::create_symlink(missing, path);
    EXPECT_FALSE(list.Add({"站", "example.cn"}));
    EXPECT_FALSE(list.Remove(0));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Sites()[0].caption, "夸克网盘");
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

// A link that a dotfiles manager keeps at sites.tsv stays a link, its target written; one at the
// old temporary name (or any name beside the file) is never followed.
TEST_F(UserSitesFile, WritesThroughALinkAtTheFileAndNeverThroughOneBesideIt)
{
    const std::filesystem::path dotfiles = folder.path() / "dotfiles" / "sites.tsv";
    WriteFile(dotfiles, "# kept in git\n夸克网盘\tpan.quark.cn\n");
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::create_symlink(dotfiles, path);
    const std::filesystem::path victim = folder.path() / "victim";
    WriteFile(victim, "must stay\n");
    std::filesystem::create_symlink(victim, path.string() + ".new");

    UserSiteList list = UserSiteList::Load(path);
    ASSERT_EQ(list.Count(), 1);
    ASSERT_TRUE(list.Add({"我的站", "example.cn"}));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(std::filesystem::read_symlink(path), dotfiles);
    EXPECT_EQ(ReadFile(dotfiles), "# kept in git\n夸克网盘\tpan.quark.cn\n我的站\texample.cn\n");
    EXPECT_EQ(ReadFile(victim), "must stay\n");
    EXPECT_TRUE(std::filesystem::is_symlink(path.string() + ".new"));
    EXPECT_EQ(UserSiteList::Load(path).Count(), 2);
}

// Invisible format characters (direction overrides, zero-width characters, U+FEFF) leave a
// caption wherever it comes from; a line or paragraph separator becomes a blank. Only a byte order
// mark at the very start of the file is the file's: a caption's own U+FEFF is no mark.
TEST_F(UserSitesFile, CaptionsLoseInvisibleCharactersAndReadBackAsKept)
{
    const struct {
        const char* typed;
        const char* kept;
    } cases[] = {
        {"\u202E盘云\u202C", "盘云"},
        {"\uFEFF网盘", "网盘"},
        {"a\u200Bb\u200Dc\u2060d\u2066e\u2069", "abcde"},
        {"上\u2028下\u2029", "上 下"},
        {"\u200E \u3000站\u200F", "站"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        const CaptionCheck check = CheckCaption(c.typed);
        EXPECT_EQ(check.problem, CaptionProblem::None);
        EXPECT_EQ(check.caption, c.kept);
    }
    EXPECT_EQ(CheckCaption("\u202E\uFEFF\u2028").problem, CaptionProblem::Empty);
    EXPECT_EQ(CheckCaption(std::string(32, 'a') + "\u202E").caption, std::string(32, 'a'));

    // As the file gives them: a first line with a mark and a caption that begins with U+FEFF.
    WriteFile(path, "\xEF\xBB\xBF\xEF\xBB\xBF\u202E网盘\tpan.quark.cn\n\uFEFF云\u2028盘\tyun.139.com\n");
    UserSiteList list = UserSiteList::Load(path);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_TRUE(list.warnings().empty());
    EXPECT_EQ(list.Sites()[0].caption, "网盘");
    EXPECT_EQ(list.Sites()[1].caption, "云 盘");
    // Written back: the first line keeps its U+FEFF behind a mark of the file's, and every
    // caption reads back the same.
    ASSERT_TRUE(list.Add({"新站", "new.example.cn"}));
    EXPECT_EQ(ReadFile(path).rfind("\xEF\xBB\xBF\xEF\xBB\xBF\u202E网盘\tpan.quark.cn\n", 0), 0u);
    const UserSiteList again = UserSiteList::Load(path);
    ASSERT_EQ(again.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again.Sites()[static_cast<std::size_t>(i)].caption,
            list.Sites()[static_cast<std::size_t>(i)].caption);
    }
    EXPECT_EQ(again.Sites()[0].caption, "网盘");
}

TEST(UserSitesPlace, FollowsXdgConfigHomeElseHome)
{
    const std::string config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(UserSitesPath(), "/tmp/cfg/kestrelfind/sites.tsv");
    setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(UserSitesPath(), "/home/someone/.config/kestrelfind/sites.tsv");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserSitesPath(), "/home/someone/.config/kestrelfind/sites.tsv");
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
}

} // namespace
} // namespace kf
