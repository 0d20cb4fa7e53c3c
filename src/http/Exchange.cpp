// Exchange: hands one request to the transfer thread and waits for it with a time-out, and the
// shut-down that aborts every exchange in flight.
#include "http/Exchange.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <unordered_set>
#include <utility>

#include "http/HttpWorker.h"
#include "http/TransferPool.h"
#include "text/AsciiCase.h"
#include "text/TextOps.h"

namespace kf {
namespace {

// The state one call shares with the transfer thread, which keeps it alive after an abandoned
// caller has left.
class Call final : public PooledExchange {
public:
    void Deliver(ExchangeResult&& delivered) override
    {
        result = std::move(delivered);
        finished.store(true, std::memory_order_release);
        WakeCaller();
    }
    void WakeCaller()
    {
        std::lock_guard lock(waiterMutex_);
        if (waiter_)
            waiter_->Wake();
    }
    void SetWaiter(RequestWait* wait)
    {
        std::lock_guard lock(waiterMutex_);
        waiter_ = wait;
    }

    ExchangeResult result; // the transfer thread's until `finished`, then the caller's
    std::atomic<bool> finished {false};
    std::atomic<bool> shutDown {false}; // aborted by AbortAllRequests or AbortRequestGroup
    std::uint64_t group = 0; // set before the call is registered, read under the registry's lock

private:
    std::mutex waiterMutex_;
    RequestWait* waiter_ = nullptr; // guarded by waiterMutex_
};

// The plain wait: sleeps on a condition variable until woken or the deadline passes.
class BlockingWait final : public RequestWait {
public:
    void Wait(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) override
    {
        std::unique_lock lock(mutex_);
        condition_.wait_until(lock, deadline, [&] { return woken_ || done(); });
        woken_ = false;
    }
    void Wake() override
    {
        {
            std::lock_guard lock(mutex_);
            woken_ = true;
        }
        condition_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool woken_ = false;
};

std::mutex factoryMutex;
RequestWaitFactory waitFactory;

// Every call still waiting, so that shut-down can abort them all. Never destroyed: a call may
// still end while the process exits.
struct Registry {
    std::mutex mutex;
    std::unordered_set<std::shared_ptr<Call>> inFlight; // guarded by mutex
    bool shuttingDown = false; // guarded by mutex
    std::set<std::uint64_t> abortedGroups; // guarded by mutex; one entry per stopped run
};
Registry& TheRegistry()
{
    static Registry* registry = new Registry;
    return *registry;
}

std::unique_ptr<RequestWait> MakeWait()
{
    RequestWaitFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = waitFactory;
    }
    std::unique_ptr<RequestWait> wait = factory ? factory() : nullptr;
    if (!wait)
        wait = std::make_unique<BlockingWait>();
    return wait;
}

ExchangeResult EndedWith(TransportOutcome outcome)
{
    ExchangeResult result;
    result.outcome = outcome;
    return result;
}

// Waits until the call is done or its time-out has passed; true for the time-out, which wins
// even when the transfer ended in the same turn.
bool WaitForCall(Call& call, RequestWait& wait, std::chrono::steady_clock::time_point start,
    std::chrono::steady_clock::duration timeout)
{
    const auto deadline = start + timeout;
    const std::function<bool()> done = [&call] {
        return call.finished.load(std::memory_order_acquire) || call.shutDown.load(std::memory_order_acquire);
    };
    for (;;) {
        wait.Wait(done, deadline);
        if (std::chrono::steady_clock::now() - start >= timeout)
            return true;
        if (done())
            return false;
    }
}

} // namespace

void SetRequestWaitFactory(RequestWaitFactory factory)
{
    std::lock_guard lock(factoryMutex);
    waitFactory = std::move(factory);
}

int LiveHttpWorkers()
{
    return ExchangesInPool();
}

void CloseIdleConnections()
{
    CloseIdleInPool();
}

std::uint64_t NewRequestGroup()
{
    static std::atomic<std::uint64_t> last {0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void AbortRequestGroup(std::uint64_t group)
{
    if (group == 0) {
        return;
    }
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.abortedGroups.insert(group);
    for (const auto& call : registry.inFlight) {
        if (call->group == group) {
            call->shutDown.store(true, std::memory_order_release);
            AbandonInPool(call);
            call->WakeCaller();
        }
    }
}

void AbortAllRequests()
{
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.shuttingDown = true;
    for (const auto& call : registry.inFlight) {
        call->shutDown.store(true, std::memory_order_release);
        AbandonInPool(call);
        call->WakeCaller();
    }
}

ExchangeResult Exchange(const ExchangeRequest& request)
{
    if (TrimBlanks(request.address).empty())
        return EndedWith(TransportOutcome::NotSetUp);

    auto call = std::make_shared<Call>();
    call->group = request.group;
    call->worker = std::make_unique<HttpWorker>(request);
    std::unique_ptr<RequestWait> wait = MakeWait();
    call->SetWaiter(wait.get());

    Registry& registry = TheRegistry();
    {
        std::lock_guard lock(registry.mutex);
        if (registry.shuttingDown || registry.abortedGroups.contains(request.group))
            return EndedWith(TransportOutcome::Aborted);
        registry.inFlight.insert(call);
    }
    const auto start = std::chrono::steady_clock::now();
    if (!call->worker->Ready()) {
        call->worker.reset();
        call->Deliver(EndedWith(TransportOutcome::NotSetUp));
    } else {
        // When the transfer thread cannot be started the wait runs until the time-out, as for a
        // server that never answers.
        (void)SubmitToPool(call);
    }

    const bool timedOut = WaitForCall(*call, *wait, start, request.timeout);
    call->SetWaiter(nullptr);
    wait.reset();
    {
        std::lock_guard lock(registry.mutex);
        registry.inFlight.erase(call);
    }

    if (timedOut) {
        AbandonInPool(call);
        return EndedWith(TransportOutcome::TimedOut);
    }
    if (call->shutDown.load(std::memory_order_acquire) || !call->finished.load(std::memory_order_acquire)) {
        AbandonInPool(call);
        return EndedWith(TransportOutcome::Aborted);
    }
    return std::move(call->result);
}

Text HeaderValue(std::string_view headerText, std::string_view name)
{
    const auto trim = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
            text.remove_suffix(1);
        return text;
    };
    headerText = TextView(headerText);
    std::size_t from = 0;
    while (from < headerText.size()) {
        auto end = headerText.find('\n', from);
        if (end == std::string_view::npos)
            end = headerText.size();
        const std::string_view line = headerText.substr(from, end - from);
        from = end + 1;
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view lineName = trim(line.substr(0, colon));
        if (ascii::EqualsIgnoringCase(lineName, name))
            return Text(trim(line.substr(colon + 1)));
    }
    return {};
}

} // namespace kf
