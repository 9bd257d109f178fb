// Preloaded into the program by a test: close() of a file whose name marks
// it as a temporary target file closes it and then reports EIO, as a file
// system that reports a failed write only at close does.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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
    errno = EIO;
    return -1;
}
