#pragma once
// A fixed set of threads for commands that wait on the network, a dialog or a lock, so the
// window's thread never blocks.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "result.h"

namespace velmora {

class WorkerPool {
  public:
    static Result<std::unique_ptr<WorkerPool>, std::string> create(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);

  private:
    WorkerPool() = default;
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace velmora
