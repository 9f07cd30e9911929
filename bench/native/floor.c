/* The floor of a launch through a marker: the work that any launcher of this kind must do, in
 * plain C and linked as the launcher is (the shared C library, Debian's hardening flags). Its own
 * path; the marker beside it created, locked and written with the command and the local date and
 * time; the program started and waited for; the marker deleted. No terminal, no messages.
 *   floor PROGRAM [ARGUMENT]... */
#define _GNU_SOURCE
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
    static const char suffix[] = ".startingapp";
    char marker[PATH_MAX + sizeof suffix];
    if (argc < 2) {
        return 2;
    }
    const ssize_t length = readlink("/proc/self/exe", marker, PATH_MAX);
    if (length <= 0) {
        return 125;
    }
    memcpy(marker + length, suffix, sizeof suffix);
    const int file = open(marker, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0 || flock(file, LOCK_EX | LOCK_NB) != 0 || ftruncate(file, 0) != 0) {
        return 125;
    }
    const time_t now = time(NULL);
    struct tm local;
    localtime_r(&now, &local);
    char text[PATH_MAX + 64];
    const int size = snprintf(text, sizeof text, "%s\r\n%02d-%02d-%04d = %02d:%02d:%02d\r\n",
                              argv[1], local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                              local.tm_hour, local.tm_min, local.tm_sec);
    if (size < 0 || write(file, text, (size_t)size) != size) {
        return 125;
    }
    pid_t child = 0;
    int status = 0;
    const int refused = posix_spawnp(&child, argv[1], NULL, NULL, argv + 1, environ);
    if (refused == 0) {
        waitpid(child, &status, 0);
    }
    unlink(marker);
    close(file);
    if (refused != 0) {
        return 127;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
