// Reading kestrelfind-cli's arguments with CLI11, and its errors in the program's own words.
#include "cli/CliArguments.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iterator>

#include "cli/Utf8.h"

namespace kf::cli {

namespace {

// The options that take a value and keep a default when absent.
struct TextOption {
    const char* names;
    std::string RawOptions::*field;
};
constexpr TextOption kTextOptions[] = {
    {"-n,--count", &RawOptions::count},
    {"-p,--page", &RawOptions::page},
    {"-e,--engine", &RawOptions::engine},
    {"--cookies", &RawOptions::cookies},
    {"--color", &RawOptions::color},
    {"--timeout", &RawOptions::timeout},
};

// The options that take a value and are absent unless given.
struct OptionalOption {
    const char* names;
    std::optional<std::string> RawOptions::*field;
};
constexpr OptionalOption kOptionalOptions[] = {
    {"-s,--site", &RawOptions::site},
    {"--open", &RawOptions::open},
    {"--proxy", &RawOptions::proxy},
};

// The flags.
struct FlagOption {
    const char* names;
    bool RawOptions::*field;
};
constexpr FlagOption kFlagOptions[] = {
    {"-q,--quick", &RawOptions::quick},
    {"--json", &RawOptions::json},
    {"--csv", &RawOptions::csv},
    {"--long", &RawOptions::longForm},
    {"--verify", &RawOptions::verify},
    {"--list-sites", &RawOptions::listSites},
    {"-h,--help", &RawOptions::help},
    {"--version", &RawOptions::version},
    {"--quiet", &RawOptions::quiet},
};

// The option as the user wrote it last: "--name" when a long form of it stands in `args`, else
// "-x" (alone or at the end of a bundle).
std::string WrittenName(const CLI::Option& option, std::span<const std::string> args)
{
    std::string written = option.get_name();
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        for (const std::string& name : option.get_lnames()) {
            if (arg == "--" + name || arg.starts_with("--" + name + "=")) {
                written = "--" + name;
            }
        }
        for (const std::string& name : option.get_snames()) {
            if (arg.size() >= 2 && arg[0] == '-' && arg[1] != '-' && arg.ends_with(name)) {
                written = "-" + name;
            }
        }
    }
    return written;
}

// The words CLI11 did not take as options or their values: the keywords, and any option it does
// not know. After "--" every word is a keyword.
std::string SortRemaining(const std::vector<std::string>& remaining, RawOptions& raw)
{
    std::string error;
    bool optionsEnded = false;
    for (const std::string& word : remaining) {
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && word.size() >= 2 && word[0] == '-') {
            // An unknown long option is named without its value; a short one by its letter.
            const std::string name = word[1] == '-' ? word.substr(0, word.find('=')) : word.substr(0, 2);
            if (error.empty()) {
                error = "unknown option " + QuotedText(name);
            }
        } else {
            raw.keywords.push_back(word);
        }
    }
    return error;
}

} // namespace

std::string QuotedText(std::string_view text)
{
    std::string shown = ValidUtf8(text);
    std::replace_if(
        shown.begin(), shown.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    return "'" + shown + "'";
}

std::string ReadArguments(std::span<const std::string> args, RawOptions& raw)
{
    CLI::App app {"kestrelfind-cli"};
    app.set_help_flag(); // -h and --help are flags of the table; the help is the program's own
    app.allow_extras(true); // keywords and unknown options come back in their order
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->disable_flag_override();
    for (const TextOption& option : kTextOptions) {
        app.add_option(option.names, raw.*option.field);
    }
    std::vector<std::pair<CLI::Option*, std::string>> optional;
    optional.reserve(std::size(kOptionalOptions));
    for (const OptionalOption& option : kOptionalOptions) {
        optional.emplace_back(nullptr, std::string {});
        optional.back().first = app.add_option(option.names, optional.back().second);
    }
    for (const FlagOption& option : kFlagOptions) {
        app.add_flag(option.names, raw.*option.field);
    }

    // CLI11 reads its vector from the back. It takes "--name=" as "--name" alone and looks for the
    // value in the next word; here the value is the empty text written.
    // A flag takes no value, not even "=" with nothing or "=true" after it (which CLI11 takes).
    std::string flagWithValue;
    std::vector<std::string> reversed;
    reversed.reserve(args.size() + 1);
    for (auto arg = args.rbegin(); arg != args.rend(); ++arg) {
        const bool ended = std::find(args.begin(), arg.base() - 1, "--") != arg.base() - 1;
        if (const auto equals = arg->find('=');
            !ended && arg->starts_with("--") && equals != std::string::npos) {
            const CLI::Option* named = app.get_option_no_throw(arg->substr(0, equals));
            if (named != nullptr && named->get_expected_max() == 0) {
                flagWithValue = "option '" + arg->substr(0, equals) + "' takes no value";
            }
        }
        const CLI::Option* option = !ended && arg->size() > 3 && arg->starts_with("--") && arg->ends_with("=")
            ? app.get_option_no_throw(arg->substr(0, arg->size() - 1))
            : nullptr;
        if (option != nullptr && option->get_expected_max() > 0) {
            reversed.emplace_back();
            reversed.push_back(arg->substr(0, arg->size() - 1));
        } else {
            reversed.push_back(*arg);
        }
    }
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& mismatch) {
        // An option without its value, or a flag with one: the message begins with its name.
        const std::string message = mismatch.what();
        const std::string name = message.substr(0, message.find_first_of(": "));
        if (const std::string unknown = SortRemaining(app.remaining(), raw); !unknown.empty()) {
            return unknown;
        }
        // CLI11 names a flag given a value without its dashes.
        const CLI::Option* option = app.get_option_no_throw(name);
        for (const char* dashes : {"--", "-"}) {
            option = option != nullptr ? option : app.get_option_no_throw(dashes + name);
        }
        const std::string written = option != nullptr ? WrittenName(*option, args) : name;
        const bool flag = option != nullptr && option->get_expected_max() == 0;
        return "option '" + written + (flag ? "' takes no value" : "' needs a value");
    } catch (const CLI::ParseError& error) {
        return ValidUtf8(error.what());
    }
    for (std::size_t i = 0; i < std::size(kOptionalOptions); ++i) {
        if (optional[i].first->count() > 0) {
            raw.*kOptionalOptions[i].field = optional[i].second;
        }
    }
    const std::string unknown = SortRemaining(app.remaining(), raw);
    return unknown.empty() ? flagWithValue : unknown;
}

} // namespace kf::cli
