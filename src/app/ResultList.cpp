// The result list's columns, keys, tooltips, context menu and copying.
#include "app/ResultList.h"

#include <QAction>
#include <QBrush>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QToolTip>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "app/QtSeams.h"
#include "app/WindowLayout.h"
#include "search/RowExport.h"
#include "search/SearchTexts.h"

namespace kf {
namespace {

// A cell's text as one field of a copied line: tabs and line breaks become blanks.
QString CopiedField(const QTableWidgetItem* item)
{
    QString text = item != nullptr ? item->text() : QString();
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n') {
            c = u' ';
        }
    }
    return text;
}

// Where a row's facts are kept: data of its title's item.
enum FactRole {
    AbstractRole = Qt::UserRole + 1,
    DateRole,
    CodeRole,
    LinkRole,
    OnSiteRole, // a bool; none when the row has no mark
};

QString DefaultSaveFile(QWidget* parent)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("导出全部结果"), QStringLiteral("结果.csv"),
        QStringLiteral("CSV 表格 (*.csv);;JSON (*.json)"));
}

} // namespace

ResultList::ResultList(QWidget* parent, std::function<void()> open)
    : QTableWidget(0, 3, parent)
    , open_(std::move(open))
{
    setObjectName(ObjectName(Control::ResultList));
    setGeometry(8, 168, 464, 152);
    buildColumns();
    buildMenu();
    chooseSaveFile_ = DefaultSaveFile;
}

void ResultList::setSaveFileChooser(SaveFileChooser chooser)
{
    chooseSaveFile_ = std::move(chooser);
}

void ResultList::setRowFacts(int row, const RowFacts& facts)
{
    if (row < 0 || row >= rowCount()) {
        return;
    }
    const int titleColumn = ListColumn(Column::Title);
    if (item(row, titleColumn) == nullptr) {
        setItem(row, titleColumn, new QTableWidgetItem());
    }
    QTableWidgetItem* title = item(row, titleColumn);
    title->setData(AbstractRole, facts.abstract);
    title->setData(DateRole, facts.date);
    title->setData(CodeRole, facts.code);
    title->setData(LinkRole, facts.link);
    title->setData(OnSiteRole, facts.onSite ? QVariant(*facts.onSite) : QVariant());
    for (int column = 0; column < columnCount(); ++column) {
        if (item(row, column) == nullptr) {
            setItem(row, column, new QTableWidgetItem());
        }
        if (facts.onSite == false) {
            item(row, column)->setForeground(palette().brush(QPalette::Disabled, QPalette::Text));
        } else {
            item(row, column)->setData(Qt::ForegroundRole, QVariant());
        }
    }
}

ResultList::RowFacts ResultList::rowFacts(int row) const
{
    RowFacts facts;
    if (const QTableWidgetItem* title = item(row, ListColumn(Column::Title))) {
        facts.abstract = title->data(AbstractRole).toString();
        facts.date = title->data(DateRole).toString();
        facts.code = title->data(CodeRole).toString();
        facts.link = title->data(LinkRole).toString();
        const QVariant onSite = title->data(OnSiteRole);
        if (onSite.isValid()) {
            facts.onSite = onSite.toBool();
        }
    }
    return facts;
}

