// The recording browser and message box.
#include "support/RecordingServices.h"

namespace kf::test {

bool RecordingShell::Open(const Text& address)
{
    std::lock_guard lock(mutex_);
    opened_.push_back(address);
    return browser_;
}

void RecordingShell::SetBrowser(bool present)
{
    std::lock_guard lock(mutex_);
    browser_ = present;
}

std::vector<Text> RecordingShell::Opened() const
{
    std::lock_guard lock(mutex_);
    return opened_;
}

void RecordingMessageBox::Show(const Text& title, const Text& message)
{
    std::lock_guard lock(mutex_);
    shown_.push_back({title, message, std::this_thread::get_id(), {}});
}

bool RecordingMessageBox::Ask(const Text& title, const Text& message)
{
    std::lock_guard lock(mutex_);
    shown_.push_back({title, message, std::this_thread::get_id(), {}});
    return answerYes_;
}

BoxAnswer RecordingMessageBox::AskWithThird(const Text& title, const Text& message, const Text& third)
{
    std::lock_guard lock(mutex_);
    shown_.push_back({title, message, std::this_thread::get_id(), third});
    if (!thirdAnswers_.empty()) {
        const BoxAnswer answer = thirdAnswers_.front();
        thirdAnswers_.pop_front();
        return answer;
    }
    return answerYes_ ? BoxAnswer::Yes : BoxAnswer::No;
}

void RecordingMessageBox::SetThirdAnswer(BoxAnswer answer)
{
    std::lock_guard lock(mutex_);
    thirdAnswers_.push_back(answer);
}

void RecordingMessageBox::SetAnswer(bool yes)
{
    std::lock_guard lock(mutex_);
    answerYes_ = yes;
}

std::vector<RecordingMessageBox::Shown> RecordingMessageBox::Boxes() const
{
    std::lock_guard lock(mutex_);
    return shown_;
}

std::vector<Text> RecordingMessageBox::Messages() const
{
    std::lock_guard lock(mutex_);
    std::vector<Text> messages;
    messages.reserve(shown_.size());
    for (const Shown& box : shown_) {
        messages.push_back(box.message);
    }
    return messages;
}

} // namespace kf::test
