// The seventh tab page, 我的站点: the user's sites as site buttons in the catalogue's grid, the
// button 添加站点…, and each site's context menu with 修改 and 删除.
#pragma once

#include <QScrollArea>
#include <functional>
#include <string>
#include <vector>

#include "sites/UserSites.h"

class QAbstractButton;
class QAction;
class QButtonGroup;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace kf {

class UserSitePage : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UserSitePage)

public:
    struct Handlers {
        std::function<void(const std::string& domain)> siteClicked; // a site button was checked
        std::function<bool(const QString& question)> ask; // a 是/否 question; none answers 否
        std::function<void(const QString& message)> tell; // a message box with OK
        // The checked site was deleted: no site is chosen any more.
        std::function<void()> siteCleared;
    };

    // Reads the sites file; its warnings go to stderr. The buttons join `group`, the catalogue's.
    // `tabs` is the tab control whose page it becomes.
    UserSitePage(QTabWidget* tabs, QButtonGroup* group, Handlers handlers);
    ~UserSitePage() override;

    QList<QWidget*> focusChain() const; // the site buttons, then 添加站点…
    const UserSiteList& sites() const { return sites_; }

    // Opens the dialog that adds a site (index -1) or changes site `index`.
    void openDialog(int index);
    // Asks, then removes site `index`.
    void removeSite(int index);
    // Checks the button of the site with this domain, without a click; false when there is none.
    bool checkSite(const std::string& domain);
    // The domain of the checked site; empty when none of this page's buttons is checked.
    std::string checkedDomain() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Makes the buttons anew; `checked` is the site whose button shows the check afterwards.
    void rebuild(int checked);
    int checkedIndex() const;
    void placeButtons();
    void showSiteMenu(int index, const QPoint& globalPosition);
    QString commit(int index, const UserSite& site);

    Handlers handlers_;
    QTabWidget* tabs_ = nullptr;
    QButtonGroup* group_ = nullptr;
    QWidget* content_ = nullptr;
    UserSiteList sites_;
    std::vector<QRadioButton*> buttons_;
    QPushButton* addButton_ = nullptr;
    QMenu* siteMenu_ = nullptr;
    int menuIndex_ = -1;
};

} // namespace kf
