// Entry point of kestrelfind-cli.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CliMain.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    kf::cli::CliConsole console;
    console.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
    console.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    const char* noColor = std::getenv("NO_COLOR");
    console.noColor = noColor != nullptr && *noColor != '\0';
    const char* term = std::getenv("TERM");
    console.dumbTerminal = term != nullptr && std::string_view(term) == "dumb";
    const int status = kf::cli::RunCli(args, std::cout, std::cerr, console);
    // Output that could not be written (a full disk, a closed pipe) is a failure, not a success.
    std::cout.flush();
    if (!std::cout && status == 0) {
        std::cerr << "kestrelfind-cli: cannot write the output\n";
        return 1;
    }
    return status;
}
