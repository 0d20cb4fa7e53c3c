// The result list 超级列表框1: its columns, its keys, its context menu and the copying of rows.
#pragma once

#include <QTableWidget>
#include <functional>
#include <optional>
#include <vector>

#include "search/SearchCore.h"

class QAction;
class QMenu;

namespace kf {

class ResultList : public QTableWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ResultList)

public:
    // `open` opens the selected row's address: Enter on a row and the menu's 打开 call it.
    ResultList(QWidget* parent, std::function<void()> open);
    ~ResultList() override;

    // What a row shows beyond its cells: in its title's tooltip, its colour and its menu.
    struct RowFacts {
        QString abstract;
        QString date;
        QString code;
        QString link;
        std::optional<bool> onSite;
    };
    // A row off the chosen site is drawn in the list's disabled text colour.
    void setRowFacts(int row, const RowFacts& facts);
    RowFacts rowFacts(int row) const;
    // The title's tooltip: the address alone, as plain text, when the row has nothing more;
    // else the address, the date and the abstract wrapped, and "提取码：x7k2". Empty without
    // either.
    QString rowToolTip(int row) const;
    // The rows as the search gave them, for the export.
    std::vector<SearchRow> rows() const;

    // Where "导出全部结果…" asks for the file: by default a file dialog; tests put their own.
    using SaveFileChooser = std::function<QString(QWidget* parent)>;
    void setSaveFileChooser(SaveFileChooser chooser);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void buildColumns();
    void buildMenu();
    void showMenu(int row, const QPoint& globalPosition);
    // A row as copied: number, title and address separated by tabs, ended by a line break.
    QString rowLine(int row) const;
    void copySelectedRows();
    void exportRows();

    std::function<void()> open_;
    // The context menu and the row it was opened on.
    QMenu* menu_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* copyAddressAction_ = nullptr;
    QAction* copyTitleAction_ = nullptr;
    QAction* copyAllAction_ = nullptr;
    QAction* copyCodeAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    int menuRow_ = -1;
    SaveFileChooser chooseSaveFile_;
};

} // namespace kf
