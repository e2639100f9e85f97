// Operating-system error texts in the host's one form: "<system message> (os error <code>)".
#pragma once

#include <string>

namespace tarvio::host::platform {

// The system's message for `code` with trailing blanks and line breaks removed, then the decimal code.
std::string osErrorText(int code);

// The same for the calling thread's current errno.
std::string lastOsErrorText();

} // namespace tarvio::host::platform
