// CSV and JSON of the result rows.
#include "search/RowExport.h"

#include <system_error>

#include "text/AsciiCase.h"
#include "text/Codepage.h"
#include "text/ReplaceFile.h"

namespace kf {

namespace {

// A spreadsheet program takes a cell that begins with =, +, -, @, a tab or a carriage return for
// a formula: the spreadsheet form writes such a text behind an apostrophe, which shows it as text.
void AppendCsvField(std::string& out, std::string_view field, bool sheet)
{
    // The apostrophe-prefixed copy lives here so that `field`, a view, can point at it for the
    // rest of the function.
    std::string guarded;
    if (sheet && !field.empty()
        && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos) {
        guarded = "'" + std::string(field);
        field = guarded;
    }
    // The apostrophe prefix alone never causes quoting. A field such as say "hi" is written as
    // "say ""hi""", with each inner quote doubled.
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
    // The first three bytes are the byte-order mark that the spreadsheet form calls for.
    std::string out = sheet ? "\xEF\xBB\xBF序号,标题,地址,摘要,日期,提取码,本站\r\n"
                            : "number,title,address,snippet,date,code,on_site\r\n";
    for (const SearchRow& row : rows) {
        // The number is written bare, without conversion, guarding or quoting.
        out += std::to_string(row.number);
        // The fields follow the header's column order, and the row's link is left out, unlike in
        // RowJson. Each field is converted from Cp936 to UTF-8 before it is guarded and quoted.
        for (const Text* field : {&row.title, &row.address, &row.abstract, &row.date, &row.code}) {
            out.push_back(',');
            AppendCsvField(out, Utf8FromCp936(*field), sheet);
        }
        out.push_back(',');
        // A row whose on-site mark is unknown gets nothing between the last comma and the CR LF.
        if (row.onSite) {
            out += *row.onSite ? (sheet ? "是" : "true") : (sheet ? "否" : "false");
        }
        out += "\r\n";
    }
    return out;
}

nlohmann::ordered_json RowJson(const SearchRow& row)
{
    // ordered_json keeps keys in insertion order, so the order of these assignments is the key
    // order of the output.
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
    // An indent of -1 gives compact output. The replace handler writes U+FFFD for ill-formed UTF-8
    // where dump would otherwise throw.
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

std::string SaveRows(const std::filesystem::path& path, std::span<const SearchRow> rows)
{
    const std::string name = path.filename().string();
    // The check is on the last five bytes of the file name, so "x.JSON" and a name of just ".json"
    // both count as JSON.
    const bool json = name.size() >= 5
        && ascii::EqualsIgnoringCase(std::string_view(name).substr(name.size() - 5), ".json");
    const std::string text = json ? RowsAsJson(rows) : RowsAsCsv(rows, CsvForm::Spreadsheet);
    // The person chose the folder in a dialog: one that is not there is an error, not made.
    std::error_code missing;
    // A bare file name has an empty parent path, so the current folder is checked instead.
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    // The error_code overload does not throw. An unreadable path or a file that is not a folder is
    // reported the same way as a missing one.
    if (!std::filesystem::is_directory(folder, missing)) {
        return "cannot write " + path.string() + ": no such folder";
    }
    std::string error;
    // ReplaceFileWith fills `error` only when it fails.
    return ReplaceFileWith(path, text, error) ? std::string {} : error;
}

} // namespace kf
