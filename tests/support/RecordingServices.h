// Recording stand-ins for the platform services: the browser and the message box. Both are safe
// to call from any thread and note the thread of every call.
#pragma once

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/PlatformServices.h"
#include "text/Text.h"

namespace kf::test {

// Records every address handed to the browser; opens it, or reports that no browser is there
// after SetBrowser(false).
class RecordingShell : public ShellOpen {
public:
    bool Open(const Text& address) override;
    std::vector<Text> Opened() const;
    void SetBrowser(bool present);

private:
    mutable std::mutex mutex_;
    std::vector<Text> opened_;
    bool browser_ = true;
};

// Records every box shown, with its title and the thread that showed it; returns at once.
class RecordingMessageBox : public MessageBoxService {
public:
    struct Shown {
        Text title;
        Text message;
        std::thread::id thread;
        Text thirdButton; // the third button's caption of a box that had one
    };

    void Show(const Text& title, const Text& message) override;
    // Recorded as a box too; the answer is the one SetAnswer gave (否 until then).
    bool Ask(const Text& title, const Text& message) override;
    void SetAnswer(bool yes);
    // Recorded with its third button; the answers SetThirdAnswer gave, one a box in turn, then
    // SetAnswer's.
    BoxAnswer AskWithThird(const Text& title, const Text& message, const Text& third) override;
    void SetThirdAnswer(BoxAnswer answer);
    std::vector<Shown> Boxes() const;
    std::vector<Text> Messages() const;

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
    bool answerYes_ = false;
    std::deque<BoxAnswer> thirdAnswers_;
};

} // namespace kf::test
