// Recording stand-ins for the platform services: the browser and the message box. Both are safe
// to call from any thread and note the thread of every call.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "platform/PlatformServices.h"
#include "text/Text.h"

namespace kf::test {

// Records every address handed to the browser.
class RecordingShell : public ShellOpen {
public:
    void Open(const Text& address) override;
    std::vector<Text> Opened() const;

private:
    mutable std::mutex mutex_;
    std::vector<Text> opened_;
};

// Records every box shown, with its title and the thread that showed it; returns at once.
class RecordingMessageBox : public MessageBoxService {
public:
    struct Shown {
        Text title;
        Text message;
        std::thread::id thread;
    };

    void Show(const Text& title, const Text& message) override;
    // Recorded as a box too; the answer is the one SetAnswer gave (否 until then).
    bool Ask(const Text& title, const Text& message) override;
    void SetAnswer(bool yes);
    std::vector<Shown> Boxes() const;
    std::vector<Text> Messages() const;

private:
    mutable std::mutex mutex_;
    std::vector<Shown> shown_;
    bool answerYes_ = false;
};

} // namespace kf::test
