// The main window's fixed layout, initial states and event bindings.
#include "app/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <limits>
#include <utility>

#include "app/ResultList.h"
#include "app/SitePages.h"
#include "app/WindowLayout.h"
#include "engines/Engine.h"

namespace kf {
namespace {

// A label draws its caption on one line from its left edge, vertically centred, and is not
// clipped at its own edge. Qt clips every widget to its rectangle, so the container paints the
// caption over its own background and the label itself paints nothing.
class CaptionLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override { }
};

void PaintCaptionLabels(QWidget* container)
{
    QPainter painter(container);
    for (auto* label : container->findChildren<CaptionLabel*>(Qt::FindDirectChildrenOnly)) {
        if (!label->isVisible()) {
            continue;
        }
        const QRect box = label->geometry();
        const QFontMetrics metrics(label->font());
        const int baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
        painter.setFont(label->font());
        painter.setPen(label->palette().color(QPalette::WindowText));
        painter.drawText(QPoint(box.left(), baseline), label->text());
    }
}

// The group box paints the captions of the labels it holds.
class InfoGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QGroupBox::paintEvent(event);
        PaintCaptionLabels(this);
    }
};

// Items one pixel taller than the platform draws them.
class TallerItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 1);
    }
};

// The GUI font at 9 points. A Chinese desktop's GUI face comes first when it is installed: it sets
// Latin letters as narrowly as the layout's fixed widths assume. Otherwise the desktop's own face.
QFont DefaultGuiFont()
{
    QFont font = QApplication::font();
    for (const char* family : {"Microsoft YaHei", "WenQuanYi Micro Hei", "Noto Sans CJK SC", "SimSun"}) {
        if (QFontDatabase::hasFamily(QString::fromLatin1(family))) {
            font.setFamily(QString::fromLatin1(family));
            break;
        }
    }
    font.setPointSize(9);
    return font;
}

CaptionLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption, QRect geometry)
{
    auto* label = new CaptionLabel(caption, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(false);
    return label;
}

// A label's own colour; its own style sheet keeps it under whatever skin the application wears.
void SetLabelColour(QLabel* label, const QColor& colour)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const char* caption, QRect geometry)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