QString ResultList::rowToolTip(int row) const
{
    const QTableWidgetItem* address = item(row, ListColumn(Column::Address));
    const QString shownAddress = address != nullptr ? address->text() : QString();
    const RowFacts facts = rowFacts(row);
    if (facts.date.isEmpty() && facts.abstract.isEmpty() && facts.code.isEmpty()) {
        return shownAddress;
    }
    // Rich text, which the tooltip wraps to a readable width; the address on a line of its own.
    QString tip = QStringLiteral("<qt>");
    if (!shownAddress.isEmpty()) {
        tip += QStringLiteral("<p style=\"white-space:pre\">") + shownAddress.toHtmlEscaped()
            + QStringLiteral("</p>");
    }
    if (!facts.date.isEmpty() || !facts.abstract.isEmpty()) {
        tip += QStringLiteral("<p>");
        if (!facts.date.isEmpty()) {
            tip += facts.date.toHtmlEscaped()
                + (facts.abstract.isEmpty() ? QString() : QStringLiteral("<br>"));
        }
        tip += facts.abstract.toHtmlEscaped() + QStringLiteral("</p>");
    }
    if (!facts.code.isEmpty()) {
        tip += QStringLiteral("<p>提取码：") + facts.code.toHtmlEscaped() + QStringLiteral("</p>");
    }
    return tip + QStringLiteral("</qt>");
}

std::vector<SearchRow> ResultList::rows() const
{
    std::vector<SearchRow> out;
    const auto text = [this](int row, Column column) {
        const QTableWidgetItem* cell = item(row, ListColumn(column));
        return cell != nullptr ? TextFromQString(cell->text()) : Text {};
    };
    for (int row = 0; row < rowCount(); ++row) {
        const RowFacts facts = rowFacts(row);
        SearchRow shown;
        shown.number = QString::fromStdString(text(row, Column::Number)).toInt();
        shown.title = text(row, Column::Title);
        shown.address = text(row, Column::Address);
        shown.link = TextFromQString(facts.link);
        shown.abstract = TextFromQString(facts.abstract);
        shown.date = TextFromQString(facts.date);
        shown.code = TextFromQString(facts.code);
        shown.onSite = facts.onSite;
        out.push_back(std::move(shown));
    }
    return out;
}

void ResultList::exportRows()
{
    const QString path = chooseSaveFile_ ? chooseSaveFile_(this) : QString();
    if (path.isEmpty()) {
        return;
    }
    const std::string failed = SaveRows(std::filesystem::path(path.toStdU16String()), rows());
    if (!failed.empty()) {
        QMessageBox::warning(this, QStringFromText(ReminderTitle()), QString::fromStdString(failed));
    }
}

ResultList::~ResultList() = default;

void ResultList::buildColumns()
{
    QStringList headings(3);
    headings[ListColumn(Column::Address)] = QStringLiteral("地址");
    headings[ListColumn(Column::Number)] = QStringLiteral("序号");
    headings[ListColumn(Column::Title)] = QStringLiteral("标题（双击打开网址）");
    setHorizontalHeaderLabels(headings);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab and Shift+Tab leave the list for the next control; the arrow keys move within it.
    setTabKeyNavigation(false);
    setShowGrid(true);
    setWordWrap(false);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(19);
    verticalHeader()->setMinimumSectionSize(16);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setMinimumSectionSize(0);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The address column is there for the program, not for the eye.
    setColumnWidth(ListColumn(Column::Address), 0);
    setColumnWidth(ListColumn(Column::Number), 50);
    setColumnWidth(ListColumn(Column::Title), 390);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    // Black stands for every state but the disabled one, the colour of rows off the chosen site.
    colours.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    setPalette(colours);
}

