// The remembered engine: its file read with a bound, written by rename, and the window's engine
// box restored from it at the next start.
#include "app/EngineSetting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <fstream>
#include <string>

#include "app/MainWindow.h"
#include "app/ProgramStart.h"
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

TEST(EngineSetting, TheWindowRemembersTheEngineChosenAcrossStarts)
{
    const std::filesystem::path path = EngineSettingPath();
    ASSERT_FALSE(path.empty());
    std::filesystem::remove(path);
    test::RecordingMessageBox boxes;
    test::RecordingShell shell;
    const ProgramServices services {boxes, shell, {}, {}, false};
    {
        ProgramSession session(services);
        auto* engines = session.window().findChild<QComboBox*>(QString::fromUtf8("组合框2"));
        ASSERT_NE(engines, nullptr);
        EXPECT_EQ(engines->currentIndex(), 0);
        // Starting with no file writes none.
        EXPECT_FALSE(std::filesystem::exists(path));
        engines->setCurrentIndex(2);
        EXPECT_EQ(FileText(path), "sogou\n");
    }
    {
        ProgramSession session(services);
        auto* engines = session.window().findChild<QComboBox*>(QString::fromUtf8("组合框2"));
        EXPECT_EQ(engines->currentText(), QString::fromUtf8("搜狗"));
        engines->setCurrentIndex(1);
    }
    ProgramSession session(services);
    EXPECT_EQ(session.window().findChild<QComboBox*>(QString::fromUtf8("组合框2"))->currentText(),
        QString::fromUtf8("必应"));
    std::filesystem::remove(path);
}

} // namespace
} // namespace kf
