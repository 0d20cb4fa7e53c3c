// Qt implementations of the seams the plain C++ layers talk through.
#include "app/QtSeams.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "app/MainWindow.h"
#include "app/ResultList.h"
#include "app/WindowLayout.h"
#include "search/SearchTexts.h"
#include "text/Codepage.h"

namespace kf {

QString QStringFromText(const Text& text)
{
    // ASCII bytes are the same characters in code page 936: an address or a caption in ASCII
    // needs no decoding table, and the start-up opens the home page with one.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    const std::u16string utf16 = Utf16FromCp936(text);
    return QString::fromStdU16String(utf16);
}

Text TextFromQString(const QString& string)
{
    return Cp936FromUtf16(string.toStdU16String());
}

void QtMessageBoxes::Show(const Text& title, const Text& message)
{
    QMessageBox box(QMessageBox::NoIcon, QStringFromText(title), QStringFromText(message), QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

bool QtMessageBoxes::Ask(const Text& title, const Text& message)
{
    QMessageBox box(
        QMessageBox::NoIcon, QStringFromText(title), QStringFromText(message), QMessageBox::NoButton);
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return box.clickedButton() == yes;
}

BoxAnswer QtMessageBoxes::AskWithThird(const Text& title, const Text& message, const Text& third)
{
    if (third.empty()) {
        return Ask(title, message) ? BoxAnswer::Yes : BoxAnswer::No;
    }
    QMessageBox box(
        QMessageBox::NoIcon, QStringFromText(title), QStringFromText(message), QMessageBox::NoButton);
    QPushButton* yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    QPushButton* other = box.addButton(QStringFromText(third), QMessageBox::ActionRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (box.clickedButton() == yes) {
        return BoxAnswer::Yes;
    }
    return box.clickedButton() == other ? BoxAnswer::Third : BoxAnswer::No;
}

namespace {

// Starts the desktop's opener, xdg-open, on the address, without forking this process: a fork
// copies the page tables of the whole program, and Qt's detached start forks twice and waits for
// both, which cost about 8 ms at every start. A thread of its own reaps the opener when it ends.
// How long the opener is given to say that it found no browser. xdg-open ends at once with a
// status other than 0 when it has no way to open the address; with a browser it ends at once too,
// or goes on for as long as a browser it started in the foreground runs (then it opened).
constexpr std::chrono::milliseconds kOpenerVerdictTime {700};

enum class Opener { NotThere, Failed, Opened };

// Whether xdg-open took the address: Failed when it ends with a failure within
// kOpenerVerdictTime. It is reaped on a thread of its own whenever it ends.
Opener SpawnOpener(const QByteArray& address)
{
    char program[] = "xdg-open";
    std::array<char*, 3> arguments {program, const_cast<char*>(address.constData()), nullptr};
    pid_t opener = 0;
    if (::posix_spawnp(&opener, program, nullptr, nullptr, arguments.data(), environ) != 0) {
        return Opener::NotThere;
    }
    struct Verdict {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<bool> succeeded; // guarded by mutex
    };
    auto verdict = std::make_shared<Verdict>();
    try {
        std::thread([opener, verdict] {
            int status = 0;
            while (::waitpid(opener, &status, 0) < 0 && errno == EINTR) { }
            std::lock_guard lock(verdict->mutex);
            verdict->succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            verdict->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the opener stays a zombie until the program ends.
        return Opener::Opened;
    }
    std::unique_lock lock(verdict->mutex);
    verdict->ended.wait_for(lock, kOpenerVerdictTime, [&] { return verdict->succeeded.has_value(); });
    return verdict->succeeded.value_or(true) ? Opener::Opened : Opener::Failed;
}

} // namespace

bool QtShellOpen::Open(const Text& address)
{
    const QUrl url(QStringFromText(address), QUrl::TolerantMode);
    if (!url.isValid()) {
        return false;
    }
    // The opener Qt itself tries first, with the argument Qt gives it; without one on the path,
    // Qt's other ways (the BROWSER variable, a desktop's own tools).
    switch (SpawnOpener(url.toEncoded())) {
    case Opener::Opened:
        return true;
    case Opener::Failed:
        return false; // Qt's own ways end in the same xdg-open
    case Opener::NotThere:
        break;
    }
    return QDesktopServices::openUrl(url);
}

void QtRequestWait::Wait(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline)
{
    QEventLoop loop;
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(woken_, false) || done()) {
            return;
        }
        loop_ = &loop;
    }
    const auto left
        = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(left);
        loop.exec();
    }
    std::lock_guard lock(mutex_);
    loop_ = nullptr;
    woken_ = false;
}

void QtRequestWait::Wake()
{
    std::lock_guard lock(mutex_);
    woken_ = true;
    if (loop_) {
        // Posted: the loop lives on the window thread. Should it be gone before the event is
        // delivered, Qt drops the event with it.
        QMetaObject::invokeMethod(loop_, &QEventLoop::quit, Qt::QueuedConnection);
    }
}

void InstallWindowThreadRequestWait()
{
    SetRequestWaitFactory([]() -> std::unique_ptr<RequestWait> {
        const QCoreApplication* application = QCoreApplication::instance();
        if (application && QThread::currentThread() == application->thread()) {
            return std::make_unique<QtRequestWait>();
        }
        return nullptr;
    });
}

// Shared by the access object and every call in flight, so a call that outlives the window (or
// the access object) still has somewhere safe to put its result.
// What the window thread works on lives here too, so no call ever refers to the access object.
struct QtMainWindowAccess::Channel {
    std::mutex mutex;
    std::condition_variable changed;
    bool detached = false;

    // Touched on the window thread only.
    QPointer<MainWindow> window;
    std::array<QPointer<QWidget>, AllControls.size()> controls;
    MessageBoxService* boxes = nullptr;

    QWidget* Widget(Control control) const
    {
        const auto index = static_cast<std::size_t>(control);
        return index < controls.size() ? controls[index].data() : nullptr;
    }
    QTableWidget* List() const { return window->resultList(); }
};

QtMainWindowAccess::QtMainWindowAccess(MainWindow& window, MessageBoxService& boxes)
    : channel_(std::make_shared<Channel>())
{
    channel_->window = &window;
    channel_->boxes = &boxes;
    for (const Control control : AllControls) {
        channel_->controls[static_cast<std::size_t>(control)]
            = window.findChild<QWidget*>(ObjectName(control));
    }
    QObject::connect(&window, &MainWindow::closed, &window, [channel = channel_] {
        std::lock_guard lock(channel->mutex);
        channel->detached = true;
        channel->changed.notify_all();
    });
    QObject::connect(&window, &QObject::destroyed, [channel = channel_] {
        std::lock_guard lock(channel->mutex);
        channel->detached = true;
        channel->changed.notify_all();
    });
}

QtMainWindowAccess::QtMainWindowAccess(
    std::shared_ptr<Channel> channel, std::shared_ptr<const std::atomic<bool>> gate)
    : channel_(std::move(channel))
    , gate_(std::move(gate))
{
}

QtMainWindowAccess::~QtMainWindowAccess()
{
    // A gated access only shares the window; the window's own access detaches it.
    if (!gate_) {
        Detach();
    }
}

std::shared_ptr<MainWindowAccess> QtMainWindowAccess::Gated(std::shared_ptr<const std::atomic<bool>> closed)
{
    return std::shared_ptr<MainWindowAccess>(new QtMainWindowAccess(channel_, std::move(closed)));
}

void QtMainWindowAccess::Detach()
{
    std::lock_guard lock(channel_->mutex);
    channel_->detached = true;
    channel_->changed.notify_all();
}

template<typename Result, typename Work> Result QtMainWindowAccess::Call(Result fallback, Work work)
{
    {
        std::lock_guard lock(channel_->mutex);
        if (channel_->detached || Closed()) {
            return fallback;
        }
    }
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        return channel_->window ? work(*channel_) : fallback;
    }

    struct Pending {
        std::optional<Result> result;
        bool done = false;
    };
    auto pending = std::make_shared<Pending>();
    auto channel = channel_;
    // Queued to the window thread with the application object as context: the window may be
    // destroyed on its thread at any moment, and an event posted to a destroyed object is lost in
    // undefined ways. The call itself looks at the window there, where the look is safe. Posted
    // under the channel's lock, so that a detach (which comes before the application ends) cannot
    // fall between the look at `detached` and the post.
    {
        std::lock_guard posting(channel_->mutex);
        QCoreApplication* application = QCoreApplication::instance();
        if (channel_->detached || !application) {
            return fallback;
        }
        QMetaObject::invokeMethod(
            application,
            [pending, channel, gate = gate_, work] {
                {
                    std::lock_guard lock(channel->mutex);
                    if (channel->detached || (gate && gate->load(std::memory_order_acquire))) {
                        pending->done = true;
                        channel->changed.notify_all();
                        return;
                    }
                }
                if (!channel->window) {
                    std::lock_guard lock(channel->mutex);
                    pending->done = true;
                    channel->changed.notify_all();
                    return;
                }
                Result value = work(*channel);
                std::lock_guard lock(channel->mutex);
                pending->result = std::move(value);
                pending->done = true;
                channel->changed.notify_all();
            },
            Qt::QueuedConnection);
    }
    std::unique_lock lock(channel_->mutex);
    channel_->changed.wait(lock, [&] { return pending->done || channel_->detached; });
    return pending->result ? std::move(*pending->result) : fallback;
}

Text QtMainWindowAccess::ControlText(Control control)
{
    return Call(Text {}, [control](Channel& c) {
        QWidget* widget = c.Widget(control);
        if (auto* edit = qobject_cast<QLineEdit*>(widget))
            return TextFromQString(edit->text());
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            return TextFromQString(combo->currentText());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            return TextFromQString(button->text());
        if (auto* label = qobject_cast<QLabel*>(widget))
            return TextFromQString(label->text());
        return Text {};
    });
}

void QtMainWindowAccess::SetControlText(Control control, const Text& text)
{
    Call(0, [control, text](Channel& c) {
        QWidget* widget = c.Widget(control);
        const QString caption = QStringFromText(text);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(caption);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // A combo box shows one of its own items; a text it does not hold changes nothing.
            if (const int index = combo->findText(caption, Qt::MatchExactly); index >= 0)
                combo->setCurrentIndex(index);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(caption);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            label->setText(caption);
            // The container paints label captions, which may run past the label's own box.
            label->parentWidget()->update();
        }
        return 0;
    });
}

bool QtMainWindowAccess::IsChecked(Control control)
{
    return Call(false, [control](Channel& c) {
        auto* button = qobject_cast<QAbstractButton*>(c.Widget(control));
        return button && button->isChecked();
    });
}

void QtMainWindowAccess::SetEnabled(Control control, bool enabled)
{
    Call(0, [control, enabled](Channel& c) {
        if (QWidget* widget = c.Widget(control))
            widget->setEnabled(enabled);
        return 0;
    });
}

void QtMainWindowAccess::DeleteAllRows()
{
    Call(0, [](Channel& c) {
        c.List()->setRowCount(0);
        return 0;
    });
}

int QtMainWindowAccess::AppendRow()
{
    return Call(-1, [](Channel& c) {
        QTableWidget* list = c.List();
        const int row = list->rowCount();
        list->insertRow(row);
        return row;
    });
}

void QtMainWindowAccess::SetCellText(int row, Column cell, const Text& text)
{
    Call(0, [row, column = ListColumn(cell), text](Channel& c) {
        QTableWidget* list = c.List();
        if (row < 0 || row >= list->rowCount() || column < 0 || column >= list->columnCount())
            return 0;
        if (QTableWidgetItem* item = list->item(row, column)) {
            item->setText(QStringFromText(text));
        } else {
            list->setItem(row, column, new QTableWidgetItem(QStringFromText(text)));
        }
        return 0;
    });
}

Text QtMainWindowAccess::CellText(int row, Column cell)
{
    return Call(Text {}, [row, column = ListColumn(cell)](Channel& c) {
        const QTableWidgetItem* item = c.List()->item(row, column);
        return item ? TextFromQString(item->text()) : Text {};
    });
}

void QtMainWindowAccess::SetRowFacts(int row, const SearchRow& facts)
{
    ResultList::RowFacts shown {QStringFromText(facts.abstract), QStringFromText(facts.date),
        QStringFromText(facts.code), QStringFromText(facts.link), facts.onSite};
    Call(0, [row, shown](Channel& c) {
        if (auto* list = qobject_cast<ResultList*>(c.List()))
            list->setRowFacts(row, shown);
        return 0;
    });
}

int QtMainWindowAccess::RowCount()
{
    return Call(0, [](Channel& c) { return c.List()->rowCount(); });
}

int QtMainWindowAccess::SelectedRow()
{
    return Call(-1, [](Channel& c) {
        const QList<QTableWidgetSelectionRange> ranges = c.List()->selectedRanges();
        int first = -1;
        for (const auto& range : ranges) {
            if (first < 0 || range.topRow() < first)
                first = range.topRow();
        }
        return first;
    });
}

void QtMainWindowAccess::ShowReminder(const Text& message)
{
    Call(0, [message](Channel& c) {
        c.boxes->Show(ReminderTitle(), message);
        return 0;
    });
}

bool QtMainWindowAccess::AskQuestion(const Text& message)
{
    return Call(0, [message](Channel& c) { return c.boxes->Ask(ReminderTitle(), message) ? 1 : 0; }) == 1;
}

void QtMainWindowAccess::CopyToClipboard(const Text& text)
{
    Call(0, [text](Channel&) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(QStringFromText(text));
        return 0;
    });
}

void QtMainWindowAccess::DeleteRowsFrom(int row)
{
    Call(0, [row](Channel& c) {
        QTableWidget* list = c.List();
        if (row >= 0 && row < list->rowCount())
            list->setRowCount(row);
        return 0;
    });
}

CheckAnswer QtMainWindowAccess::AskCheckQuestion(const Text& message, const Text& otherEngineButton)
{
    const BoxAnswer answer = Call(BoxAnswer::No, [message, otherEngineButton](Channel& c) {
        return c.boxes->AskWithThird(ReminderTitle(), message, otherEngineButton);
    });
    switch (answer) {
    case BoxAnswer::Yes:
        return CheckAnswer::SolveCheck;
    case BoxAnswer::Third:
        return CheckAnswer::OtherEngine;
    case BoxAnswer::No:
        break;
    }
    return CheckAnswer::Decline;
}

} // namespace kf
