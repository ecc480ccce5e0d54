// The ZIP central directory walk over hostile bytes: no read outside the data, any answer.
#include <string_view>

#include "file_save.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)velmora::is_workbook(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
