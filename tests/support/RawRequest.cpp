// Raw requests taken apart.
#include "support/RawRequest.h"

#include <sstream>

#include "support/ScriptedServer.h"

namespace kf::test {

std::string RawRequest::Header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

std::vector<std::string> RawRequest::Names() const
{
    std::vector<std::string> names;
    for (const auto& header : headers) {
        names.push_back(header.first);
    }
    return names;
}

RawRequest ParseRawRequest(const std::string& raw)
{
    RawRequest request;
    request.head = raw.substr(0, raw.find("\r\n\r\n"));
    std::istringstream lines(request.head);
    std::string line;
    std::getline(lines, line);
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    const auto first = line.find(' ');
    const auto last = line.rfind(' ');
    request.method = line.substr(0, first);
    if (first != std::string::npos && last > first) {
        request.target = line.substr(first + 1, last - first - 1);
    }
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const auto colon = line.find(": ");
        request.headers.emplace_back(
            line.substr(0, colon), colon == std::string::npos ? "" : line.substr(colon + 2));
    }
    return request;
}

std::vector<RawRequest> ParsedRequests(const ScriptedServer& server)
{
    std::vector<RawRequest> requests;
    for (const std::string& raw : server.Requests()) {
        requests.push_back(ParseRawRequest(raw));
    }
    return requests;
}

std::string FormDecode(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '+') {
            out.push_back(' ');
        } else if (value[i] == '%' && i + 2 < value.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(value.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

std::string QueryValue(std::string_view target, std::string_view key)
{
    const std::string marker = std::string(key) + "=";
    auto start = target.find("?" + marker);
    if (start == std::string_view::npos) {
        start = target.find("&" + marker);
    }
    if (start == std::string_view::npos) {
        return {};
    }
    start += marker.size() + 1;
    const auto end = target.find('&', start);
    return std::string(
        target.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

} // namespace kf::test
