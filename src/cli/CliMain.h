// The whole of kestrelfind-cli behind its main function, with its streams and its search passed in.
#pragma once

#include <filesystem>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "cli/CliOptions.h"
#include "cli/CliSearch.h"

namespace kf::cli {

using SearchFunction = std::function<CliResult(const CliRequest&, CliSink&)>;
// Solves the engine's check at an address for the request's jar; the exit status of
// kestrelfind-verify (kVerifyPassed, ...), lines for the person on `err`.
using VerifyFunction = std::function<int(const CliRequest&, const std::string& address, std::ostream& err)>;

// kestrelfind-verify found beside this program and run to its end; when it is not found, a line
// on `err` and kVerifyFailed.
int RunVerifyBeside(const CliRequest& request, const std::string& address, std::ostream& err);
// The same with the program at `program` (empty: not installed).
int RunVerifyAt(const std::filesystem::path& program, const CliRequest& request, const std::string& address,
    std::ostream& err);

// The line after the check's message when --verify was not given.
inline constexpr std::string_view kVerifyHint
    = "kestrelfind-cli: --verify solves the engine's check in a window and runs the search again";

// Exit status of a usage error (0 and 1 come from the run's outcome).
inline constexpr int kUsageExitCode = 2;

// Opens an address in the user's browser; false when no browser could be started.
using OpenFunction = std::function<bool(const std::string& address)>;

// The browser the user names in BROWSER (a list separated by ":", each a command with "%s" where
// the address goes, else the address after it), else xdg-open; each is tried in turn and waited
// for. True when one ended well.
bool OpenInBrowser(const std::string& address);

// What the program knows of where it writes and of the user's wishes.
struct CliConsole {
    bool outIsTerminal = false; // stdout is a terminal: --color=auto colours
    bool errIsTerminal = false; // stderr is a terminal: the progress is shown
    bool noColor = false; // NO_COLOR is set and not empty
    bool dumbTerminal = false; // TERM is "dumb": a terminal that shows escape sequences as text
    OpenFunction openAddress = OpenInBrowser; // --open
};

// Whether the listing is coloured.
bool ColourWanted(ColorMode mode, const CliConsole& console);

// Runs the program on the arguments after its name and returns its exit status.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, const CliConsole& console,
    const SearchFunction& search = RunCliSearch, const VerifyFunction& verify = RunVerifyBeside);

// The same for output that is no terminal; `errIsTerminal` turns the progress display on, and
// nothing is opened.
// With --verify, a run that ends with the engine's check (or in the pause after one) starts
// `verify`; when that passes, the search runs once more and only that run's output is written.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal,
    const SearchFunction& search = RunCliSearch, const VerifyFunction& verify = RunVerifyBeside);

} // namespace kf::cli
