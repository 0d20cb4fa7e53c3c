// The steps of kestrelfind-cli: read the command line, run the search, write what it found.
#include "cli/CliMain.h"

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "search/VerifyProgram.h"
#include "search/engines/Engine.h"

namespace kf::cli {

int RunVerifyBeside(const CliRequest& request, const std::string& address, std::ostream& err)
{
    const std::filesystem::path program = FindVerifyProgram();
    if (program.empty()) {
        err << "kestrelfind-cli: " << kVerifyProgramName << " is not installed beside this program\n";
        return kVerifyFailed;
    }
    err << "kestrelfind-cli: the search engine asks for a check: solve it in the window that opens\n";
    err.flush();
    return RunVerifyProgram(
        program, VerifyArguments(request.cookieJar, address, EngineBaseAddress(request.engine)));
}

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal,
    const SearchFunction& search, const VerifyFunction& verify)
{
    const CliCommand command = ParseCommandLine(args);
    for (const std::string& warning : command.warnings) {
        err << "kestrelfind-cli: " << warning << "\n";
    }
    switch (command.action) {
    case CliAction::UsageError:
        err << "kestrelfind-cli: " << command.error << "\n"
            << "Try 'kestrelfind-cli --help' for more information.\n";
        return kUsageExitCode;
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

    // Progress only where a person watches it, and only while redirect requests are made.
    CliResult result;
    {
        ProgressSink progress(err, errIsTerminal && !command.request.quick);
        result = search(command.request, progress);
        progress.RunEnded();
    }
    const bool check = result.outcome == CliOutcome::Verification && !result.verificationAddress.empty();
    if (check && command.verify
        && verify(command.request, result.verificationAddress, err) == kVerifyPassed) {
        ProgressSink progress(err, errIsTerminal && !command.request.quick);
        result = search(command.request, progress);
        progress.RunEnded();
    }

    if (command.json) {
        out << ResultJson(command.request, command.keyword, result);
    } else {
        out << RowLines(result);
        err << LabelLine(result);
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
    err.flush();
    return ExitCodeFor(result.outcome);
}

} // namespace kf::cli
