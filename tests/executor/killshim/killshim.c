// LD_PRELOAD shim for the crash tests. Every rename is a commit point of a
// run: a copy, an archive, a restore file, the index, the job file or the
// version store becomes the new one there.
//   CV_KILL_UNDER  only renames whose new name starts with this path count
//   CV_KILL_LOG    each counted rename appends its new name to this file
//   CV_KILL_AT     the process kills itself (SIGKILL) right after the
//                  counted rename of this number (1 = the first)
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static atomic_long g_count;

static void resolve(int dirfd, const char* path, char* out, size_t size)
{
    if (path[0] == '/' || dirfd == AT_FDCWD) {
        if (path[0] == '/' || !getcwd(out, size))
            out[0] = '\0';
        else
            strncat(out, "/", size - strlen(out) - 1);
        strncat(out, path, size - strlen(out) - 1);
        return;
    }
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    const ssize_t n = readlink(link, out, size - 1);
    out[n > 0 ? n : 0] = '\0';
    strncat(out, "/", size - strlen(out) - 1);
    strncat(out, path, size - strlen(out) - 1);
}

static void committed(int dirfd, const char* newPath)
{
    const char* under = getenv("CV_KILL_UNDER");
    char full[4096] = "";
    resolve(dirfd, newPath, full, sizeof full);
    if (under && strncmp(full, under, strlen(under)) != 0)
        return;
    const long n = atomic_fetch_add(&g_count, 1) + 1;
    const char* log = getenv("CV_KILL_LOG");
    if (log) {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char line[4200];
            const int len = snprintf(line, sizeof line, "%ld %s\n", n, full);
            if (len > 0)
                (void)!write(fd, line, (size_t)len);
            close(fd);
        }
    }
    const char* at = getenv("CV_KILL_AT");
    if (at && atol(at) == n)
        raise(SIGKILL);
}

int rename(const char* from, const char* to)
{
    static int (*real)(const char*, const char*);
    if (!real)
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int r = real(from, to);
    if (r == 0)
        committed(AT_FDCWD, to);
    return r;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    static int (*real)(int, const char*, int, const char*);
    if (!real)
        real = (int (*)(int, const char*, int, const char*))dlsym(RTLD_NEXT, "renameat");
    const int r = real(fromDir, from, toDir, to);
    if (r == 0)
        committed(toDir, to);
    return r;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    static int (*real)(int, const char*, int, const char*, unsigned);
    if (!real)
        real = (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
    const int r = real(fromDir, from, toDir, to, flags);
    if (r == 0)
        committed(toDir, to);
    return r;
}
