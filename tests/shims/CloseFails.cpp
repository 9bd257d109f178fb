// Preloaded into the program by a test: close() of a file whose name marks
// it as a temporary target file closes it and then reports EIO, as a file
// system that reports a failed write only at close does.  With
// OSTRANE_CLOSE_FAILS_FOR set, only for names that also hold its text.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int close(int fd) {
    using CloseFunction = int (*)(int);
    static const auto realClose = reinterpret_cast<CloseFunction>(dlsym(RTLD_NEXT, "close"));
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    const int result = realClose(fd);
    if (length <= 0) return result;
    path[length] = '\0';
    if (std::strstr(path, ".ostrane-") == nullptr) return result;
    const char* only = std::getenv("OSTRANE_CLOSE_FAILS_FOR");
    if (only != nullptr && std::strstr(path, only) == nullptr) return result;
    errno = EIO;
    return -1;
}
