// The transfer thread: one libcurl multi handle, alive for the whole process, that runs every
// exchange, so the connections it keeps alive serve the exchanges that come after.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "http/Exchange.h"
#include "http/HttpWorker.h"

namespace kf {

// The most idle connections the pool keeps open; the oldest is closed beyond that.
inline constexpr long kPooledConnections = 32;

// One exchange handed to the transfer thread. The thread owns `worker` from the hand-over on.
class PooledExchange {
public:
    virtual ~PooledExchange() = default;
    // Runs on the transfer thread once the transfer has ended; never for an abandoned exchange.
    virtual void Deliver(ExchangeResult&& result) = 0;

    std::unique_ptr<HttpWorker> worker;
    std::atomic<bool> abandoned {false};
};

// Hands a ready exchange to the transfer thread (started on first use). False when the thread
// cannot be started; the exchange then never ends by itself.
bool SubmitToPool(const std::shared_ptr<PooledExchange>& exchange);

// The caller no longer waits: the transfer is stopped at once and its connection closed, and
// nothing is delivered or stored for it.
void AbandonInPool(const std::shared_ptr<PooledExchange>& exchange);

// The number of exchanges handed over and not yet released by the transfer thread.
int ExchangesInPool();

// Closes every kept-alive connection once no transfer runs, and returns when that is done.
void CloseIdleInPool();

} // namespace kf
