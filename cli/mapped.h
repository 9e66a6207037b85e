// Reading a regular file through a read-only mapping of it, without copying
// its bytes. Another program may shrink the file meanwhile: its pages past the
// new end then raise SIGBUS when read, which ends that read instead of the
// program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quillaby::cli {

// size bytes of the file fd from offset (a multiple of the page size), mapped
// read-only and unmapped when this goes. Empty when they cannot be mapped.
class TMapping {
public:
    TMapping(int fd, std::uint64_t offset, std::size_t size);
    ~TMapping();
    TMapping(const TMapping&) = delete;
    TMapping& operator=(const TMapping&) = delete;

    bool Mapped() const { return data_ != nullptr; }
    std::string_view Bytes() const { return {static_cast<const char*>(data_), size_}; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// Runs read, which reads mapped bytes, on this thread; false when SIGBUS cut
// it short. read is left by a jump then: it must own nothing that needs its
// destructor run, and its effects so far stay. SIGBUS from elsewhere keeps
// its default action.
bool ReadMapped(const std::function<void()>& read);

} // namespace quillaby::cli
