// The whole of kestrelfind-cli behind its main function, with its streams and its search passed in.
#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <string>

#include "cli/CliSearch.h"

namespace kf::cli {

using SearchFunction = std::function<CliResult(const CliRequest&, CliSink&)>;

// Exit status of a usage error (0 and 1 come from the run's outcome).
inline constexpr int kUsageExitCode = 2;

// Runs the program on the arguments after its name and returns its exit status. `errIsTerminal`
// turns the progress display on.
int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal,
    const SearchFunction& search = RunCliSearch);

} // namespace kf::cli
