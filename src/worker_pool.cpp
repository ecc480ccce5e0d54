#include "worker_pool.h"

#include <system_error>

namespace velmora {

Result<std::unique_ptr<WorkerPool>, std::string> WorkerPool::create(unsigned threads) {
    std::unique_ptr<WorkerPool> pool(new WorkerPool());
    try {
        for (unsigned i = 0; i < threads; ++i)
            pool->threads_.emplace_back([p = pool.get()] { p->run(); });
    } catch (const std::system_error&) {
        // The destructor joins the threads that did start.
        return fail(std::string("unable to start the command worker threads"));
    }
    return pool;
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkerPool::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Work still queued at exit is dropped: its page is gone with the window.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace velmora
