// File descriptors: one that closes itself, and a write that puts all of its
// bytes, for the code that reads and writes files through POSIX calls.
#pragma once

#include <string_view>

namespace quillaby::files {

// A file descriptor closed when it goes out of scope.
class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int fd) : fd_(fd) {}
    TUniqueFd(const TUniqueFd&) = delete;
    TUniqueFd& operator=(const TUniqueFd&) = delete;
    TUniqueFd(TUniqueFd&& other) noexcept : fd_(other.Release()) {}
    TUniqueFd& operator=(TUniqueFd&& other) noexcept;
    ~TUniqueFd();

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release();
    // Closes now; returns false with errno set when close reports an error.
    bool Close();

private:
    int fd_ = -1;
};

// Writes all of bytes to fd, going on after partial writes and interruptions.
// Returns false with errno set when a write fails.
bool WriteAll(int fd, std::string_view bytes);

} // namespace quillaby::files
