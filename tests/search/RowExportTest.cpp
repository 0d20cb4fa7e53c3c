// The export of the rows: the CSV read back by an RFC 4180 reader, the JSON by a JSON reader,
// and the file the window saves.
#include "search/RowExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "text/Codepage.h"

namespace kf {
namespace {

// RFC 4180 records: fields split at commas, quoted fields with doubled quotes, records ended by
// CR LF (a CR or LF inside quotes is the field's).
std::vector<std::vector<std::string>> ReadCsv(std::string_view text)
{
    // The reader starts with one empty record so the first field has somewhere to go, and every CR
    // LF opens the next. The last record, which is always empty, is checked and dropped at the
    // end.
    std::vector<std::vector<std::string>> records(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one literal quote, so the second quote is
            // skipped.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            // A quote opens a quoted field only at the start of a field; anywhere else it fails
            // the test.
            EXPECT_TRUE(field.empty()) << "a quote inside an unquoted field";
            quoted = true;
        } else if (c == ',') {
            records.back().push_back(std::move(field));
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            records.back().push_back(std::move(field));
            field.clear();
            records.emplace_back();
            ++i;
        } else {
            EXPECT_TRUE(c != '\r' && c != '\n') << "a bare line end outside quotes";
            field += c;
        }
    }
    EXPECT_FALSE(quoted);
    // The text must end in CR LF: "a,b\r\n" leaves records [["a","b"], []] and an empty field, and
    // pop_back then drops the empty record.
    EXPECT_TRUE(records.back().empty() && field.empty()) << "the last record ends in CR LF";
    records.pop_back();
    return records;
}

// Row 1 has a comma, quotes and a newline in its text and on_site true; row 2 has on_site false
// and no link; row 3 has no address and on_site unset (nullopt).
std::vector<SearchRow> SampleRows()
{
    std::vector<SearchRow> rows(3);
    rows[0] = {1, Cp936("电影, \"合集\" 网盘"), "https://pan.baidu.com/s/1?pwd=x7k2&a=1",
        "http://www.baidu.com/link?url=1", Cp936("第一行\n第二行，提取码: x7k2"), "2023-05-01", "x7k2", true};
    rows[1]
        = {2, "Plain title", "https://evil.example/", "", Cp936("3天前的内容"), Cp936("3天前"), "", false};
    rows[2] = {3, Cp936("没有地址"), "", "http://www.baidu.com/link?url=3", "", "", "", std::nullopt};
    return rows;
}

TEST(RowExport, TheSpreadsheetCsvReadsBack)
{
    const std::vector<SearchRow> rows = SampleRows();
    const std::string csv = RowsAsCsv(rows, CsvForm::Spreadsheet);
    // The spreadsheet form starts with the UTF-8 byte order mark, which is cut off before parsing.
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    const auto records = ReadCsv(std::string_view(csv).substr(3));
    // There are seven columns and the link is not among them. Text held in Cp936 comes out as
    // UTF-8, and on_site true, false and unset become the two words and an empty cell.
    const std::vector<std::vector<std::string>> expected = {
        {"序号", "标题", "地址", "摘要", "日期", "提取码", "本站"},
        {"1", "电影, \"合集\" 网盘", "https://pan.baidu.com/s/1?pwd=x7k2&a=1", "第一行\n第二行，提取码: x7k2",
            "2023-05-01", "x7k2", "是"},
        {"2", "Plain title", "https://evil.example/", "3天前的内容", "3天前", "", "否"},
        {"3", "没有地址", "", "", "", "", ""},
    };
    EXPECT_EQ(records, expected);
}

// A cell a spreadsheet would take for a formula is written as text in the spreadsheet form; the
// plain form, for scripts, keeps every text as it is.
TEST(RowExport, TheSpreadsheetFormNeverWritesAFormula)
{
    std::vector<SearchRow> rows(1);
    // Each text cell starts with one of the characters =, +, - or @.
    rows[0] = {1, "=HYPERLINK(\"http://evil.example\",\"x\")", "https://pan.baidu.com/s/1", "",
        "+cmd|' /C calc'!A0", "-1", "@SUM", std::nullopt};
    const auto sheet = ReadCsv(std::string_view(RowsAsCsv(rows, CsvForm::Spreadsheet)).substr(3));
    ASSERT_EQ(sheet.size(), 2U);
    // The spreadsheet form puts a single quote before each such cell. The number "1" and the https
    // address are left as they are.
    EXPECT_EQ(sheet[1],
        (std::vector<std::string> {"1", "'=HYPERLINK(\"http://evil.example\",\"x\")",
            "https://pan.baidu.com/s/1", "'+cmd|' /C calc'!A0", "'-1", "'@SUM", ""}));
    // The plain form has no byte order mark, so its text is parsed whole.
    const auto plain = ReadCsv(RowsAsCsv(rows, CsvForm::Plain));
    ASSERT_EQ(plain.size(), 2U);
    EXPECT_EQ(plain[1][1], "=HYPERLINK(\"http://evil.example\",\"x\")");
}

TEST(RowExport, ThePlainCsvHasNoMarkAndEnglishNames)
{
    // The plain form has English column names, and on_site is written as "true", "false" or empty.
    const std::string csv = RowsAsCsv(SampleRows(), CsvForm::Plain);
    const auto records = ReadCsv(csv);
    ASSERT_EQ(records.size(), 4U);
    EXPECT_EQ(records[0],
        (std::vector<std::string> {"number", "title", "address", "snippet", "date", "code", "on_site"}));
    EXPECT_EQ(records[1][6], "true");
    EXPECT_EQ(records[2][6], "false");
    EXPECT_EQ(records[3][6], "");
    // With no rows, the output is the header line alone, still ended by CR LF.
    EXPECT_EQ(RowsAsCsv({}, CsvForm::Plain), "number,title,address,snippet,date,code,on_site\r\n");
}

TEST(RowExport, TheJsonReadsBack)
{
    // The JSON is an array with one object per row. Unlike the CSV it carries the link, and an
    // unset on_site becomes null.
    const nlohmann::json json = nlohmann::json::parse(RowsAsJson(SampleRows()));
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 3U);
    EXPECT_EQ(json[0]["number"], 1);
    EXPECT_EQ(json[0]["title"], "电影, \"合集\" 网盘");
    EXPECT_EQ(json[0]["address"], "https://pan.baidu.com/s/1?pwd=x7k2&a=1");
    EXPECT_EQ(json[0]["link"], "http://www.baidu.com/link?url=1");
    EXPECT_EQ(json[0]["snippet"], "第一行\n第二行，提取码: x7k2");
    EXPECT_EQ(json[0]["date"], "2023-05-01");
    EXPECT_EQ(json[0]["code"], "x7k2");
    EXPECT_EQ(json[0]["on_site"], true);
    EXPECT_EQ(json[1]["on_site"], false);
    EXPECT_TRUE(json[2]["on_site"].is_null());
    EXPECT_EQ(json[2]["address"], "");
    // No rows give "[]" followed by a newline.
    EXPECT_EQ(RowsAsJson({}), "[]\n");

