// The version check beside the shown window: the page fetched on a thread of its own, its outcome
// acted on on the window thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "startup/UpdateCheck.h"

namespace kf {

class BackgroundVersionCheck {
public:
    // Called on the window thread once the outcome has been acted on.
    using Checked = std::function<void(UpdateCheckResult)>;

    // Starts the fetch at once. Create, use and destroy on the window thread, while the
    // application object exists; the seams' services must outlive the check or its abandonment.
    BackgroundVersionCheck(const UpdateCheckSeams& seams, Checked checked);
    // Abandons the check; a fetch still running is left to end on its own.
    ~BackgroundVersionCheck();
    BackgroundVersionCheck(const BackgroundVersionCheck&) = delete;
    BackgroundVersionCheck& operator=(const BackgroundVersionCheck&) = delete;

    // From now on the outcome is not acted on, even when the page has already arrived.
    void Abandon();

    // Waits up to `bound` for the fetch to end; true when it has (its thread is joined then).
    bool WaitForFetch(std::chrono::milliseconds bound);

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

} // namespace kf
