// The transfer thread and its multi handle: new exchanges and abandonments arrive through a
// queue and a wake-up of the poll; everything libcurl does happens on this one thread.
#include "http/TransferPool.h"

#include <curl/curl.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "http/CookieStore.h"
#include "http/CurlLibrary.h"

namespace kf {
namespace {

constexpr int kIdlePollMs = 1000;
constexpr int kBusyPollMs = 10;

class TransferPool {
public:
    bool Submit(const std::shared_ptr<PooledExchange>& exchange)
    {
        std::lock_guard lock(mutex_);
        if (!Start())
            return false;
        held_.fetch_add(1, std::memory_order_acq_rel);
        incoming_.push_back(exchange);
        Curl().multi_wakeup(multi_);
        return true;
    }

    void Abandon(const std::shared_ptr<PooledExchange>& exchange)
    {
        exchange->abandoned.store(true, std::memory_order_release);
        std::lock_guard lock(mutex_);
        if (multi_)
            Curl().multi_wakeup(multi_);
    }

    int Held() const { return held_.load(std::memory_order_acquire); }

    void CloseIdle()
    {
        std::unique_lock lock(mutex_);
        if (!started_)
            return;
        const std::uint64_t wanted = ++closeRequested_;
        Curl().multi_wakeup(multi_);
        closed_.wait(lock, [&] { return closeDone_ >= wanted; });
    }

private:
    static CURLM* NewMulti()
    {
        CURLM* multi = Curl().multi_init();
        // Room for every connection of concurrent exchanges, kept after they end.
        if (multi)
            Curl().multi_setopt(multi, CURLMOPT_MAXCONNECTS, kPooledConnections);
        return multi;
    }

    // Under mutex_. The thread and the multi handle live until the process ends: exchanges may
    // still run while it exits, so nothing here is ever torn down.
    bool Start()
    {
        if (started_)
            return true;
        if (!multi_) {
            if (!EnsureCurlReady())
                return false;
            multi_ = NewMulti();
            if (!multi_)
                return false;
        }
        try {
            std::thread([this] { Run(); }).detach();
        } catch (const std::system_error&) {
            return false;
        }
        started_ = true;
        return true;
    }

    void Run()
    {
        for (;;) {
            CloseConnectionsIfAsked();
            TakeIncoming();
            DropAbandoned();
            int running = 0;
            Curl().multi_perform(multi_, &running);
            ReleaseFinished();
            // While transfers run, the poll is kept short: libcurl 7.88 at times leaves a transfer
            // that needs another perform call with neither a socket event nor a timer to wake the
            // poll (seen when several new connections to one host open at once: the run stalled for
            // the whole poll time). Idle, only a new exchange or a request can wake it.
            Curl().multi_poll(multi_, nullptr, 0, running_.empty() ? kIdlePollMs : kBusyPollMs, nullptr);
        }
    }

    // libcurl closes the connections of its cache only with the multi handle, so a fresh one
    // takes its place; this waits until no transfer runs on the old one.
    void CloseConnectionsIfAsked()
    {
        std::lock_guard lock(mutex_);
        if (closeDone_ == closeRequested_ || !running_.empty())
            return;
        CURLM* fresh = NewMulti();
        if (!fresh)
            return; // keep the old one and its connections rather than none
        Curl().multi_cleanup(multi_);
        multi_ = fresh;
        closeDone_ = closeRequested_;
        closed_.notify_all();
    }

    void TakeIncoming()
    {
        std::vector<std::shared_ptr<PooledExchange>> fresh;
        {
            std::lock_guard lock(mutex_);
            fresh.swap(incoming_);
        }
        for (auto& exchange : fresh) {
            auto* easy = static_cast<CURL*>(exchange->worker->Handle());
            if (exchange->abandoned.load(std::memory_order_acquire)) {
                Release(exchange);
            } else if (Curl().multi_add_handle(multi_, easy) != CURLM_OK) {
                exchange->Deliver(ExchangeResult {});
                Release(exchange);
            } else {
                running_.emplace(easy, std::move(exchange));
            }
        }
    }

    // Removing an unfinished transfer closes its connection, so a half-read answer is never
    // taken for the start of the next one.
    void DropAbandoned()
    {
        for (auto it = running_.begin(); it != running_.end();) {
            if (it->second->abandoned.load(std::memory_order_acquire)) {
                Curl().multi_remove_handle(multi_, it->first);
                Release(it->second);
                it = running_.erase(it);
            } else {
                ++it;
            }
        }
    }

    void ReleaseFinished()
    {
        int left = 0;
        while (CURLMsg* message = Curl().multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            const auto it = running_.find(easy);
            if (it == running_.end())
                continue;
            std::shared_ptr<PooledExchange> exchange = std::move(it->second);
            running_.erase(it);
            Curl().multi_remove_handle(multi_, easy);
            if (!exchange->abandoned.load(std::memory_order_acquire))
                exchange->Deliver(exchange->worker->Finish(code));
            Release(exchange);
        }
    }

    // The easy handle is cleaned up here, on the thread that ran it.
    void Release(const std::shared_ptr<PooledExchange>& exchange)
    {
        exchange->worker.reset();
        held_.fetch_sub(1, std::memory_order_acq_rel);
    }

    std::mutex mutex_;
    CURLM* multi_ = nullptr; // written under mutex_ by the transfer thread, used by it freely
    bool started_ = false; // guarded by mutex_
    std::uint64_t closeRequested_ = 0; // guarded by mutex_
    std::uint64_t closeDone_ = 0; // guarded by mutex_
    std::condition_variable closed_;
    std::vector<std::shared_ptr<PooledExchange>> incoming_; // guarded by mutex_
    std::unordered_map<CURL*, std::shared_ptr<PooledExchange>> running_; // transfer thread only
    std::atomic<int> held_ {0};
};

TransferPool& ThePool()
{
    static TransferPool* pool = new TransferPool;
    return *pool;
}

} // namespace

bool SubmitToPool(const std::shared_ptr<PooledExchange>& exchange)
{
    return ThePool().Submit(exchange);
}

void AbandonInPool(const std::shared_ptr<PooledExchange>& exchange)
{
    ThePool().Abandon(exchange);
}

int ExchangesInPool()
{
    return ThePool().Held();
}

void CloseIdleInPool()
{
    ThePool().CloseIdle();
}

} // namespace kf
