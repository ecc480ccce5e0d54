#pragma once
// UpdateState: admits one update check or installation at a time.
namespace velmora {
struct UpdateState {};
}  // namespace velmora
