// The command line of kestrelfind-cli as written: its options and keywords, before their values are
// checked. The option table is CLI11's; an option is added in one place (CliArguments.cpp).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kf::cli {

// The options as written. A value option not given keeps its default here.
struct RawOptions {
    std::optional<std::string> site;
    std::string count = "10";
    std::string page = "0";
    bool quick = false;
    std::string engine = "baidu";
    std::string cookies;
    bool verify = false;
    bool json = false;
    bool csv = false;
    bool longForm = false;
    bool listSites = false;
    bool help = false;
    bool version = false;
    std::string color = "auto";
    bool quiet = false;
    std::optional<std::string> open;
    std::string timeout = "60";
    std::optional<std::string> proxy;
    std::vector<std::string> keywords;
};

// Reads the options and keywords: options may stand anywhere among the keywords, "--" ends them,
// short flags bundle ("-qs 4", "-qn50"), a value follows its option or an "=" ("--count=20"), and
// the last of a repeated option counts. Returns the syntax error (UTF-8, one line), or empty.
std::string ReadArguments(std::span<const std::string> args, RawOptions& raw);

// A user's text quoted in a message: valid UTF-8, control characters shown as "?".
std::string QuotedText(std::string_view text);

} // namespace kf::cli
