// Bounded waits of the tests: a condition polled until it holds or a limit passes.
#pragma once

#include <chrono>
#include <functional>

namespace kf::test {

// Polls `condition` until it holds or `limit` has passed; whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Waits until the HTTP layer holds no exchange any more (abandoned ones included).
bool ExchangesDrained(std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace kf::test
