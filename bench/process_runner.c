/* zelk_bench_runner INPUT PROGRAM [ARGUMENTS...]
 * Runs PROGRAM once as a whole process, as a shell pipeline `printf INPUT | PROGRAM >/dev/null`
 * would: standard input a pipe that holds INPUT and then ends, standard output and error
 * /dev/null. Prints one line: wall nanoseconds from fork to the end of wait4, the child's cpu
 * nanoseconds (user + system), its peak resident size in KiB (ru_maxrss) and its wait status.
 *
 * A child's ru_maxrss also counts the resident size of the process it was forked from at the
 * moment of exec, so the measuring process must stay small: this runner is a small C program
 * that the benchmark starts for every run, and it forks (no vfork, which would share the
 * runner's whole resident set with the child). */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long nanoseconds(struct timespec t) {
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: zelk_bench_runner INPUT PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const char* input = argv[1];
    size_t length = strlen(input);
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return 2;
    /* The input is small: it fits in the pipe at once, and the pipe ends after it. */
    if (write(pipeEnds[1], input, length) != (ssize_t)length || close(pipeEnds[1]) != 0) return 2;
    int nothing = open("/dev/null", O_WRONLY);
    if (nothing < 0) return 2;

    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        dup2(pipeEnds[0], 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
        close(pipeEnds[0]);
        close(nothing);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return 2;
    clock_gettime(CLOCK_MONOTONIC, &end);
    struct timespec user = {usage.ru_utime.tv_sec, usage.ru_utime.tv_usec * 1000L};
    struct timespec system = {usage.ru_stime.tv_sec, usage.ru_stime.tv_usec * 1000L};
    printf("%lld %lld %ld %d\n", nanoseconds(end) - nanoseconds(start),
           nanoseconds(user) + nanoseconds(system), usage.ru_maxrss, status);
    return 0;
}
