// The version check's fetch thread and the hand-over of its page to the window thread.
#include "app/BackgroundVersionCheck.h"

#include <QCoreApplication>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace kf {

// Shared by the check and its thread, so that the thread never refers to the check itself.
struct BackgroundVersionCheck::State {
    std::mutex mutex;
    std::condition_variable changed;
    bool abandoned = false;
    bool fetchEnded = false;

    UpdateCheckSeams seams;
    Checked checked;
};

BackgroundVersionCheck::BackgroundVersionCheck(const UpdateCheckSeams& seams, Checked checked)
    : state_(new State {{}, {}, false, false, seams, std::move(checked)})
{
    auto fetch = [state = state_] {
        Bytes body = FetchVersionPageBody(state->seams.fetch);
        std::lock_guard lock(state->mutex);
        state->fetchEnded = true;
        state->changed.notify_all();
        // Posted under the lock: an abandonment, which comes before the application object ends,
        // cannot fall between the look at `abandoned` and the post.
        QCoreApplication* application = QCoreApplication::instance();
        if (state->abandoned || !application) {
            return;
        }
        QMetaObject::invokeMethod(
            application,
            [state, body = std::move(body)] {
                {
                    std::lock_guard acting(state->mutex);
                    if (state->abandoned) {
                        return;
                    }
                    // Acted on once; a later abandonment (the window closed behind the box)
                    // changes nothing of it.
                    state->abandoned = true;
                }
                const UpdateCheckResult result = ActOnVersionPage(body, state->seams);
                if (state->checked) {
                    state->checked(result);
                }
            },
            Qt::QueuedConnection);
    };
    try {
        thread_ = std::thread(std::move(fetch));
    } catch (const std::system_error&) {
        // No thread to spare: the program goes on without the check, as with no page.
        std::lock_guard lock(state_->mutex);
        state_->fetchEnded = true;
    }
}

BackgroundVersionCheck::~BackgroundVersionCheck()
{
    Abandon();
    if (thread_.joinable()) {
        if (WaitForFetch(std::chrono::milliseconds(0))) {
            return;
        }
        thread_.detach();
    }
}

void BackgroundVersionCheck::Abandon()
{
    std::lock_guard lock(state_->mutex);
    state_->abandoned = true;
}

bool BackgroundVersionCheck::WaitForFetch(std::chrono::milliseconds bound)
{
    {
        std::unique_lock lock(state_->mutex);
        if (!state_->changed.wait_for(lock, bound, [this] { return state_->fetchEnded; })) {
            return false;
        }
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    return true;
}

} // namespace kf
