#pragma once
// FileState: held files, the file-operation busy flags and the last WhatsApp opening.
namespace velmora {
struct FileState {};
}  // namespace velmora
