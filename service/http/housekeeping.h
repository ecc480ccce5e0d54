#pragma once
// Work the service does on its own rather than in answer to a request. One thread runs the task
// at once and then at a fixed interval until the object goes away; stopping does not wait for
// the interval to pass.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace velmora::service {

class Housekeeping {
  public:
    static std::unique_ptr<Housekeeping> start(std::chrono::milliseconds every,
                                               std::function<void()> task);
    ~Housekeeping();
    Housekeeping(const Housekeeping&) = delete;
    Housekeeping& operator=(const Housekeeping&) = delete;

  private:
    Housekeeping() = default;

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};

}  // namespace velmora::service
