#pragma once
// What the program's own scheme answers for a request: the stored file with its content type,
// the content security policy on HTML, or 404. Free of WebKit so it can be tested alone.
#include <string>
#include <string_view>

#include "app_origin.h"
#include "assets.h"
#include "served_file.h"

namespace velmora {

class AssetServer {
  public:
    AssetServer(const AssetStore& store, std::string csp) : store_(store), csp_(std::move(csp)) {}
    // `uri` is the full request URI; anything that is not the program's own origin is 404.
    ServedFile serve(std::string_view uri) const;
    const std::string& csp() const { return csp_; }

  private:
    const AssetStore& store_;
    std::string csp_;
};

}  // namespace velmora
