// kestrelfind-cli --verify: when the engine asks for a check, the check program runs, and once it
// passes the search runs once more; without the option a line names it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "cli/CliOptions.h"
#include "engines/Engine.h"
#include "search/VerifyProgram.h"
#include "text/Codepage.h"

namespace kf::cli {
namespace {

using Args = std::vector<std::string>;

const std::string kCheckAddress = "http://127.0.0.1:9/static/captcha/index.html?ak=kestrel&backurl=x";
const std::string kVerificationMessage = "搜索引擎要求安全验证,暂时无法获取结果,请稍后重试！";

// Builds a verification outcome that carries the given address and the message after Cp936. An
// empty address gives the case where the engine asks for a check but there is nothing to open.
CliResult CheckResult(const std::string& address)
{
    CliResult result;
    result.outcome = CliOutcome::Verification;
    result.verificationAddress = address;
    result.message = Cp936(kVerificationMessage);
    return result;
}

CliResult RowsResult()
{
    CliResult result;
    result.outcome = CliOutcome::Results;
    result.countText = "7";
    CliRow row;
    row.number = 1;
    row.title = "one";
    row.address = "http://a.example/1";
    row.link = "http://127.0.0.1:9/link?1";
    result.rows = {row};
    return result;
}

// Each entry is one RunCli run. `first` is what the first search returns, and every later search
// returns RowsResult.
struct Case {
    const char* name;
    bool verifyOption;
    CliResult first;
    int verifyStatus; // what the check program returns
    // Counts calls to the verify function, not checks the engine asked for.
    int expectedVerifyCalls;
    int expectedSearches;
    // The expected exit code is 0 when rows end the run and 1 when a check is left unsolved.
    int expectedExit;
    bool rowsWritten;
    bool hintWritten;
};

// Trace of "passed": --verify is given and the first search returns a check. Verify returns
// kVerifyPassed, so the search runs again and gets RowsResult. Exit is 0, the row is written to
// out, and no hint is written.
TEST(CliVerify, CheckProgramAndSecondRun)
{
    const Case cases[] = {
        {"no option: the hint", false, CheckResult(kCheckAddress), kVerifyPassed, 0, 1, 1, false, true},
        {"passed: the search again", true, CheckResult(kCheckAddress), kVerifyPassed, 1, 2, 0, true, false},
        {"closed", true, CheckResult(kCheckAddress), kVerifyClosed, 1, 1, 1, false, false},
        {"no window", true, CheckResult(kCheckAddress), kVerifyFailed, 1, 1, 1, false, false},
        {"a pause without an address", true, CheckResult(""), kVerifyPassed, 0, 1, 1, false, false},
        {"no address, no option: no hint", false, CheckResult(""), kVerifyPassed, 0, 1, 1, false, false},
        {"results: no check", true, RowsResult(), kVerifyPassed, 0, 1, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int searches = 0;
        // The search calls sink.RunEnded before it returns, as a real engine run would. Only the
        // first call yields `first`.
        const SearchFunction search = [&](const CliRequest&, CliSink& sink) {
            ++searches;
            sink.RunEnded();
            return searches == 1 ? c.first : RowsResult();
        };
        int verifyCalls = 0;
        std::string verifiedAddress;
        std::filesystem::path verifiedJar;
        const VerifyFunction verify
            = [&](const CliRequest& request, const std::string& address, std::ostream&) {
                  ++verifyCalls;
                  verifiedAddress = address;
                  verifiedJar = request.cookieJar;
                  return c.verifyStatus;
              };
        // The --cookies value is the jar that verify must receive through the request.
        Args args {"-s", "1", "--cookies", "/tmp/jar.txt", "kw"};
        if (c.verifyOption) {
            args.push_back("--verify");
        }
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(RunCli(args, out, err, false, search, verify), c.expectedExit);
        EXPECT_EQ(verifyCalls, c.expectedVerifyCalls);
        EXPECT_EQ(searches, c.expectedSearches);
        if (verifyCalls > 0) {
            EXPECT_EQ(verifiedAddress, kCheckAddress);
            EXPECT_EQ(verifiedJar, "/tmp/jar.txt");
        }
        EXPECT_EQ(out.str(), c.rowsWritten ? "1\tone\thttp://a.example/1\n" : "");
        // The verification message shows up in err exactly when no rows reach out. In the "passed"
        // case, the first result's message is not written once the second run returns rows.
        EXPECT_EQ(err.str().find(kVerificationMessage) != std::string::npos, !c.rowsWritten);
        // Only the run without --verify that has a check address names the option. An empty
        // address gets no hint.
        EXPECT_EQ(err.str().find(std::string(kVerifyHint) + "\n") != std::string::npos, c.hintWritten)
            << err.str();
    }
}

// A second check after a passed one is reported, not solved again.
TEST(CliVerify, OneCheckPerRun)
{
    int searches = 0;
    const SearchFunction search = [&](const CliRequest&, CliSink& sink) {
        ++searches;
        sink.RunEnded();
        return CheckResult(kCheckAddress);
    };
    int verifyCalls = 0;
    const VerifyFunction verify = [&](const CliRequest&, const std::string&, std::ostream&) {
        ++verifyCalls;
        return kVerifyPassed;
    };
    std::ostringstream out;
    std::ostringstream err;
    // Every search returns a check, so the search after the passed check asks again. That second
    // check is not handed to verify, so there is one verify call, two searches, exit 1, and the
    // JSON text carries the verification outcome.
    EXPECT_EQ(RunCli(Args {"--verify", "--json", "-s", "1", "kw"}, out, err, false, search, verify), 1);
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(verifyCalls, 1);
    EXPECT_NE(out.str().find("\"outcome\":\"verification\""), std::string::npos) << out.str();
}

// The check program is given the run's jar, the check's address and the engine's, and the
// 15-minute limit after which its window is ended as closed.
TEST(CliVerify, TheCheckProgramGetsTheRunsJarAndTheFifteenMinuteLimit)
{
    std::filesystem::path program;
    std::vector<std::string> args;
    std::chrono::milliseconds limit {0};
    // The hook receives the program path, its arguments and the time limit in place of the launch,
    // and the test records them.
    SetVerifyRunHook(
        [&](const std::filesystem::path& p, const std::vector<std::string>& a, std::chrono::milliseconds l) {
            program = p;
            args = a;
            limit = l;
        });
    // The destructor clears the hook on every way out of the test, so later tests do not find this
    // recorder installed.
    struct ResetHook {
        ~ResetHook() { SetVerifyRunHook({}); }
    } resetHook;
    CliRequest request;
    request.cookieJar = "/tmp/jar.txt";
    std::ostringstream err;
    EXPECT_EQ(RunVerifyAt("/bin/true", request, kCheckAddress, err), kVerifyPassed);
    EXPECT_EQ(program, "/bin/true");
    // The arguments are compared with VerifyArguments itself, so this test follows that function's
    // layout. The engine here is the one a default CliRequest names.
    EXPECT_EQ(args, VerifyArguments("/tmp/jar.txt", kCheckAddress, EngineBaseAddress(request.engine)));
    EXPECT_EQ(limit, std::chrono::minutes(15));
}

TEST(CliVerify, OptionTakesNoValue)
{
    EXPECT_TRUE(ParseCommandLine(Args {"--verify", "-s", "1", "kw"}).verify);
    EXPECT_FALSE(ParseCommandLine(Args {"-s", "1", "kw"}).verify);
    // Because --verify takes no value, "--verify=yes" is a usage error rather than a true flag.
    EXPECT_EQ(ParseCommandLine(Args {"--verify=yes", "-s", "1", "kw"}).action, CliAction::UsageError);
}

} // namespace
} // namespace kf::cli
