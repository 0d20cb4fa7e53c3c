// Tests of the skin installation: the library file next to the program and the engine call.
#include "startup/SkinInstall.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "startup/EmbeddedData.h"
#include "support/TempDirectory.h"

namespace {

using kf::test::TempDirectory;

namespace fs = std::filesystem;

// One recorded SkinH_AttachRes call, with a copy of the bytes it was given.
struct AttachRecord {
    fs::path libraryPath;
    const unsigned char* data = nullptr;
    int length = -1;
    std::string text;
    int a = -1, b = -1, c = -1;
    std::vector<unsigned char> bytes;
};

struct Recorder {
    std::vector<AttachRecord> calls;

    kf::SkinAttachCall Seam()
    {
        return [this](const fs::path& path, const unsigned char* data, int length, const char* text, int a,
                   int b, int c) {
            AttachRecord record {path, data, length, text ? text : "(null)", a, b, c, {}};
            if (data && length > 0)
                record.bytes.assign(data, data + length);
            calls.push_back(std::move(record));
        };
    }
};

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string AsString(kf::EmbeddedBytes bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class SkinInstallTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir.path().empty()); }

    fs::path LibraryFile() const { return dir.path() / "SkinH_EL.dll"; }
    kf::SkinInstallSeams Seams() { return {dir.path(), recorder.Seam()}; }

    TempDirectory dir;
    Recorder recorder;
};

// Skin number 13 is passed here and in most tests below; it only has to be a number with table
// data, and 1 to 33 all have data.
TEST_F(SkinInstallTest, FirstStartWritesTheLibraryThenCallsTheEngineFromThatFile)
{
    // The fixture's seams make the temporary directory the program folder and send the engine call
    // to the recorder.
    kf::InstallSkin(13, Seams());

    ASSERT_TRUE(fs::is_regular_file(LibraryFile()));
    // The file is written byte for byte from the embedded library, whatever that library's size is
    // in this build.
    EXPECT_EQ(ReadFile(LibraryFile()), AsString(kf::SkinEngineLibrary));
#if KF_HAS_SKIN_ENGINE
    // When a real engine is embedded, it is more than a token file and it starts with the ELF
    // magic, so what lands on disk is a Linux shared object.
    EXPECT_GT(fs::file_size(LibraryFile()), 1000u);
    EXPECT_EQ(ReadFile(LibraryFile()).substr(0, 4),
        "\x7f"
        "ELF");
#endif
    // One install makes exactly one attach call, and that call names the file that was just
    // written.
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].libraryPath, LibraryFile());
}

TEST_F(SkinInstallTest, AnExistingEntryOfThatNameIsLeftUntouched)
{
    struct Case {
        const char* name;
        bool directory;
    };
    // A regular file and a directory at the library's path both count as present. Each case gets
    // its own folder and recorder, so no case sees another case's entries.
    for (const Case& c : {Case {"different file", false}, Case {"directory", true}}) {
        SCOPED_TRACE(c.name);
        TempDirectory local;
        const fs::path file = local.path() / "SkinH_EL.dll";
        if (c.directory) {
            ASSERT_TRUE(fs::create_directory(file));
        } else {
            std::ofstream(file, std::ios::binary) << "an older engine";
        }
        // Because the modification time is taken before the install, an unchanged time shows the
        // entry was not rewritten, even with the same content.
        const auto before = fs::last_write_time(file);
        Recorder local_recorder;

        kf::InstallSkin(13, {local.path(), local_recorder.Seam()});

        // The kind of entry survives, so a directory is never replaced by a written file.
        EXPECT_EQ(fs::is_directory(file), c.directory);
        if (!c.directory) {
            EXPECT_EQ(ReadFile(file), "an older engine");
        }
        EXPECT_EQ(fs::last_write_time(file), before);
        // The engine is still called: nothing in the installation depends on the step before.
        EXPECT_EQ(local_recorder.calls.size(), 1u);
    }
}