MainWindow::MainWindow(MainWindowHandlers handlers, QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , handlers_(std::move(handlers))
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Kestrelfind"));
    setFixedSize(OuterWidth, OuterHeight);
    // The window's font first, so that each control lays out its caption once, in the font it
    // keeps, instead of in the default face with a fallback for the Chinese characters.
    const QFont guiFont = DefaultGuiFont();
    setFont(guiFont);
    buildControls();
    setFocusOrder();
    // Every control without a font of its own takes the GUI font. Set one by one: a platform
    // theme may give some widget classes fonts of their own, which would win over inheritance.
    for (QWidget* control : findChildren<QWidget*>()) {
        if (control != keywordBox_ && control->objectName() != QStringLiteral("标签5")) {
            control->setFont(guiFont);
        }
    }

    // The created event: after every control exists, before the window is first shown.
    if (handlers_.created) {
        handlers_.created();
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::buildControls()
{
    // Created in layout order, which is also their stacking order.
    buildQueryRow();
    buildSiteArea();
    buildResultList();
    buildStatusRow();
    buildFooter();
    buildEngineRow();

    // The check box lies over the right end of the tab strip and stays above it.
    quickSearchBox_->raise();

    connectHandlers();
}

void MainWindow::buildQueryRow()
{
    keywordBox_ = new QLineEdit(QStringLiteral("Brimlow"), this);
    keywordBox_->setObjectName(ObjectName(Control::KeywordBox));
    keywordBox_->setGeometry(72, 16, 184, 32);
    keywordBox_->setAlignment(Qt::AlignCenter);
    keywordBox_->setMaxLength(std::numeric_limits<int>::max()); // no length limit
    keywordBox_->setFont(QFont(QStringLiteral("微软雅黑"), 9, QFont::Normal));
    {
        // Black on white, and the selection disappears while the box does not have the focus.
        QPalette palette = keywordBox_->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
        keywordBox_->setPalette(palette);
    }

    // The keywords searched before are offered while typing; the box's menu can forget them.
    keywordModel_ = new QStringListModel(keywordBox_);
    auto* completer = new QCompleter(keywordModel_, keywordBox_);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setModelSorting(QCompleter::UnsortedModel);
    keywordBox_->setCompleter(completer);
    keywordBox_->setContextMenuPolicy(Qt::CustomContextMenu);

    startButton_ = MakeButton(this, ObjectName(Control::StartButton), "开始搜索", {384, 16, 88, 32});
    MakeLabel(this, QStringLiteral("标签1"), QStringLiteral("搜索内容："), {8, 16, 56, 32});
    MakeLabel(this, QStringLiteral("标签2"), QStringLiteral("结果数量："), {264, 16, 56, 32});

    countBox_ = new QComboBox(this);
    countBox_->setObjectName(ObjectName(Control::CountBox));
    countBox_->setGeometry(320, 23, 56, 20);
    countBox_->setEditable(false);
    for (int count = 10; count <= 100; count += 10) {
        countBox_->addItem(QString::number(count));
    }
    countBox_->setCurrentIndex(0);
    // The dropped list: the platform's item height plus one pixel, in a box 160 high with the
    // closed part, which leaves room for eight items.
    countBox_->setItemDelegate(new TallerItemDelegate(countBox_));
    countBox_->setMaxVisibleItems(8);
    {
        QPalette palette = countBox_->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Button, Qt::white);
        countBox_->setPalette(palette);
    }
}

void MainWindow::buildSiteArea()
{
    SitePages::Handlers handlers;
    handlers.siteClicked = [this](int number, bool checked) {
        if (handlers_.siteClicked)
            handlers_.siteClicked(number, checked);
    };
    handlers.userSites.siteClicked = [this](const std::string& domain) {
        if (handlers_.userSiteClicked)
            handlers_.userSiteClicked(domain);
    };
    handlers.userSites.siteCleared = [this] {
        if (handlers_.siteCleared)
            handlers_.siteCleared();
    };
    handlers.userSites.ask
        = [this](const QString& question) { return handlers_.ask && handlers_.ask(question); };
    handlers.userSites.tell = [this](const QString& message) {
        if (handlers_.tell)
            handlers_.tell(message);
    };
    sitePages_ = new SitePages(this, std::move(handlers));

    quickSearchBox_ = new QCheckBox(QStringLiteral("开启秒搜索"), this);
    quickSearchBox_->setObjectName(ObjectName(Control::QuickSearchBox));
    quickSearchBox_->setGeometry(389, 56, 88, 16);
    // The tabs end before the check box that lies over the strip's right end.
    sitePages_->setTabStripRoom(quickSearchBox_->x() - sitePages_->x() - 6);
}

void MainWindow::buildResultList()
{
    resultList_ = new ResultList(this, [this] {
        if (handlers_.listDoubleClicked)
            handlers_.listDoubleClicked();
    });
}

QTableWidget* MainWindow::resultList() const
{
    return resultList_;
}

void MainWindow::setKeywordHistory(const QStringList& keywords)
{
    keywordModel_->setStringList(keywords);
}

QStringList MainWindow::keywordHistory() const
{
    return keywordModel_->stringList();
}

void MainWindow::showKeywordMenu(const QPoint& at)
{
    // The edit box's own menu, with one entry more at its end.
    QMenu* menu = keywordBox_->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("编辑框1菜单"));
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("清除搜索记录"));
    clear->setObjectName(QStringLiteral("清除搜索记录"));
    clear->setEnabled(!keywordModel_->stringList().isEmpty());
    connect(clear, &QAction::triggered, this, [this] {
        if (handlers_.clearKeywordsClicked)
            handlers_.clearKeywordsClicked();
    });
    menu->popup(keywordBox_->mapToGlobal(at));
}

void MainWindow::setFocusOrder()
{
    // The keyboard reaches the controls in reading order, as they stand from the top: the query
    // row, the tab strip and the quick-search box at its right, the shown page's site buttons, the
    // list, the page buttons under it, then the engine.
    QList<QWidget*> chain {keywordBox_, countBox_, startButton_, sitePages_, quickSearchBox_};
    chain.append(sitePages_->focusChain());
    chain.append(resultList_);
    chain.append(previousButton_);
    chain.append(nextButton_);
    chain.append(engineBox_);
    for (qsizetype i = 1; i < chain.size(); ++i) {
        setTabOrder(chain[i - 1], chain[i]);
    }
}

void MainWindow::buildStatusRow()
{
    infoBox_ = new InfoGroupBox(QStringLiteral("信息统计："), this);
    infoBox_->setObjectName(QStringLiteral("分组框1"));
    infoBox_->setGeometry(8, 320, 272, 40);
    infoBox_->setAlignment(Qt::AlignLeft);
    MakeLabel(infoBox_, ObjectName(Control::PageLabel), QStringLiteral("当前页数：0"), {8, 16, 96, 16});
    MakeLabel(infoBox_, ObjectName(Control::CountLabel), QStringLiteral("结果约为：0"), {112, 16, 152, 16});

    previousButton_ = MakeButton(this, ObjectName(Control::PreviousButton), "上一页", {288, 328, 88, 32});
    previousButton_->setEnabled(false);
    nextButton_ = MakeButton(this, ObjectName(Control::NextButton), "下一页", {384, 328, 88, 32});
    nextButton_->setEnabled(false);
}

