/*
 * Runs a task on one thread, at once and then after each interval; the destructor requests stop
 * and joins, so the thread never outlives the object it reaches through self.
 */
#include "http/housekeeping.h"

namespace velmora::service {

std::unique_ptr<Housekeeping> Housekeeping::start(std::chrono::milliseconds every,
                                                  std::function<void()> task) {
    std::unique_ptr<Housekeeping> keeper(new Housekeeping());
    Housekeeping* self = keeper.get();
    self->thread_ = std::jthread([self, every, task = std::move(task)](std::stop_token stop) {
        std::unique_lock lock(self->mutex_);
        while (!stop.stop_requested()) {
            lock.unlock();
            task();
            lock.lock();
            // The predicate is always false, so only the interval ending or a stop request ends
            // this wait.
            self->wake_.wait_for(lock, stop, every, [] { return false; });
        }
    });
    return keeper;
}

Housekeeping::~Housekeeping() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace velmora::service
