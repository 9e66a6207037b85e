#pragma once

#include <stdexcept>

namespace quillaby {
struct TPlatformError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace quillaby
