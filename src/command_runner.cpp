#include "command_runner.h"

namespace velmora {
namespace {

// A handler is written not to throw; should one slip (a JSON library error, an allocation),
// the page gets a command-layer refusal instead of the whole program ending on a worker.
CommandOutcome guarded_dispatch(const std::string& name, const Json& args, HostContext& ctx) {
    try {
        return dispatch(name, args, ctx);
    } catch (const std::exception&) {
        return fail(Json("command failed: " + name));
    }
}

}  // namespace

Result<std::unique_ptr<CommandRunner>, std::string> CommandRunner::create(HostContext& ctx,
                                                                          unsigned threads) {
    auto pool = VM_TRY(WorkerPool::create(threads));
    return std::unique_ptr<CommandRunner>(new CommandRunner(ctx, std::move(pool)));
}

void CommandRunner::invoke(const std::string& name, Json args, Done done) {
    const CommandDecl* spec = find_command(name);
    // Unknown names and Immediate commands cost nothing; only real work leaves the thread.
    if (spec == nullptr || spec->mode == ExecMode::Immediate) {
        done(guarded_dispatch(name, args, ctx_));
        return;
    }
    pool_->post([this, name, args = std::move(args), done = std::move(done)] {
        done(guarded_dispatch(name, args, ctx_));
    });
}

}  // namespace velmora
