// MainWindow: the program's only window, built from its fixed layout; it renders and forwards.
#pragma once

#include <QWidget>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QCompleter;
class QStringListModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace kf {

class ResultList;
class SitePages;

// What the window's events run. Every handler is called on the window thread.
struct MainWindowHandlers {
    std::function<void()> created; // once, before the window is shown
    std::function<void(int number, bool checked)> siteClicked; // 单选框1..93
    std::function<void(const std::string& domain)> userSiteClicked; // a site of the page 我的站点
    std::function<void()> siteCleared; // the checked site of 我的站点 was deleted
    std::function<bool(const QString& question)> ask; // a 是/否 question (deleting a site); none: 否
    std::function<void(const QString& message)> tell; // a message with OK (a site file not written)
    std::function<void()> quickSearchClicked; // 选择框1
    std::function<void()> startClicked; // 按钮1
    std::function<void()> previousClicked; // 按钮2
    std::function<void()> nextClicked; // 按钮3
    std::function<void()> listDoubleClicked; // 超级列表框1: double click, Enter, its menu's 打开
    std::function<void(int index)> engineChosen; // 组合框2: the person chose another engine
    std::function<void(int index)> countChosen; // 组合框1: the person chose another count
    // Esc that no control took: true when it was used (a run stopped); otherwise the window closes.
    std::function<bool()> escapePressed;
    std::function<void()> clearKeywordsClicked; // 编辑框1's menu: 清除搜索记录
};

class MainWindow : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    static constexpr int OuterWidth = 486;
    static constexpr int OuterHeight = 443;

    // Builds every control, binds the handlers and raises the created event.
    explicit MainWindow(MainWindowHandlers handlers, QWidget* parent = nullptr);
    ~MainWindow() override;

    QRadioButton* siteButton(int number) const; // nullptr outside 1..93; made with its page
    QTableWidget* resultList() const;
    QComboBox* engineBox() const { return engineBox_; }
    QComboBox* countBox() const { return countBox_; }
    QCheckBox* quickSearchBox() const { return quickSearchBox_; }
    QLineEdit* keywordBox() const { return keywordBox_; }
    // The keywords the keyword box offers while typing, in this order.
    void setKeywordHistory(const QStringList& keywords);
    QStringList keywordHistory() const;
    SitePages* sitePages() const { return sitePages_; }

    // Centres the window's outer frame on its screen and sizes the client area so that the
    // outer size is 486 x 443 with whatever frame the platform draws.
    void placeOnScreen();

signals:
    // Emitted when the window has been closed (close button, system menu or Esc).
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void buildControls();
    void buildQueryRow();
    void buildSiteArea();
    void buildResultList();
    void buildStatusRow();
    void buildFooter();
    void buildEngineRow();
    void connectHandlers();
    void setFocusOrder();
    void showKeywordMenu(const QPoint& at);

    MainWindowHandlers handlers_;
    QLineEdit* keywordBox_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* previousButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QComboBox* countBox_ = nullptr;
    QCheckBox* quickSearchBox_ = nullptr;
    QComboBox* engineBox_ = nullptr;
    SitePages* sitePages_ = nullptr;
    ResultList* resultList_ = nullptr;
    QGroupBox* infoBox_ = nullptr;
    QStringListModel* keywordModel_ = nullptr;
    bool placed_ = false;
};

} // namespace kf
