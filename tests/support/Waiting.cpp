// Bounded waits of the tests.
#include "support/Waiting.h"

#include <thread>

#include "http/Exchange.h"

namespace kf::test {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool ExchangesDrained(std::chrono::milliseconds limit)
{
    return WaitUntil([] { return LiveHttpWorkers() == 0; }, limit);
}

} // namespace kf::test