    // Broken text still gives valid JSON.
    std::vector<SearchRow> odd(1);
    // The explicit length keeps all seven bytes: a control byte, DEL, a quote, a backslash, a
    // letter and a lone 0xFF. The JSON must still parse and keep the first six; what becomes of
    // the 0xFF byte is not checked.
    odd[0].title = std::string("a\x01\x7f\"\\b\xFF", 7);
    EXPECT_EQ(
        nlohmann::json::parse(RowsAsJson(odd))[0]["title"].get<std::string>().substr(0, 6), "a\x01\x7f\"\\b");
}

TEST(RowExport, SavesByTheNamesEnding)
{
    // The folder name mixes the run's random seed with a stack address, so runs at the same time
    // do not share a folder.
    const std::filesystem::path folder = std::filesystem::temp_directory_path()
        / ("kf-export-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
            + std::to_string(reinterpret_cast<std::uintptr_t>(&folder)));
    std::filesystem::create_directories(folder);
    const auto read = [](const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    };
    const std::vector<SearchRow> rows = SampleRows();
    // The format follows the name's ending, with case ignored: ".JSON" gives JSON, while ".csv"
    // and a name with no ending both give the spreadsheet CSV. An empty return means the save
    // worked.
    EXPECT_EQ(SaveRows(folder / "rows.JSON", rows), "");
    EXPECT_EQ(read(folder / "rows.JSON"), RowsAsJson(rows));
    EXPECT_EQ(SaveRows(folder / "rows.csv", rows), "");
    EXPECT_EQ(read(folder / "rows.csv"), RowsAsCsv(rows, CsvForm::Spreadsheet));
    EXPECT_EQ(SaveRows(folder / "rows", rows), "");
    EXPECT_EQ(read(folder / "rows"), RowsAsCsv(rows, CsvForm::Spreadsheet));
    // A folder that is not there: an error, and nothing left behind.
    EXPECT_NE(SaveRows(folder / "missing" / "rows.csv", rows), "");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace kf