void MainWindow::buildFooter()
{
    auto* motto = MakeLabel(this, QStringLiteral("标签6"),
        QStringLiteral("风停了，飞过去的也只是时光而已") + QString(11, u' '), {32, 368, 256, 16});
    SetLabelColour(motto, QColor(0, 0, 255));
    auto* blanks = MakeLabel(this, QStringLiteral("标签5"), QString(22, u' '), {312, 368, 144, 16});
    QFont bold = DefaultGuiFont();
    bold.setPointSize(9);
    bold.setBold(true);
    blanks->setFont(bold);
    SetLabelColour(blanks, QColor(255, 0, 0));
}

void MainWindow::buildEngineRow()
{
    // Below the footer, in a row of its own, so that every control above keeps its place.
    MakeLabel(this, QStringLiteral("标签7"), QStringLiteral("搜索引擎："), {8, 384, 56, 28});
    engineBox_ = new QComboBox(this);
    engineBox_->setObjectName(ObjectName(Control::EngineBox));
    engineBox_->setGeometry(72, 388, 72, 20);
    engineBox_->setEditable(false);
    for (const EngineId engine : AllEngines) {
        const std::string_view caption = Engine(engine).captionUtf8;
        engineBox_->addItem(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    }
    engineBox_->setCurrentIndex(0);
    engineBox_->setItemDelegate(new TallerItemDelegate(engineBox_));
    QPalette palette = engineBox_->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Button, Qt::white);
    engineBox_->setPalette(palette);
}

void MainWindow::connectHandlers()
{
    connect(quickSearchBox_, &QCheckBox::clicked, this, [this] {
        if (handlers_.quickSearchClicked)
            handlers_.quickSearchClicked();
    });
    // Enter in the keyword box is a click on the start button, while that can be clicked.
    connect(keywordBox_, &QLineEdit::returnPressed, this, [this] {
        if (startButton_->isEnabled())
            startButton_->click();
    });
    connect(startButton_, &QPushButton::clicked, this, [this] {
        if (handlers_.startClicked)
            handlers_.startClicked();
    });
    connect(previousButton_, &QPushButton::clicked, this, [this] {
        if (handlers_.previousClicked)
            handlers_.previousClicked();
    });
    connect(nextButton_, &QPushButton::clicked, this, [this] {
        if (handlers_.nextClicked)
            handlers_.nextClicked();
    });
    connect(resultList_, &QTableWidget::cellDoubleClicked, this, [this] {
        if (handlers_.listDoubleClicked)
            handlers_.listDoubleClicked();
    });
    connect(engineBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (handlers_.engineChosen)
            handlers_.engineChosen(index);
    });
    connect(countBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (handlers_.countChosen)
            handlers_.countChosen(index);
    });
    connect(keywordBox_, &QWidget::customContextMenuRequested, this, &MainWindow::showKeywordMenu);
}

QRadioButton* MainWindow::siteButton(int number) const
{
    return sitePages_->siteButton(number);
}

void MainWindow::placeOnScreen()
{
    // The frame's size is known only once the platform has framed the window; before that it is
    // taken as none. Called again when the frame appears, so the outer size ends at 486 x 443.
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
        frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    const QSize client(OuterWidth - frame.left() - frame.right(), OuterHeight - frame.top() - frame.bottom());
    if (client != size()) {
        setFixedSize(client);
    }
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - OuterWidth) / 2, area.top() + (area.height() - OuterHeight) / 2);
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys that a control did not take for itself reach the window: Esc stops a search in
    // progress, or else closes the window; Enter does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (!handlers_.escapePressed || !handlers_.escapePressed()) {
            close();
        }
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted()) {
        emit closed();
    }
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    PaintCaptionLabels(this);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!placed_) {
        placed_ = true;
        placeOnScreen();
    }
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A window manager frames the window after it is shown; size and centre it again once the
    // frame is known.
    if (placed_ && frameGeometry().size() != QSize(OuterWidth, OuterHeight)) {
        QTimer::singleShot(0, this, &MainWindow::placeOnScreen);
    }
}

} // namespace kf
