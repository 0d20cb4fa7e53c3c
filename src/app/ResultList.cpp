// The result list's columns, keys, tooltips, context menu and copying.
#include "app/ResultList.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "app/WindowLayout.h"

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

} // namespace

ResultList::ResultList(QWidget* parent, std::function<void()> open)
    : QTableWidget(0, 3, parent)
    , open_(std::move(open))
{
    setObjectName(ObjectName(Control::ResultList));
    setGeometry(8, 168, 464, 152);
    buildColumns();
    buildMenu();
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
        const QTableWidgetItem* address = index.isValid() && index.column() == ListColumn(Column::Title)
            ? item(index.row(), ListColumn(Column::Address))
            : nullptr;
        if (address != nullptr && !address->text().isEmpty()) {
            QToolTip::showText(help->globalPos(), address->text(), viewport(), visualRect(index));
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
