// The floor for the converter process: reads a file in the converter's chunk
// size and writes every chunk to standard output, converting nothing.
#include "cli/stream.h"

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    const std::unique_ptr<char[]> chunk(new char[quillaby::cli::kChunkSize]);
    for (;;) {
        const ssize_t n = ::read(fd, chunk.get(), quillaby::cli::kChunkSize);
        if (n < 0) {
            std::perror(argv[1]);
            return 1;
        }
        if (n == 0) {
            return 0;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w =
                ::write(STDOUT_FILENO, chunk.get() + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                std::perror("standard output");
                return 1;
            }
            done += w;
        }
    }
}
