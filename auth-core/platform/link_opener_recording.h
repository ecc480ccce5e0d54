#pragma once
// A LinkOpener for tests and headless runs: remembers every link instead of opening it.
#include <mutex>
#include <string>
#include <vector>

#include "platform.h"

namespace velmora {

class RecordingLinkOpener final : public LinkOpener {
  public:
    explicit RecordingLinkOpener(bool succeed = true) : succeed_(succeed) {}

    bool open(const std::string& url) override {
        std::lock_guard lock(mutex_);
        opened_.push_back(url);
        return succeed_;
    }

    std::vector<std::string> opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> opened_;
    bool succeed_;
};

}  // namespace velmora
