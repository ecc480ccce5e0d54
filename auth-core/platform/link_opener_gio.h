#pragma once
#include <memory>

#include "platform.h"

namespace velmora {
// Opens links with the desktop's default handler for their scheme.
std::shared_ptr<LinkOpener> make_gio_link_opener();
}  // namespace velmora
