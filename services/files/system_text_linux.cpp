// Linux keeps names as bytes; the users' locale is UTF-8 as Debian sets it up.
#include "services/files/system_text.h"
#include "services/files/unicode_text.h"

namespace marklaunch {

std::u32string DecodeSystemText(std::string_view bytes) {
    return DecodeUtf8(bytes);
}

}  // namespace marklaunch