// Overwriting the first start's file shows that the second start checks only that the file is
// there. It does not compare the content with the embedded library.
TEST_F(SkinInstallTest, SecondStartDoesNotRewriteTheFirstStartsFile)
{
    kf::InstallSkin(13, Seams());
    std::ofstream(LibraryFile(), std::ios::binary | std::ios::trunc) << "replaced by the user";

    kf::InstallSkin(13, Seams());

    EXPECT_EQ(ReadFile(LibraryFile()), "replaced by the user");
    // Each start still calls the engine, so the shared recorder holds one call per start.
    EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST_F(SkinInstallTest, TheEngineGetsAFreshCopyOfTheNumberedSkinOrNothing)
{
    struct Case {
        int number;
        bool hasData;
    };
    // The valid range is 1 to 33. The int extremes check the range test at both ends of int, where
    // subtracting one or adding one cannot be used to land inside the table.
    const Case cases[] = {{13, true}, {1, true}, {33, true}, {0, false}, {34, false}, {-1, false},
        {INT_MIN, false}, {INT_MAX, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        // The fixture's recorder is shared by all cases, so each case clears it and checks only
        // its own call.
        recorder.calls.clear();

        kf::InstallSkin(c.number, Seams());

        ASSERT_EQ(recorder.calls.size(), 1u);
        const AttachRecord& call = recorder.calls[0];
        // Whatever the number, the text argument is an empty string (not a null pointer) and the
        // three integers are zero.
        EXPECT_EQ(call.text, "");
        EXPECT_EQ(call.a, 0);
        EXPECT_EQ(call.b, 0);
        EXPECT_EQ(call.c, 0);
        if (c.hasData) {
            // Skin n is table entry n - 1, so skin 13 is SkinTable[12], the same entry the
            // installed-layout test measures.
            const kf::EmbeddedBytes skin = kf::SkinTable[static_cast<std::size_t>(c.number - 1)];
            ASSERT_NE(call.data, nullptr);
            EXPECT_NE(call.data, skin.data()) << "the engine must get a copy, not the table itself";
            EXPECT_EQ(call.length, static_cast<int>(skin.size()));
            EXPECT_EQ(std::string(call.bytes.begin(), call.bytes.end()), AsString(skin));
            // Every skin begins with the four-byte ".SHE" header, checked for the whole table in
            // the next test.
            EXPECT_EQ(std::string(call.bytes.begin(), call.bytes.begin() + 4), ".SHE");
        } else {
            // Even without a skin the engine is called, with a null pointer and length 0. The
            // recorder then copies no bytes.
            EXPECT_EQ(call.data, nullptr);
            EXPECT_EQ(call.length, 0);
        }
    }
}

TEST_F(SkinInstallTest, EverySkinIsSignedAndDistinct)
{
    for (int number = 1; number <= kf::SkinCount; ++number) {
        SCOPED_TRACE(number);
        const std::string skin = AsString(kf::SkinTable[static_cast<std::size_t>(number - 1)]);
        // The skin must be longer than four bytes, so substr(0, 4) really is the header and each
        // skin carries content after it.
        ASSERT_GT(skin.size(), 4u);
        EXPECT_EQ(skin.substr(0, 4), ".SHE");
        // Each skin is compared with every earlier one. That covers each pair once, so a duplicate
        // anywhere in the table is reported with the number it repeats.
        for (int other = 1; other < number; ++other)
            EXPECT_NE(skin, AsString(kf::SkinTable[static_cast<std::size_t>(other - 1)]))
                << "same as " << other;
    }
}

TEST_F(SkinInstallTest, AFailedWriteIsIgnoredAndTheEngineIsStillCalled)
{
    // This folder is never created, so writing the library into it must fail.
    const fs::path missing = dir.path() / "no such folder";

    kf::InstallSkin(13, {missing, recorder.Seam()});

    // The failed write does not create the folder as a side effect.
    EXPECT_FALSE(fs::exists(missing));
    ASSERT_EQ(recorder.calls.size(), 1u);
    // The engine path is built inside the folder exactly as it would be for a written file, even
    // though nothing exists there.
    EXPECT_EQ(recorder.calls[0].libraryPath, missing / "SkinH_EL.dll");
}

TEST_F(SkinInstallTest, AWriteCutShortLeavesNoTruncatedLibraryBehind)
{
    // The 1 KiB limit below cuts the write short only when the library is larger than the limit.
    // 2048 bytes leaves a margin, and a build without an engine embeds less than that.
    if (kf::SkinEngineLibrary.size() < 2048)
        GTEST_SKIP() << "this build embeds no skin engine library";
    // The child process may write no more than 1 KiB to any file, so the write fails midway.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring the
        // signal turns the overflow into a failed write (EFBIG), so the library's own failure path
        // runs instead.
        std::signal(SIGXFSZ, SIG_IGN);
        // The soft and hard limits are both 1024 bytes, so the child cannot raise its own limit
        // back.
        const rlimit limit {1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // Only the file step runs here, without any engine call.
        kf::EnsureSkinEngineLibrary(dir.path());
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child must have exited normally rather than died of the signal; otherwise the check
    // below would not exercise a failed write.
    ASSERT_TRUE(WIFEXITED(status));

    // After a cut-short write, nothing is left at the library's name, not even the first 1 KiB.
    EXPECT_FALSE(fs::exists(LibraryFile()));
    // Without a limit the same call writes the whole file. This works only because the failed
    // attempt left no file that would count as present.
    kf::EnsureSkinEngineLibrary(dir.path());
    EXPECT_EQ(ReadFile(LibraryFile()), AsString(kf::SkinEngineLibrary)) << "the next start writes it whole";
}

TEST_F(SkinInstallTest, TheRealLoaderIgnoresAFileThatIsNoLibrary)
{
    std::ofstream(LibraryFile(), std::ios::binary) << "not a shared library";

    // An empty attach callable selects the real loader. The test passes if loading a file that is
    // no library neither ends the process nor replaces the file.
    kf::InstallSkin(13, {dir.path(), {}});

    EXPECT_EQ(ReadFile(LibraryFile()), "not a shared library");
}

// An installed layout: the program in <root>/bin, the packaged library in <root>/lib/kestrelfind.
TEST(InstalledSkinLibraryTest, TheLibraryBesideTheProgramComesFirstThenTheInstalledOneThenAWrite)
{
    // LinkToFile is a symbolic link to a file elsewhere under the root, so finding the installed
    // copy through a link is checked.
    enum class Entry { None, File, Directory, LinkToFile };
    struct Case {
        const char* name;
        Entry beside; // SkinH_EL.dll in <root>/bin
        Entry installed; // SkinH_EL.dll in <root>/lib/kestrelfind
        bool binExists; // false: a program folder nothing can be written into
        const char* expectedLibrary; // relative to <root>
        // Whether the install must write the embedded library into bin during this case.
        bool writtenBeside;
    };
    // A directory in bin counts as present and wins. A directory in lib/kestrelfind does not
    // count, so that case falls back to writing into bin.
    const Case cases[] = {
        {"installed copy only", Entry::None, Entry::File, true, "lib/kestrelfind/SkinH_EL.dll", false},
        {"installed copy through a link", Entry::None, Entry::LinkToFile, true,
            "lib/kestrelfind/SkinH_EL.dll", false},
        {"installed copy, program folder not writable", Entry::None, Entry::File, false,
            "lib/kestrelfind/SkinH_EL.dll", false},
        {"both: the one beside the program", Entry::File, Entry::File, true, "bin/SkinH_EL.dll", false},
        {"a directory beside the program still counts", Entry::Directory, Entry::File, true,
            "bin/SkinH_EL.dll", false},
        {"a directory where the installed copy belongs", Entry::None, Entry::Directory, true,
            "bin/SkinH_EL.dll", true},
        {"neither: written beside the program as in a build folder", Entry::None, Entry::None, true,
            "bin/SkinH_EL.dll", true},
        {"neither and not writable: nothing written, the load fails quietly", Entry::None, Entry::None, false,
            "bin/SkinH_EL.dll", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory root;
        ASSERT_FALSE(root.path().empty());
        const fs::path bin = root.path() / "bin";
        const fs::path installedDir = root.path() / "lib" / "kestrelfind";
        // lib/kestrelfind always exists, so only the entries inside it vary. bin is made only in
        // cases where a write may succeed.
        ASSERT_TRUE(fs::create_directories(installedDir));
        if (c.binExists) {
            ASSERT_TRUE(fs::create_directory(bin));
        }
        // None makes nothing. For a link, the content goes into packaged.so at the root, so
        // reading the installed path follows the link to it.
        const auto make = [&](Entry entry, const fs::path& file, const char* content) {
            if (entry == Entry::File) {
                std::ofstream(file, std::ios::binary) << content;
            } else if (entry == Entry::Directory) {
                fs::create_directory(file);
            } else if (entry == Entry::LinkToFile) {
                std::ofstream(root.path() / "packaged.so", std::ios::binary) << content;
                fs::create_symlink(root.path() / "packaged.so", file);
            }
        };
        // The two contents differ, so a later read shows which entry, if any, was overwritten.
        make(c.beside, bin / "SkinH_EL.dll", "beside");
        make(c.installed, installedDir / "SkinH_EL.dll", "installed");
        Recorder recorder;

        // Only bin is given as the program folder. The installed copy is found relative to it, at
        // ../lib/kestrelfind.
        kf::InstallSkin(13, {bin, recorder.Seam()});

        ASSERT_EQ(recorder.calls.size(), 1u);
        // The expected path is relative to the root, so "bin/SkinH_EL.dll" becomes
        // root/bin/SkinH_EL.dll.
        EXPECT_EQ(recorder.calls[0].libraryPath, root.path() / c.expectedLibrary);
        // Skin 13 is SkinTable[12]. A matching length shows that the skin reached the engine in
        // every case, whichever library was chosen.
        EXPECT_EQ(recorder.calls[0].length, static_cast<int>(kf::SkinTable[12].size()));
        if (c.writtenBeside) {
            EXPECT_EQ(ReadFile(bin / "SkinH_EL.dll"), AsString(kf::SkinEngineLibrary));
        } else if (c.beside == Entry::None) {
            // symlink_status does not follow links, so even a dangling link written into bin would
            // fail this check.
            EXPECT_FALSE(fs::exists(fs::symlink_status(bin / "SkinH_EL.dll"))) << "nothing may be written";
        }
        if (c.installed == Entry::File || c.installed == Entry::LinkToFile) {
            // The installed copy is only read, never rewritten, including when it is reached
            // through the link.
            EXPECT_EQ(ReadFile(installedDir / "SkinH_EL.dll"), "installed");
        }
        if (c.beside == Entry::File) {
            EXPECT_EQ(ReadFile(bin / "SkinH_EL.dll"), "beside");
        }
    }
}

TEST(InstalledSkinLibraryTest, TheRealLoaderWithNoLibraryAnywhereLeavesStartUpToGoOn)
{
    TempDirectory root;
    ASSERT_FALSE(root.path().empty());
    const fs::path bin = root.path() / "bin"; // never created: no write can succeed

    // The returned path is the one the write would have used, even though bin does not exist and
    // the write fails.
    EXPECT_EQ(kf::EnsureSkinEngineLibrary(bin), bin / "SkinH_EL.dll");
    kf::InstallSkin(13, {bin, {}});

    // Neither the failed write nor the real loader's attempt creates bin or anything else under
    // the root.
    EXPECT_FALSE(fs::exists(bin));
    EXPECT_TRUE(fs::is_empty(root.path()));
}

TEST(ProgramDirectoryTest, IsTheFolderOfTheRunningTestProgram)
{
    const fs::path directory = kf::ProgramDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_TRUE(fs::is_directory(directory));
    // /proc/self/exe is Linux's link to the running executable. Its file name must be present in
    // the folder that ProgramDirectory returned.
    EXPECT_TRUE(fs::exists(directory / fs::read_symlink("/proc/self/exe").filename()));
}

} // namespace
