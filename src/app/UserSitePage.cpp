// The user's sites page: its buttons in the catalogue's grid, the dialog and the site menu.
#include "app/UserSitePage.h"

#include <QAction>
#include <QButtonGroup>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

#include "app/SiteDialog.h"

namespace kf {
namespace {

// The catalogue's first page: column lefts and the first row's top, in the tab control's
// coordinates, and the buttons' size.
constexpr std::array<int, 6> kColumnLefts {8, 80, 152, 232, 309, 384};
constexpr int kFirstRowTop = 24;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 24;
constexpr int kIndicatorWidth = 22; // the radio mark and its gap before the caption

QString FromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

UserSitePage::UserSitePage(QTabWidget* tabs, QButtonGroup* group, Handlers handlers)
    : QScrollArea(tabs)
    , handlers_(std::move(handlers))
    , tabs_(tabs)
    , group_(group)
    , sites_(UserSiteList::Load(UserSitesPath()))
{
    setObjectName(QStringLiteral("userSitePage"));
    setFrameShape(QFrame::NoFrame);
    // The keyboard stops at the site buttons, not at the area that holds them.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    content_ = new QWidget;
    content_->setObjectName(QStringLiteral("userSiteButtons"));
    setWidget(content_);
    // The page shows the tab control's pane behind its buttons, as the catalogue's pages do.
    for (QWidget* layer : {static_cast<QWidget*>(this), viewport(), content_}) {
        layer->setAutoFillBackground(false);
        QPalette clear = layer->palette();
        clear.setColor(QPalette::Window, Qt::transparent);
        layer->setPalette(clear);
    }
    // A skin's style sheet paints every widget; its own sheet wins over the application's.
    setStyleSheet(
        QStringLiteral("QScrollArea#userSitePage, QWidget#qt_scrollarea_viewport, QWidget#userSiteButtons "
                       "{ background-color: transparent; }"));
    for (const std::string& warning : sites_.warnings()) {
        std::fprintf(stderr, "kestrelfind: %s\n", warning.c_str());
    }

    siteMenu_ = new QMenu(this);
    siteMenu_->setObjectName(QStringLiteral("userSiteMenu"));
    connect(siteMenu_->addAction(QStringLiteral("修改")), &QAction::triggered, this,
        [this] { openDialog(menuIndex_); });
    connect(siteMenu_->addAction(QStringLiteral("删除")), &QAction::triggered, this,
        [this] { removeSite(menuIndex_); });

    addButton_ = new QPushButton(QStringLiteral("添加站点…"), content_);
    addButton_->setObjectName(QStringLiteral("添加站点"));
    addButton_->setAutoDefault(false);
    connect(addButton_, &QPushButton::clicked, this, [this] { openDialog(-1); });
    rebuild(-1);
}

UserSitePage::~UserSitePage() = default;

QList<QWidget*> UserSitePage::focusChain() const
{
    QList<QWidget*> chain;
    for (QRadioButton* button : buttons_) {
        chain.append(button);
    }
    chain.append(addButton_);
    return chain;
}

int UserSitePage::checkedIndex() const
{
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (buttons_[i]->isChecked()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void UserSitePage::rebuild(int checked)
{
    for (QRadioButton* button : buttons_) {
        group_->removeButton(button);
        delete button;
    }
    buttons_.clear();
    const std::vector<UserSite> sites = sites_.Sites();
    for (std::size_t i = 0; i < sites.size(); ++i) {
        const int index = static_cast<int>(i);
        auto* button = new QRadioButton(content_);
        button->setObjectName(QStringLiteral("单选框%1").arg(kFirstUserSiteNumber + index));
        button->setProperty("caption", FromUtf8(sites[i].caption));
        button->setToolTip(FromUtf8(sites[i].caption) + u'\n' + FromUtf8(HostForDisplay(sites[i].domain)));
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        // One group with the catalogue's buttons: one check across all seven pages.
        group_->addButton(button);
        const std::string domain = sites[i].domain;
        connect(button, &QRadioButton::clicked, this, [this, button, domain] {
            if (button->isChecked() && handlers_.siteClicked)
                handlers_.siteClicked(domain);
        });
        connect(button, &QWidget::customContextMenuRequested, this,
            [this, button, index](const QPoint& at) { showSiteMenu(index, button->mapToGlobal(at)); });
        buttons_.push_back(button);
        button->show();
    }
    // New buttons come last in the window's focus chain; they belong before 添加站点….
    QWidget* before = addButton_->previousInFocusChain();
    for (QRadioButton* button : buttons_) {
        QWidget::setTabOrder(before, button);
        before = button;
    }
    QWidget::setTabOrder(before, addButton_);
    if (checked >= 0 && checked < static_cast<int>(buttons_.size())) {
        buttons_[static_cast<std::size_t>(checked)]->setChecked(true);
    }
    addButton_->setEnabled(sites_.CanAdd());
    if (sites_.source() == UserSiteList::Source::Unreadable) {
        addButton_->setToolTip(QStringLiteral("站点文件无法读取，未作改动：%1").arg(sites_.path().c_str()));
    } else if (!sites_.CanAdd()) {
        addButton_->setToolTip(QStringLiteral("最多%1个站点").arg(kMaxUserSites));
    } else {
        addButton_->setToolTip({});
    }
    placeButtons();
}

void UserSitePage::placeButtons()
{
    // Rows and columns where the catalogue has them, whatever the tab strip's height: places are
    // the catalogue's, in the tab control's coordinates.
    const QPoint origin = tabs_ != nullptr && tabs_->isAncestorOf(this) ? mapTo(tabs_, QPoint()) : QPoint();
    const int top = std::max(0, kFirstRowTop - origin.y());
    const auto count = static_cast<int>(buttons_.size());
    const auto columns = static_cast<int>(kColumnLefts.size());
    const int height = top + (count / columns + 1) * kButtonHeight;
    // The scroll bar, when the rows need it, takes its width from the last column.
    const int right = width() - (height > this->height() ? verticalScrollBar()->sizeHint().width() : 0);
    for (int i = 0; i <= count; ++i) {
        QWidget* button
            = i < count ? static_cast<QWidget*>(buttons_[static_cast<std::size_t>(i)]) : addButton_;
        const int left = kColumnLefts[static_cast<std::size_t>(i % columns)] - origin.x();
        const int wanted = i < count ? kButtonWidth : std::max(kButtonWidth, addButton_->sizeHint().width());
        const int buttonWidth = std::min(wanted, right - left - 2);
        button->setGeometry(left, top + i / columns * kButtonHeight, buttonWidth, kButtonHeight);
        if (i < count) {
            QRadioButton* radio = buttons_[static_cast<std::size_t>(i)];
            const QString caption = radio->property("caption").toString();
            radio->setText(
                radio->fontMetrics().elidedText(caption, Qt::ElideRight, buttonWidth - kIndicatorWidth));
        }
    }
    content_->resize(right, height);
}

void UserSitePage::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    placeButtons();
}

void UserSitePage::showSiteMenu(int index, const QPoint& globalPosition)
{
    menuIndex_ = index;
    siteMenu_->popup(globalPosition);
}

void UserSitePage::openDialog(int index)
{
    const std::vector<UserSite> sites = sites_.Sites();
    if (index >= static_cast<int>(sites.size()) || (index < 0 && !sites_.CanAdd())) {
        return;
    }
    const UserSite site = index >= 0 ? sites[static_cast<std::size_t>(index)] : UserSite {};
    auto* dialog
        = new SiteDialog(window(), index >= 0 ? QStringLiteral("修改站点") : QStringLiteral("添加站点"), site,
            [this, index](const UserSite& changed) { return commit(index, changed); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QString UserSitePage::commit(int index, const UserSite& site)
{
    const int checked = checkedIndex();
    const bool kept = index >= 0 ? sites_.Replace(index, site) : sites_.Add(site);
    if (!kept) {
        if (index < 0 && !sites_.CanAdd()) {
            return QStringLiteral("最多只能有%1个站点。").arg(kMaxUserSites);
        }
        return QStringLiteral("无法保存站点文件：%1").arg(sites_.path().c_str());
    }
    rebuild(checked);
    // A changed site that was in force stays in force with its new address.
    if (index >= 0 && index == checked && handlers_.siteClicked) {
        handlers_.siteClicked(site.domain);
    }
    return {};
}

void UserSitePage::removeSite(int index)
{
    const std::vector<UserSite> sites = sites_.Sites();
    if (index < 0 || index >= static_cast<int>(sites.size())) {
        return;
    }
    const QString question = QStringLiteral("确定删除站点“%1”吗？")
                                 .arg(FromUtf8(sites[static_cast<std::size_t>(index)].caption));
    if (!handlers_.ask || !handlers_.ask(question)) {
        return;
    }
    const int checked = checkedIndex();
    if (!sites_.Remove(index)) {
        if (handlers_.tell) {
            handlers_.tell(QStringLiteral("无法保存站点文件：%1").arg(sites_.path().c_str()));
        }
        return;
    }
    rebuild(checked == index ? -1 : checked > index ? checked - 1 : checked);
    // The deleted site is searched no more.
    if (checked == index && handlers_.siteCleared) {
        handlers_.siteCleared();
    }
}

bool UserSitePage::checkSite(const std::string& domain)
{
    const std::vector<UserSite> sites = sites_.Sites();
    for (std::size_t i = 0; i < sites.size() && i < buttons_.size(); ++i) {
        if (sites[i].domain == domain) {
            buttons_[i]->setChecked(true);
            return true;
        }
    }
    return false;
}

std::string UserSitePage::checkedDomain() const
{
    const int index = checkedIndex();
    const std::vector<UserSite> sites = sites_.Sites();
    return index >= 0 && index < static_cast<int>(sites.size())
        ? sites[static_cast<std::size_t>(index)].domain
        : std::string {};
}

} // namespace kf