void ResultList::buildMenu()
{
    menu_ = new QMenu(this);
    menu_->setObjectName(QStringLiteral("resultMenu"));
    openAction_ = menu_->addAction(QStringLiteral("打开"));
    copyAddressAction_ = menu_->addAction(QStringLiteral("复制地址"));
    copyTitleAction_ = menu_->addAction(QStringLiteral("复制标题"));
    copyAllAction_ = menu_->addAction(QStringLiteral("复制全部结果"));
    copyCodeAction_ = menu_->addAction(QStringLiteral("复制提取码"));
    exportAction_ = menu_->addAction(QStringLiteral("导出全部结果…"));
    connect(copyCodeAction_, &QAction::triggered, this, [this] {
        const QString code = rowFacts(menuRow_).code;
        if (!code.isEmpty())
            QGuiApplication::clipboard()->setText(code);
    });
    connect(exportAction_, &QAction::triggered, this, [this] { exportRows(); });
    connect(openAction_, &QAction::triggered, this, [this] {
        if (open_)
            open_();
    });
    connect(copyAddressAction_, &QAction::triggered, this, [this] {
        if (const QTableWidgetItem* cell = item(menuRow_, ListColumn(Column::Address)))
            QGuiApplication::clipboard()->setText(cell->text());
    });
    connect(copyTitleAction_, &QAction::triggered, this, [this] {
        if (const QTableWidgetItem* cell = item(menuRow_, ListColumn(Column::Title)))
            QGuiApplication::clipboard()->setText(cell->text());
    });
    connect(copyAllAction_, &QAction::triggered, this, [this] {
        QString text;
        for (int row = 0; row < rowCount(); ++row) {
            text += rowLine(row);
        }
        QGuiApplication::clipboard()->setText(text);
    });
}

void ResultList::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu opens on the row under the pointer or, from the keyboard, on the current row.
    int row = -1;
    QPoint at = event->pos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        row = currentRow();
        if (row >= 0) {
            at = visualRect(currentIndex()).center();
        }
    } else {
        row = rowAt(at.y());
    }
    showMenu(row, viewport()->mapToGlobal(at));
    event->accept();
}

void ResultList::keyPressEvent(QKeyEvent* event)
{
    // The view's own Ctrl+C copies one cell; here it copies the selected rows.
    if (event->matches(QKeySequence::Copy)) {
        copySelectedRows();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // The row the keyboard stands on is opened, as a double click opens the clicked one.
        const int row = currentRow();
        if (row >= 0) {
            selectRow(row);
            if (open_)
                open_();
        }
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

bool ResultList::viewportEvent(QEvent* event)
{
    // The hidden address is the title's tooltip.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString tip = index.isValid() && index.column() == ListColumn(Column::Title)
            ? rowToolTip(index.row())
            : QString();
        if (!tip.isEmpty()) {
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QTableWidget::viewportEvent(event);
}

void ResultList::showMenu(int row, const QPoint& globalPosition)
{
    // The menu acts on its row, which becomes the selected row as a double click would make it;
    // outside the rows only the whole list can be copied.
    menuRow_ = row;
    if (menuRow_ >= 0) {
        selectRow(menuRow_);
    }
    const QTableWidgetItem* address = menuRow_ >= 0 ? item(menuRow_, ListColumn(Column::Address)) : nullptr;
    const bool hasAddress = address != nullptr && !address->text().isEmpty();
    openAction_->setEnabled(hasAddress);
    copyAddressAction_->setEnabled(hasAddress);
    copyTitleAction_->setEnabled(menuRow_ >= 0);
    copyAllAction_->setEnabled(rowCount() > 0);
    const bool hasCode = menuRow_ >= 0 && !rowFacts(menuRow_).code.isEmpty();
    copyCodeAction_->setVisible(hasCode);
    copyCodeAction_->setEnabled(hasCode);
    exportAction_->setEnabled(rowCount() > 0);
    menu_->popup(globalPosition);
}

QString ResultList::rowLine(int row) const
{
    return CopiedField(item(row, ListColumn(Column::Number))) + u'\t'
        + CopiedField(item(row, ListColumn(Column::Title))) + u'\t'
        + CopiedField(item(row, ListColumn(Column::Address))) + u'\n';
}

void ResultList::copySelectedRows()
{
    QList<int> rows;
    for (const QTableWidgetSelectionRange& range : selectedRanges()) {
        for (int row = range.topRow(); row <= range.bottomRow(); ++row) {
            rows.append(row);
        }
    }
    if (rows.isEmpty()) {
        return;
    }
    std::sort(rows.begin(), rows.end());
    QString text;
    for (const int row : rows) {
        text += rowLine(row);
    }
    QGuiApplication::clipboard()->setText(text);
}

} // namespace kf
