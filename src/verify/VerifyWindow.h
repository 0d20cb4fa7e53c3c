// The window of kestrelfind-verify: the check's page in a web view of an off-the-record profile
// that presents itself as the searches do and starts with the jar's cookies for the engine.
#pragma once

#include <QWebEnginePage>
#include <QWidget>
#include <memory>

#include "verify/VerifyCore.h"

class QWebEngineProfile;
class QWebEngineView;

namespace kf::verify {

// Keeps the main frame on the check's host and the engine's search host: a link to any other
// host opens in the person's browser, other navigations there are not made, and pop-up windows
// are refused. Once a page of the engine's host outside the check has finished loading (its
// answer and the cookies of every hop before it are in), it says the check is passed.
class CheckPage : public QWebEnginePage {
    Q_OBJECT
public:
    CheckPage(const VerifyCommand& command, QWebEngineProfile* profile, QObject* parent);

signals:
    void checkPassed(const QUrl& address);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void LoadFinished(bool ok);
    CheckNavigation Classify(const QUrl& url) const;

    std::string checkAddress_;
    std::string engineAddress_;
    bool started_ = false;
    bool passed_ = false;
};

class VerifyWindow : public QWidget {
    Q_OBJECT
public:
    // The window title, as the person sees it.
    static const char* const kTitle;

    VerifyWindow(const VerifyCommand& command, QWebEngineProfile* profile);
    ~VerifyWindow() override;

    // Seeds the cookies, shows the window centred and opens the check's address.
    void Start(const std::vector<JarCookie>& jarCookies);

signals:
    // The run is over with an exit status of kestrelfind-verify.
    void finished(int status);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Passed();
    void Save();

    VerifyCommand command_;
    std::string engineDomain_;
    QWebEngineProfile* profile_;
    CheckPage* page_ = nullptr;
    QWebEngineView* view_ = nullptr;
    CookieChanges changes_;
    bool done_ = false;
};

} // namespace kf::verify
