// The rows of a result page written out for other programs: CSV (RFC 4180) and JSON, in UTF-8,
// and the file the window's export saves.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "search/SearchCore.h"

namespace kf {

enum class CsvForm {
    // For spreadsheet programs: a byte-order mark (so they read the UTF-8 text as such), the
    // header 序号,标题,地址,摘要,日期,提取码,本站, and 是 / 否 for the on-site mark.
    Spreadsheet,
    // For scripts (the CLI's --csv): no byte-order mark, the header
    // number,title,address,snippet,date,code,on_site, and true / false.
    Plain,
};

// One line per row after the header, each ended by CR LF; a field in double quotes (its quotes
// doubled) when it holds a comma, a quote, a CR or an LF. An unknown on-site mark is empty.
std::string RowsAsCsv(std::span<const SearchRow> rows, CsvForm form);

// A row as the CLI's JSON gives it, its keys in this order: "number", "title", "address",
// "link", "snippet", "date", "code" (UTF-8 strings, empty when the row has none) and "on_site"
// (true, false or null).
nlohmann::ordered_json RowJson(const SearchRow& row);

// The rows as a JSON array of RowJson's objects, compact, then a line feed; bytes that are not
// well-formed UTF-8 become U+FFFD.
std::string RowsAsJson(std::span<const SearchRow> rows);

// Saves the rows to `path`: JSON when its name ends in ".json" (any letter case), else the
// spreadsheet CSV. Written beside it first, then renamed over it. An empty text on success, else
// what failed (UTF-8).
std::string SaveRows(const std::filesystem::path& path, std::span<const SearchRow> rows);

} // namespace kf
