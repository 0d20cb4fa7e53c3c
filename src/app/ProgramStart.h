// The program's start routine, its lifecycle and the wiring of the window to the layers below.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/WindowMemory.h"
#include "platform/PlatformServices.h"
#include "startup/UpdateCheck.h"

namespace kf {

class MainWindow;
struct MainWindowHandlers;
class QtMainWindowAccess;
class SearchController;

struct ProgramServices {
    MessageBoxService& boxes;
    ShellOpen& shell;
    // The created event's work; ProgramStart's default is OnMainWindowCreated. It may call
    // EndProgram.
    std::function<void(const ProgramServices&)> created;
    // Called once the window is shown, before the message loop runs (tests drive it from here).
    std::function<void(MainWindow&)> shown;
    // Whether the version check runs once the window is shown (tests without a version page turn
    // it off).
    bool checkVersion = true;
    // Called on the window thread once the check's outcome has been acted on.
    std::function<void(UpdateCheckResult)> checked = {};
    // kestrelfind-verify, which solves the engine's check in a window; empty: the one found beside
    // the program (FindVerifyProgram). Without one, a check ends a search with its message.
    std::filesystem::path verifyProgram = {};
};

// The window with its seams and handlers, wired to the program's globals.
class ProgramSession {
public:
    // Builds the window; its created event runs `services.created` before this returns.
    explicit ProgramSession(const ProgramServices& services);
    // Stops what is still running: see Shutdown.
    ~ProgramSession();
    ProgramSession(const ProgramSession&) = delete;
    ProgramSession& operator=(const ProgramSession&) = delete;

    MainWindow& window() { return *window_; }
    SearchController& search() { return *search_; }

    // Detaches the window from the search threads, aborts their requests and waits up to a
    // second for them to end; false when some are still running then.
    bool Shutdown();

private:
    MainWindowHandlers Handlers();
    // The choices kept from the last start, where the window still offers them.
    void RestoreChoices();
    void SaveChoices();
    // The keyword box's text joins the history at the head of a search.
    void RememberKeyword();
    void ForgetKeywords();

    const ProgramServices& services_;
    WindowFile settingsFile_ {WindowSettingsPath(), kMaxWindowSettingsBytes};
    WindowChoices choices_;
    WindowFile keywordFile_ {KeywordHistoryPath(), kMaxKeywordFileBytes};
    std::vector<std::string> keywords_;
    std::unique_ptr<MainWindow> window_;
    std::shared_ptr<QtMainWindowAccess> access_;
    std::unique_ptr<SearchController> search_;
};

// Registers ReleaseGlobals as the exit clean-up, builds the window (whose created event applies
// the skin), shows it, starts the version check beside it and runs the message loop until the
// window is closed or the check ends the program. A close abandons a check still waiting for its
// page. Always returns 0. Call it after the QApplication exists.
int ProgramStart(const ProgramServices& services);

// The created event's handler: the skin. The window is shown with it applied.
void OnMainWindowCreated(const ProgramServices& services);

// Ends the program with exit code 0: from inside the created event the message loop never starts;
// from inside the message loop (the version check's outcome) the loop ends. Either way
// ProgramStart returns 0 and the exit path releases the globals.
void EndProgram();

} // namespace kf
