// The steps of kestrelfind-cli: read the command line, run the search, write what it found.
#include "cli/CliMain.h"

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "engines/Engine.h"
#include "search/RowExport.h"
#include "search/SearchController.h"
#include "search/VerifyProgram.h"

namespace kf::cli {

int RunVerifyBeside(const CliRequest& request, const std::string& address, std::ostream& err)
{
    return RunVerifyAt(FindVerifyProgram(), request, address, err);
}

int RunVerifyAt(const std::filesystem::path& program, const CliRequest& request, const std::string& address,
    std::ostream& err)
{
    if (program.empty()) {
        err << "kestrelfind-cli: " << kVerifyProgramName << " is not installed beside this program\n";
        return kVerifyFailed;
    }
    err << "kestrelfind-cli: the search engine asks for a check: solve it in the window that opens\n";
    err.flush();
    // --proxy reaches the check's window through variables of its own.
    return RunVerifyProgram(program,
        VerifyArguments(request.cookieJar, address, EngineBaseAddress(request.engine)), nullptr,
        kVerifyTimeLimit, request.proxy ? ProxyEnvironment(*request.proxy) : std::vector<std::string> {});
}

namespace {

// A usage error as every one is told: what is wrong, then where the help is.
int UsageError(std::ostream& err, const std::string& error)
{
    err << "kestrelfind-cli: " << error << "\n"
        << "Try 'kestrelfind-cli --help' for more information.\n";
    return kUsageExitCode;
}

// The search, run again once the engine's check is solved when --verify asks for that; the
// progress only where a person watches it.
CliResult SearchWithProgress(const CliCommand& command, const CliConsole& console, std::ostream& err,
    const SearchFunction& search, const VerifyFunction& verify)
{
    const bool progress = console.errIsTerminal && !command.quiet;
    const auto run = [&] {
        ProgressSink sink(err, progress, !command.request.quick);
        sink.Requesting(command.request.page);
        CliResult result = search(command.request, sink);
        sink.RunEnded();
        return result;
    };
    CliResult result = run();
    const bool check = result.outcome == CliOutcome::Verification && !result.verificationAddress.empty();
    if (check && command.verify
        && verify(command.request, result.verificationAddress, err) == kVerifyPassed) {
        result = run();
    }
    return result;
}

// --open: result N of the page in the browser, after the listing. A run that failed has its own
// status; a number beyond the rows is a usage error.
int OpenResult(const CliCommand& command, const CliResult& result, const CliConsole& console,
    std::ostream& err, int status)
{
    if (!command.open || status != 0) {
        return status;
    }
    const int number = *command.open;
    if (number > static_cast<int>(result.rows.size())) {
        return UsageError(err,
            "--open " + std::to_string(number) + ": the page has " + std::to_string(result.rows.size())
                + (result.rows.size() == 1 ? " result" : " results"));
    }
    const CliRow& row = result.rows[static_cast<std::size_t>(number - 1)];
    // The window's rule: only an http(s) address goes to the browser.
    if (!IsWebAddress(row.address)) {
        err << "kestrelfind-cli: result " << number << " has no http(s) address to open\n";
        return 1;
    }
    if (!console.openAddress || !console.openAddress(ConsoleText(row.address))) {
        err << "kestrelfind-cli: cannot open result " << number << " in a browser\n";
        return 1;
    }
    return 0;
}

} // namespace

bool ColourWanted(ColorMode mode, const CliConsole& console)
{
    return mode == ColorMode::Always
        || (mode == ColorMode::Auto && console.outIsTerminal && !console.noColor && !console.dumbTerminal);
}

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal,
    const SearchFunction& search, const VerifyFunction& verify)
{
    CliConsole console;
    console.errIsTerminal = errIsTerminal;
    console.openAddress = nullptr;
    return RunCli(args, out, err, console, search, verify);
}

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, const CliConsole& console,
    const SearchFunction& search, const VerifyFunction& verify)
{
    const CliCommand command = ParseCommandLine(args);
    for (const std::string& warning : command.warnings) {
        err << "kestrelfind-cli: " << warning << "\n";
    }
    switch (command.action) {
    case CliAction::UsageError:
        return UsageError(err, command.error);
    case CliAction::Help:
        out << HelpText();
        return 0;
    case CliAction::Version:
        out << VersionText();
        return 0;
    case CliAction::ListSites:
        out << (command.json ? SiteListJson(command.userSites) : SiteListText(command.userSites));
        return 0;
    case CliAction::Search:
        break;
    }
    // Keywords of nothing but blanks are no keyword, as an empty one is.
    if (IsBlankKeyword(command.request.keyword)) {
        err << "kestrelfind-cli: missing KEYWORD\n"
            << "Try 'kestrelfind-cli --help' for more information.\n";
        return kUsageExitCode;
    }

    const CliResult result = SearchWithProgress(command, console, err, search, verify);
    if (command.json) {
        out << ResultJson(command.request, command.keyword, result);
    } else if (command.csv) {
        out << RowsAsCsv(result.rows, CsvForm::Plain);
        if (!command.quiet) {
            err << LabelLine(result);
        }
    } else {
        out << RowLines(result, ColourWanted(command.color, console), command.longForm);
        if (!command.quiet) {
            err << LabelLine(result);
        }
    }
    out.flush();
    if (!result.message.empty()) {
        err << ConsoleText(result.message, true) << '\n';
    }
    if (result.outcome == CliOutcome::Verification && !result.verificationAddress.empty()
        && !command.verify) {
        err << kVerifyHint << '\n';
    }
    if (!result.notice.empty()) {
        err << ConsoleText(result.notice, true) << '\n';
    }
    const int status = OpenResult(command, result, console, err, ExitCodeFor(result.outcome));
    err.flush();
    return status;
}

} // namespace kf::cli
