// Files replaced by rename: the contents, the mode, symbolic links at the file and beside it, the
// folders made on the way, and failures that leave the old file as it was.
#include "text/ReplaceFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/TempDirectory.h"

namespace kf {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

unsigned ModeOf(const fs::path& path)
{
    struct stat status { };
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The umask for one test, put back after it.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask)
        : previous_(::umask(mask))
    {
    }
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

TEST(ReplaceFile, WritesANewFileAndReplacesAnOldOneKeepingItsMode)
{
    const ScopedUmask open(0);
    test::TempDirectory folder;
    const fs::path file = folder.path() / "sites.tsv";
    std::string error;
    ASSERT_TRUE(ReplaceFileWith(file, "first\n", error)) << error;
    EXPECT_EQ(Contents(file), "first\n");
    EXPECT_EQ(ModeOf(file), 0600u); // a new file: the owner's only, whatever the umask

    fs::permissions(file, fs::perms(0640));
    ASSERT_TRUE(ReplaceFileWith(file, std::string("second\0with a zero", 18), error)) << error;
    EXPECT_EQ(Contents(file), std::string("second\0with a zero", 18));
    EXPECT_EQ(ModeOf(file), 0640u); // the present file's mode
    ASSERT_TRUE(ReplaceFileWith(file, "", error)) << error;
    EXPECT_EQ(Contents(file), "");
    EXPECT_EQ(Names(folder.path()), std::vector<std::string> {"sites.tsv"}); // no temporary left
}

TEST(ReplaceFile, FollowsALinkAtTheFileOnceAndNeverOneBesideIt)
{
    test::TempDirectory folder;
    const fs::path dotfiles = folder.path() / "dotfiles";
    fs::create_directory(dotfiles);
    const fs::path target = dotfiles / "sites.tsv";
    std::ofstream(target) << "old\n";
    fs::permissions(target, fs::perms(0644));
    const fs::path config = folder.path() / "config";
    fs::create_directory(config);

    struct Case {
        const char* name;
        fs::path linkText;
    };
    for (const Case& c :
        {Case {"an absolute link", target}, Case {"a relative link", "../dotfiles/sites.tsv"}}) {
        SCOPED_TRACE(c.name);
        const fs::path link = config / "sites.tsv";
        fs::remove(link);
        fs::create_symlink(c.linkText, link);
        std::string error;
        ASSERT_TRUE(ReplaceFileWith(link, std::string("new by ") + c.name + "\n", error)) << error;
        EXPECT_TRUE(fs::is_symlink(link)); // the link stays
        EXPECT_EQ(fs::read_symlink(link), c.linkText);
        EXPECT_EQ(Contents(target), std::string("new by ") + c.name + "\n"); // its target is replaced
        EXPECT_EQ(ModeOf(target), 0644u);
        EXPECT_EQ(Names(dotfiles), std::vector<std::string> {"sites.tsv"});
    }

    // A link to a link (a dotfiles manager's chain) is followed to its end: every link stays and
    // the file they all name is replaced.
    const fs::path middle = config / "middle.tsv";
    fs::create_symlink(target, middle);
    const fs::path outer = config / "outer.tsv";
    fs::create_symlink("middle.tsv", outer);
    {
        std::string error;
        ASSERT_TRUE(ReplaceFileWith(outer, "through the chain\n", error)) << error;
    }
    EXPECT_TRUE(fs::is_symlink(outer));
    EXPECT_TRUE(fs::is_symlink(middle));
    EXPECT_EQ(Contents(target), "through the chain\n");
    // A loop of links is refused, and neither link is touched.
    const fs::path loopA = config / "a.tsv";
    const fs::path loopB = config / "b.tsv";
    fs::create_symlink("b.tsv", loopA);
    fs::create_symlink("a.tsv", loopB);
    {
        std::string error;
        EXPECT_FALSE(ReplaceFileWith(loopA, "never\n", error));
    }
    EXPECT_TRUE(fs::is_symlink(loopA));
    EXPECT_TRUE(fs::is_symlink(loopB));

    // A link where a fixed temporary name would be (another user's trap, an old program's
    // leftover) is never followed, nor removed.
    const fs::path victim = folder.path() / "victim";
    std::ofstream(victim) << "must stay\n";
    const fs::path plain = folder.path() / "engine";
    for (const char* beside : {"engine.new", "engine.tmp", "engine.partial"}) {
        fs::create_symlink(victim, folder.path() / beside);
    }
    std::string error;
    ASSERT_TRUE(ReplaceFileWith(plain, "bing\n", error)) << error;
    EXPECT_EQ(Contents(victim), "must stay\n");
    EXPECT_EQ(Contents(plain), "bing\n");
    EXPECT_FALSE(fs::is_symlink(plain));
    for (const char* beside : {"engine.new", "engine.tmp", "engine.partial"}) {
        EXPECT_TRUE(fs::is_symlink(folder.path() / beside)) << beside;
    }
}

TEST(ReplaceFile, MakesMissingFoldersPrivateWhateverTheUmask)
{
    test::TempDirectory folder;
    for (const mode_t mask : {mode_t {0}, mode_t {022}, mode_t {0277}}) {
        SCOPED_TRACE(mask);
        const ScopedUmask scoped(mask);
        const fs::path top = folder.path() / ("umask" + std::to_string(mask));
        const fs::path file = top / "a" / "b" / "cookies.txt";
        std::string error;
        ASSERT_TRUE(ReplaceFileWith(file, "x\n", error)) << error;
        for (const fs::path& made : {top, top / "a", top / "a" / "b"}) {
            EXPECT_EQ(ModeOf(made), 0700u) << made;
        }
        EXPECT_EQ(ModeOf(file), 0600u);
        ASSERT_TRUE(MakePrivateFolders(top / "c" / "d", error)) << error;
        EXPECT_EQ(ModeOf(top / "c"), 0700u);
        EXPECT_EQ(ModeOf(top / "c" / "d"), 0700u);
    }
    // A folder that is already there keeps its mode.
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms(0755));
    std::string error;
    ASSERT_TRUE(ReplaceFileWith(shared / "file", "x", error)) << error;
    EXPECT_EQ(ModeOf(shared), 0755u);
}

TEST(ReplaceFile, AFailureLeavesTheOldFileAndNoTemporary)
{
    test::TempDirectory folder;
    const fs::path notAFolder = folder.path() / "plain";
    std::ofstream(notAFolder) << "plain\n";
    std::string error;
    EXPECT_FALSE(ReplaceFileWith(notAFolder / "file", "x", error));
    EXPECT_NE(error.find("plain"), std::string::npos) << error;
    EXPECT_FALSE(ReplaceFileWith(folder.path() / "plain" / "a" / "b", "x", error));
    EXPECT_EQ(Contents(notAFolder), "plain\n");

    // A folder at the file's place cannot be replaced by a file.
    const fs::path taken = folder.path() / "taken";
    fs::create_directory(taken);
    error.clear();
    EXPECT_FALSE(ReplaceFileWith(taken, "x", error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(taken));
    EXPECT_FALSE(ReplaceFileWith({}, "x", error));
    EXPECT_EQ(Names(folder.path()), (std::vector<std::string> {"plain", "taken"}));
}

} // namespace
} // namespace kf
