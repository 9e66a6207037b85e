// Errors that the platform's services raise: a file that cannot be created, a
// settings file that cannot be written. A handler lets them go; the window's
// guard catches them and shows them in the error box.
#pragma once

#include <stdexcept>

namespace quillaby {

struct TPlatformError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace quillaby
