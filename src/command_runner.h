#pragma once
// Runs a page's command through the command table: Immediate commands answer on the calling
// thread, Blocking ones on the worker pool. The answer goes to `done` on whichever thread ran
// the command; the caller marshals it where it needs it.
#include <functional>
#include <memory>
#include <string>

#include "command.h"
#include "worker_pool.h"

namespace velmora {

class CommandRunner {
  public:
    using Done = std::function<void(CommandOutcome)>;

    static Result<std::unique_ptr<CommandRunner>, std::string> create(HostContext& ctx,
                                                                      unsigned threads);
    void invoke(const std::string& name, Json args, Done done);

  private:
    CommandRunner(HostContext& ctx, std::unique_ptr<WorkerPool> pool)
        : ctx_(ctx), pool_(std::move(pool)) {}
    HostContext& ctx_;
    std::unique_ptr<WorkerPool> pool_;
};

}  // namespace velmora
