// The remembered engine: the engine file of earlier versions read with a bound and written by
// rename, and the window's engine box restored at the next start.
#include "app/EngineSetting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <fstream>
#include <string>

#include "app/MainWindow.h"
#include "app/ProgramStart.h"
#include "app/WindowMemory.h"
#include "engines/EngineId.h"
#include "support/RecordingServices.h"
#include "support/TempDirectory.h"

namespace kf {
namespace {

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EngineSetting, TheFileNamesOneEngineAndAnythingElseIsTheFirst)
{
    test::TempDirectory folder;
    const std::filesystem::path path = folder.path() / "engine";
    const struct {
        const char* content;
        int index;
    } cases[] = {
        {"baidu\n", 0},
        {"bing\n", 1},
        {"sogou", 2},
        {" sogou \r\n", 2},
        {"", 0},
        {"google\n", 0},
        {"BING\n", 0},
        {"bing\nsogou\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_EQ(ReadEngineSetting(path), c.index);
    }
    // A file far bigger than a name is not read, whatever it begins with.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "bing\n" << std::string(100000, '\n');
    EXPECT_EQ(ReadEngineSetting(path), 0);
    EXPECT_EQ(ReadEngineSetting(folder.path() / "missing"), 0);
    EXPECT_EQ(ReadEngineSetting({}), 0);
}

TEST(EngineSetting, AFolderOrAFifoIsNotReadAndDoesNotBlock)
{
    test::TempDirectory folder;
    std::filesystem::create_directory(folder.path() / "dir");
    EXPECT_EQ(ReadEngineSetting(folder.path() / "dir"), 0);
    const std::filesystem::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadEngineSetting(fifo), 0);
}

TEST(EngineSetting, WritingMakesTheFolderAndReplacesTheFileWhole)
{
    test::TempDirectory folder;
    const std::filesystem::path path = folder.path() / "kestrelfind" / "engine";
    for (int index : {2, 1, 0}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(WriteEngineSetting(path, index));
        EXPECT_EQ(
            FileText(path), std::string(EngineName(AllEngines[static_cast<std::size_t>(index)])) + "\n");
        EXPECT_EQ(ReadEngineSetting(path), index);
    }
    EXPECT_FALSE(WriteEngineSetting(path, 3));
    EXPECT_FALSE(WriteEngineSetting(path, -1));
    EXPECT_EQ(ReadEngineSetting(path), 0);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));
}

// The engine chosen is kept in the window's settings file; the engine file of an earlier version
// is read while that file names no engine.
TEST(EngineSetting, TheWindowRemembersTheEngineChosenAcrossStarts)
{
    const std::filesystem::path legacy = EngineSettingPath();
    const std::filesystem::path path = WindowSettingsPath();
    ASSERT_FALSE(path.empty());
    std::filesystem::remove(path);
    ASSERT_TRUE(WriteEngineSetting(legacy, 1));
    test::RecordingMessageBox boxes;
    test::RecordingShell shell;
    const ProgramServices services {boxes, shell, {}, {}, false};
    const auto engineBox = [](ProgramSession& session) {
        return session.window().findChild<QComboBox*>(QString::fromUtf8("组合框2"));
    };
    {
        ProgramSession session(services);
        ASSERT_NE(engineBox(session), nullptr);
        EXPECT_EQ(engineBox(session)->currentText(), QString::fromUtf8("必应"));
        // Starting writes nothing.
        EXPECT_FALSE(std::filesystem::exists(path));
        engineBox(session)->setCurrentIndex(2);
        EXPECT_NE(FileText(path).find("engine=sogou\n"), std::string::npos) << FileText(path);
    }
    {
        ProgramSession session(services);
        EXPECT_EQ(engineBox(session)->currentText(), QString::fromUtf8("搜狗"));
        engineBox(session)->setCurrentIndex(0);
    }
    ProgramSession session(services);
    EXPECT_EQ(engineBox(session)->currentText(), QString::fromUtf8("百度"));
    std::filesystem::remove(path);
    std::filesystem::remove(legacy);
}

} // namespace
} // namespace kf
