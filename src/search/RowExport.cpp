// CSV and JSON of the result rows.
#include "search/RowExport.h"

#include <fstream>
#include <system_error>

#include "text/AsciiCase.h"
#include "text/Codepage.h"

namespace kf {

namespace {

void AppendCsvField(std::string& out, std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(field);
        return;
    }
    out.push_back('"');
    for (const char c : field) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

} // namespace

std::string RowsAsCsv(std::span<const SearchRow> rows, CsvForm form)
{
    const bool sheet = form == CsvForm::Spreadsheet;
    std::string out = sheet ? "\xEF\xBB\xBF序号,标题,地址,摘要,日期,提取码,本站\r\n"
                            : "number,title,address,snippet,date,code,on_site\r\n";
    for (const SearchRow& row : rows) {
        out += std::to_string(row.number);
        for (const Text* field : {&row.title, &row.address, &row.abstract, &row.date, &row.code}) {
            out.push_back(',');
            AppendCsvField(out, Utf8FromCp936(*field));
        }
        out.push_back(',');
        if (row.onSite) {
            out += *row.onSite ? (sheet ? "是" : "true") : (sheet ? "否" : "false");
        }
        out += "\r\n";
    }
    return out;
}

nlohmann::ordered_json RowJson(const SearchRow& row)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["number"] = row.number;
    json["title"] = Utf8FromCp936(row.title);
    json["address"] = Utf8FromCp936(row.address);
    json["link"] = Utf8FromCp936(row.link);
    json["snippet"] = Utf8FromCp936(row.abstract);
    json["date"] = Utf8FromCp936(row.date);
    json["code"] = Utf8FromCp936(row.code);
    json["on_site"] = row.onSite ? nlohmann::ordered_json(*row.onSite) : nlohmann::ordered_json(nullptr);
    return json;
}

std::string RowsAsJson(std::span<const SearchRow> rows)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SearchRow& row : rows) {
        list.push_back(RowJson(row));
    }
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

std::string SaveRows(const std::filesystem::path& path, std::span<const SearchRow> rows)
{
    const std::string name = path.filename().string();
    const bool json = name.size() >= 5
        && ascii::EqualsIgnoringCase(std::string_view(name).substr(name.size() - 5), ".json");
    const std::string text = json ? RowsAsJson(rows) : RowsAsCsv(rows, CsvForm::Spreadsheet);
    std::filesystem::path partial = path;
    partial += ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            return "cannot write " + partial.string();
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::filesystem::remove(partial, error);
        return "cannot write " + path.string();
    }
    return {};
}

} // namespace kf
