// The steps of kestrelfind-cli: read the command line, run the search, write what it found.
#include "cli/CliMain.h"

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"

namespace kf::cli {

int RunCli(std::span<const std::string> args, std::ostream& out, std::ostream& err, bool errIsTerminal,
    const SearchFunction& search)
{
    const CliCommand command = ParseCommandLine(args);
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
        out << (command.json ? SiteListJson() : SiteListText());
        return 0;
    case CliAction::Search:
        break;
    }

    // Progress only where a person watches it, and only while redirect requests are made.
    ProgressSink progress(err, errIsTerminal && !command.request.quick);
    const CliResult result = search(command.request, progress);
    progress.RunEnded();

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
    if (!result.notice.empty()) {
        err << ConsoleText(result.notice, true) << '\n';
    }
    err.flush();
    return ExitCodeFor(result.outcome);
}

} // namespace kf::cli
