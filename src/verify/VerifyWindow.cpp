// The check in a web view, and what ends it.
#include "verify/VerifyWindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <iostream>

#include "search/VerifyProgram.h"
#include "verify/CookieConversion.h"

namespace kf::verify {

namespace {

// After the check is passed, the cookie store's last reports (they come from the network
// process) are awaited this long before the jar is written.
constexpr int kCookieSettleMs = 400;

} // namespace

CheckPage::CheckPage(const VerifyCommand& command, QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent)
    , checkAddress_(command.address)
    , engineAddress_(command.engine)
{
    connect(this, &QWebEnginePage::loadFinished, this, &CheckPage::LoadFinished);
}

CheckNavigation CheckPage::Classify(const QUrl& url) const
{
    return ClassifyNavigation(url.toString(QUrl::FullyEncoded).toStdString(), checkAddress_, engineAddress_);
}

bool CheckPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame) {
        return true;
    }
    if (passed_) {
        return false;
    }
    if (!started_) {
        started_ = true;
        return true;
    }
    if (Classify(url) != CheckNavigation::Elsewhere) {
        return true;
    }
    // Another host: a link the person followed opens in their browser; nothing leaves the window.
    if (type == NavigationTypeLinkClicked) {
        QDesktopServices::openUrl(url);
    }
    return false;
}

QWebEnginePage* CheckPage::createWindow(WebWindowType /*type*/)
{
    return nullptr; // no pop-up windows
}

void CheckPage::LoadFinished(bool ok)
{
    if (!ok || passed_ || Classify(url()) != CheckNavigation::EnginePage) {
        return;
    }
    // A page of the engine that still holds the check (a reload of a check shown in place, a way
    // back to it) does not end it: its text is judged as the search judges the engine's pages.
    const QUrl loaded = url();
    toHtml([this, loaded](const QString& html) {
        if (html.isEmpty() || passed_ || url() != loaded
            || PageHoldsCheck(html.toStdString(), engineAddress_)) {
            return;
        }
        passed_ = true;
        emit checkPassed(loaded);
    });
}

const char* const VerifyWindow::kTitle = "完成安全验证 - Kestrelfind";

VerifyWindow::VerifyWindow(const VerifyCommand& command, QWebEngineProfile* profile)
    : command_(command)
    , engineDomain_(EngineDomainOfAddress(command.engine))
    , profile_(profile)
{
    setWindowTitle(QString::fromUtf8(kTitle));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    page_ = new CheckPage(command_, profile_, view_);
    view_->setPage(page_);
    layout->addWidget(view_);

    connect(page_, &CheckPage::checkPassed, this, &VerifyWindow::Passed);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus status, int /*code*/) {
            if (done_ || status == QWebEnginePage::NormalTerminationStatus) {
                return;
            }
            done_ = true;
            std::cerr << "kestrelfind-verify: the web view's page process ended unexpectedly\n";
            emit finished(kVerifyFailed);
        });

    QWebEngineCookieStore* store = profile_->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
        if (std::optional<JarCookie> jar = ToJarCookie(cookie)) {
            changes_.Added(std::move(*jar));
        }
    });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& cookie) {
        if (std::optional<JarCookie> jar = ToJarCookie(cookie)) {
            changes_.Removed(std::move(*jar));
        }
    });
}

VerifyWindow::~VerifyWindow()
{
    // The page goes before the profile it belongs to.
    delete view_;
}

void VerifyWindow::Start(const std::vector<JarCookie>& jarCookies)
{
    QWebEngineCookieStore* store = profile_->cookieStore();
    for (const JarCookie& cookie : EngineCookies(jarCookies, engineDomain_)) {
        const StoreCookie stored = ToStoreCookie(cookie);
        store->setCookie(stored.cookie, stored.origin);
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    page_->load(QUrl::fromEncoded(QByteArray::fromStdString(command_.address)));
}

void VerifyWindow::closeEvent(QCloseEvent* event)
{
    event->accept();
    if (!done_) {
        done_ = true;
        emit finished(kVerifyClosed);
    }
}

void VerifyWindow::Passed()
{
    if (done_) {
        return;
    }
    done_ = true;
    hide();
    // Every cookie of the store is reported once more, so none set just before is missed.
    profile_->cookieStore()->loadAllCookies();
    QTimer::singleShot(kCookieSettleMs, this, &VerifyWindow::Save);
}

void VerifyWindow::Save()
{
    std::string error;
    if (!SaveCheckCookies(command_.jar, changes_, engineDomain_, UnixNow(), error, command_.engine)) {
        std::cerr << "kestrelfind-verify: cannot write the cookie jar " << command_.jar.string() << ": "
                  << error << "\n";
        emit finished(kVerifyFailed);
        return;
    }
    emit finished(kVerifyPassed);
}

} // namespace kf::verify
