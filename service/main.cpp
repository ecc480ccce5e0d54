// velmora-service: the Workshop API service on one machine.
#include <csignal>
#include <cstdio>

#include "http/app.h"
#include "storage/scale_seed.h"

namespace {
// Set only once the app has bound its port, so a signal that arrives earlier finds it null and
// does nothing.
velmora::service::App* running = nullptr;
void on_signal(int) {
    if (running) running->stop();
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The seed-scale subcommand takes the remaining arguments and returns its own exit code,
    // skipping option parsing and the server.
    if (!args.empty() && args.front() == "seed-scale")
        return velmora::service::seed_scale_command({args.begin() + 1, args.end()});
    auto options = velmora::service::parse_options(args);
    if (!options) {
        std::fprintf(stderr, "velmora-service: %s\n%s", options.error().c_str(),
                     velmora::service::kUsage);
        // Exit code 2 marks bad arguments; failures to create or bind the app exit with 1.
        return 2;
    }
    auto app = velmora::service::App::create(*options);
    if (!app) {
        std::fprintf(stderr, "velmora-service: %s\n", app.error().c_str());
        return 1;
    }
    auto port = (*app)->bind();
    if (!port) {
        std::fprintf(stderr, "velmora-service: %s\n", port.error().c_str());
        return 1;
    }
    // The app object lives until main returns, so the raw pointer the handler uses stays valid for
    // the whole run.
    running = app->get();
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // A write to a socket the client already closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("listening on https://%s:%d\n", options->host.c_str(), *port);
    // Flushed so the listening line reaches a piped stdout before run blocks.
    std::fflush(stdout);
    (*app)->run();
    return 0;
}
