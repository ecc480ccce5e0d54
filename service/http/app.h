#pragma once
// The service as one object: storage opened and migrated, the sample workshop seeded into an
// empty database, routes registered, TLS listener bound. main() and the tests both start it here.
#include <httplib.h>

#include <memory>
#include <string>

#include "http/housekeeping.h"
#include "http/options.h"
#include "http/router.h"
#include "storage/db.h"

namespace velmora::service {

class App {
  public:
    static Result<std::unique_ptr<App>, std::string> create(const Options& options);
    // Storage and routes alone, with no listener and no hourly work: requests reach it through
    // serve() only (the fuzz harness).
    static Result<std::unique_ptr<App>, std::string> open(const Options& options);
    ~App();

    // Handles one request whose head has been read, as the listener does: the head checks first,
    // then routing, rights, the body and the handler.
    void serve(const httplib::Request& req, httplib::Response& res);

    // Binds the listening socket; port 0 takes any free port. Returns the port bound.
    Result<int, std::string> bind();
    void run();  // blocks until stop()
    void stop();
    const ServiceConfig& config() const { return config_; }

  private:
    App() = default;
    void handle(const httplib::Request& req, httplib::Response& res);
    ApiResult<Reply> dispatch(const httplib::Request& req);

    ServiceConfig config_;
    std::unique_ptr<Pool> pool_;
    // Declared after the pool it uses, so it stops before the pool closes.
    std::unique_ptr<Housekeeping> housekeeping_;
    Router router_;
    std::unique_ptr<httplib::SSLServer> server_;
};

}  // namespace velmora::service
