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

// Follows the main frame's navigations: the first (to the check's address) is the check's own;
// the first later one that ends the check is not made, and says so instead.
class CheckPage : public QWebEnginePage {
    Q_OBJECT
public:
    CheckPage(QWebEngineProfile* profile, QObject* parent);

signals:
    void checkPassed(const QUrl& address);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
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
