// Byte streams for the converter: files and standard streams through file
// descriptors, and in-memory ones for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillaby::cli {

class TByteSource {
public:
    virtual ~TByteSource() = default;
    // Reads up to size bytes. Returns the number read, 0 at the end, or -1 with
    // errno set.
    virtual std::ptrdiff_t Read(char* buffer, std::size_t size) = 0;
};

class TByteSink {
public:
    virtual ~TByteSink() = default;
    // Writes all of data. Returns false with errno set when that fails.
    virtual bool Write(std::string_view data) = 0;
};

class TFdSource final : public TByteSource {
public:
    explicit TFdSource(int fd) : fd_(fd) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override;

private:
    int fd_;
};

class TFdSink final : public TByteSink {
public:
    explicit TFdSink(int fd) : fd_(fd) {}
    bool Write(std::string_view data) override;

private:
    int fd_;
};

// Takes what is written and keeps none of it.
class TNullSink final : public TByteSink {
public:
    bool Write(std::string_view) override { return true; }
};

class TStringSource final : public TByteSource {
public:
    // maxRead limits every read, as a pipe that delivers little at a time.
    explicit TStringSource(std::string text, std::size_t maxRead = SIZE_MAX)
        : text_(std::move(text)), maxRead_(maxRead) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override;

private:
    std::string text_;
    std::size_t maxRead_;
    std::size_t position_ = 0;
};

// A source whose first bytes were read already: head, then what rest gives;
// with no rest (the input ended in head), head alone.
class TPrefixedSource final : public TByteSource {
public:
    TPrefixedSource(std::string_view head, TByteSource* rest) : head_(head), rest_(rest) {}
    std::ptrdiff_t Read(char* buffer, std::size_t size) override;

private:
    std::string_view head_;
    TByteSource* rest_;
};

class TStringSink final : public TByteSink {
public:
    bool Write(std::string_view data) override {
        Text.append(data);
        return true;
    }
    std::string Text;
};

// The system's text for an errno value.
std::string ErrorText(int error);

// A file name as messages and report lines show it: as it is, unless it holds
// a control character (a line feed would split the line in two); then quoted
// for a shell as GNU tools quote such names, each control character written
// as $'\n' or $'\ooo' between single-quoted runs: 'a'$'\n''b.html'.
std::string QuotedName(std::string_view name);

} // namespace quillaby::cli
