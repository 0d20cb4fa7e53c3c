// CSV and JSON of the result rows.
#include "search/RowExport.h"

#include <array>
#include <cstdio>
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

// The length of the well-formed UTF-8 character at `at`, or 0.
std::size_t Utf8Length(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) {
            return 0;
        }
    }
    return length;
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

void AppendJsonText(std::string& out, std::string_view utf8)
{
    out.push_back('"');
    for (std::size_t at = 0; at < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[at]);
        const std::size_t length = Utf8Length(utf8, at);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++at;
            continue;
        }
        const bool c1 = length == 2 && c == 0xC2 && static_cast<unsigned char>(utf8[at + 1]) < 0xA0;
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7F || c1) {
            const unsigned code = c1 ? static_cast<unsigned char>(utf8[at + 1]) : c;
            std::array<char, 8> escaped {};
            std::snprintf(escaped.data(), escaped.size(), "\\u%04x", code);
            out += escaped.data();
        } else {
            out.append(utf8.substr(at, length));
        }
        at += length;
    }
    out.push_back('"');
}

void AppendRowJson(std::string& out, const SearchRow& row)
{
    out += "{\"number\":" + std::to_string(row.number);
    const std::array<std::pair<const char*, const Text*>, 6> fields {{{"title", &row.title},
        {"address", &row.address}, {"link", &row.link}, {"snippet", &row.abstract}, {"date", &row.date},
        {"code", &row.code}}};
    for (const auto& [key, value] : fields) {
        out += ",\"";
        out += key;
        out += "\":";
        AppendJsonText(out, Utf8FromCp936(*value));
    }
    out += ",\"on_site\":";
    out += row.onSite ? (*row.onSite ? "true" : "false") : "null";
    out.push_back('}');
}

std::string RowsAsJson(std::span<const SearchRow> rows)
{
    std::string out = "[";
    for (const SearchRow& row : rows) {
        if (out.size() > 1) {
            out.push_back(',');
        }
        AppendRowJson(out, row);
    }
    out += "]\n";
    return out;
}

std::string SaveRows(const std::filesystem::path& path, std::span<const SearchRow> rows)
{
    const std::string name = path.filename().string();
    const bool json = name.size() >= 5 && ascii::EqualsIgnoringCase(std::string_view(name).substr(name.size() - 5), ".json");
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
