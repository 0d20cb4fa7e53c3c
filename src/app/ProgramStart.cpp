// Start-up order, the wiring of the window's events, and shut-down.
#include "app/ProgramStart.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "app/AppGlobals.h"
#include "app/BackgroundVersionCheck.h"
#include "app/EngineSetting.h"
#include "app/MainWindow.h"
#include "app/QtSeams.h"
#include "app/SitePages.h"
#include "http/EngineIdentity.h"
#include "http/HttpRequest.h"
#include "search/SearchController.h"
#include "search/SearchTexts.h"
#include "search/VerifyProgram.h"
#include "sites/SiteCatalogue.h"
#include "startup/SkinInstall.h"

namespace kf {
namespace {
std::atomic<bool> endRequested {false};

QStringList QtKeywords(const std::vector<std::string>& keywords)
{
    QStringList list;
    for (const std::string& keyword : keywords) {
        list << QString::fromStdString(keyword);
    }
    return list;
}
} // namespace

void EndProgram()
{
    endRequested = true;
    // Does nothing before the message loop runs; ProgramStart looks at the flag then.
    QCoreApplication::exit(0);
}

void OnMainWindowCreated(const ProgramServices& /*services*/)
{
    InstallSkin(13);
}

MainWindowHandlers ProgramSession::Handlers()
{
    Globals& globals = TheGlobals();
    MainWindowHandlers handlers;
    handlers.created = [this] {
        if (services_.created)
            services_.created(services_);
    };
    handlers.siteClicked = [this, &globals](int number, bool checked) {
        OnSiteButtonClicked(globals, number, checked);
        if (checked) {
            choices_.site = number;
            choices_.userSite.clear();
            SaveChoices();
        }
    };
    handlers.userSiteClicked = [this, &globals](const std::string& domain) {
        SelectSite(globals, domain);
        choices_.site = 0;
        choices_.userSite = domain;
        SaveChoices();
    };
    handlers.siteCleared = [this, &globals] {
        globals.SiteQueryPrefix.Set(Text {});
        choices_.site = 0;
        choices_.userSite.clear();
        SaveChoices();
    };
    handlers.ask = [this](const QString& question) {
        return services_.boxes.Ask(ReminderTitle(), TextFromQString(question));
    };
    handlers.tell
        = [this](const QString& message) { services_.boxes.Show(ReminderTitle(), TextFromQString(message)); };
    handlers.quickSearchClicked = [this] {
        search_->OnQuickSearchClicked();
        choices_.quick = window_->quickSearchBox()->isChecked();
        SaveChoices();
    };
    handlers.startClicked = [this, &globals] {
        if (!globals.SiteQueryPrefix.Empty() && !search_->RunInProgress()) {
            RememberKeyword();
        }
        search_->OnStartSearchClicked();
    };
    handlers.previousClicked = [this] { search_->OnPreviousPageClicked(); };
    handlers.nextClicked = [this] { search_->OnNextPageClicked(); };
    handlers.listDoubleClicked = [this] { search_->OnResultListDoubleClicked(); };
    // Each choice is kept for the next start; a file that cannot be written costs only that.
    handlers.engineChosen = [this](int index) {
        choices_.engine = index;
        SaveChoices();
    };
    handlers.countChosen = [this](int index) {
        choices_.countIndex = index;
        SaveChoices();
    };
    handlers.escapePressed = [this] { return search_->StopRun(); };
    handlers.clearKeywordsClicked = [this] { ForgetKeywords(); };
    return handlers;
}

ProgramSession::ProgramSession(const ProgramServices& services)
    : services_(services)
    , choices_(ParseWindowChoices(settingsFile_.text()))
    , keywords_(ParseKeywords(keywordFile_.text()))
{
    window_ = std::make_unique<MainWindow>(Handlers());
    RestoreChoices();
    access_ = std::make_shared<QtMainWindowAccess>(*window_, services_.boxes);
    SearchController::Options options;
    options.abortRequests = [] { AbortAllRequests(); };
    // Where kestrelfind-verify is there, a search that meets the engine's check asks the person
    // to solve it in its window; the search thread waits for it while the window goes on. A
    // window that could not be shown, or that ended with an error, is told.
    const std::filesystem::path verify
        = services_.verifyProgram.empty() ? FindVerifyProgram() : services_.verifyProgram;
    if (!verify.empty()) {
        options.solveCheck = [verify, access = access_](const Text& address, const Text& engineAddress,
                                 const std::atomic<bool>* stopping) {
            const int status = RunVerifyProgram(
                verify, VerifyArguments(DefaultCookieJarPath(), address, engineAddress), stopping);
            const bool stopped = stopping != nullptr && stopping->load(std::memory_order_acquire);
            if (status != kVerifyPassed && status != kVerifyClosed && !stopped) {
                access->ShowReminder(VerifyFailedReminder());
            }
            return status == kVerifyPassed;
        };
    }
    search_ = std::make_unique<SearchController>(TheGlobals(), access_, services_.shell, std::move(options));
}

void ProgramSession::RestoreChoices()
{
    Globals& globals = TheGlobals();
    {
        const QSignalBlocker restoringEngine(window_->engineBox());
        window_->engineBox()->setCurrentIndex(
            choices_.engine ? *choices_.engine : ReadEngineSetting(EngineSettingPath()));
        const QSignalBlocker restoringCount(window_->countBox());
        window_->countBox()->setCurrentIndex(choices_.countIndex);
    }
    QCheckBox* quick = window_->quickSearchBox();
    quick->setChecked(choices_.quick);
    quick->setText(QStringFromText(choices_.quick ? QuickSearchOnCaption() : QuickSearchOffCaption()));
    SitePages* pages = window_->sitePages();
    if (choices_.site > 0) {
        if (QRadioButton* button = window_->siteButton(choices_.site)) {
            pages->setCurrentIndex(FindSite(choices_.site)->page - 1);
            button->setChecked(true);
            OnSiteButtonClicked(globals, choices_.site, true);
        }
    } else if (!choices_.userSite.empty()) {
        // A site deleted from the sites file meanwhile is not chosen.
        if (pages->userSitePage()->checkSite(choices_.userSite)) {
            pages->setCurrentIndex(pages->indexOf(pages->userSitePage()));
            SelectSite(globals, choices_.userSite);
        } else {
            choices_.userSite.clear();
        }
    }
    window_->setKeywordHistory(QtKeywords(keywords_));
}

void ProgramSession::SaveChoices()
{
    settingsFile_.Write(WindowChoicesText(choices_));
}

void ProgramSession::RememberKeyword()
{
    std::vector<std::string> kept = WithKeyword(keywords_, window_->keywordBox()->text().toStdString());
    if (kept == keywords_) {
        return;
    }
    keywords_ = std::move(kept);
    keywordFile_.Write(KeywordsText(keywords_));
    window_->setKeywordHistory(QtKeywords(keywords_));
}

void ProgramSession::ForgetKeywords()
{
    keywords_.clear();
    keywordFile_.Write({});
    window_->setKeywordHistory({});
}

ProgramSession::~ProgramSession()
{
    Shutdown();
}

bool ProgramSession::Shutdown()
{
    access_->Detach();
    return search_->Shutdown();
}

int ProgramStart(const ProgramServices& services)
{
    std::atexit(ReleaseGlobals);
    endRequested = false;
    InstallWindowThreadRequestWait();

    ProgramSession session(services);
    if (endRequested) {
        // The created event ended the program while the window was being created.
        return 0;
    }
    MainWindow& window = session.window();
    QObject::connect(&window, &MainWindow::closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();

    // The version check waits for its page beside the shown window, which works meanwhile. Its
    // outcome is acted on on this thread; once the window is closed it no longer is.
    std::unique_ptr<BackgroundVersionCheck> check;
    if (services.checkVersion) {
        const UpdateCheckSeams seams {services.boxes, services.shell, EndProgram, {}, {}};
        check = std::make_unique<BackgroundVersionCheck>(seams, services.checked);
        QObject::connect(&window, &MainWindow::closed, &window, [&check] { check->Abandon(); });
    }
    if (services.shown) {
        services.shown(window);
    }
    if (!endRequested) {
        QApplication::exec();
    }

    if (check) {
        check->Abandon();
    }
    // The session's shut-down aborts every request in flight, the version page's included.
    const bool searchesEnded = session.Shutdown();
    const bool checkEnded = !check || check->WaitForFetch(std::chrono::seconds(1));
    if (!searchesEnded || !checkEnded) {
        // A thread outlived its second of grace inside a library call. Static destructors must
        // not run under it: release the globals and end here, with the same exit code.
        ReleaseGlobals();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}

} // namespace kf
