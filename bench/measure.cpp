// kovrin_bench_measure: runs a program and reports what it cost.
//
//   kovrin_bench_measure REPORT PROGRAM [ARGUMENT...]
//
// Waits for the program and writes one line to the file REPORT ("-": standard output):
//   <elapsed ns> <peak resident KiB> <exit status> <processor ns>
// Elapsed time is taken on the steady clock from just before the start to the end of the
// wait; the peak resident size is the child's ru_maxrss (the high-water mark VmHWM reports);
// the processor time is the child's user and system time together.
// The exit status is 128 + N for a program ended by signal N.  The program's own output
// goes where this program's goes.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: kovrin_bench_measure REPORT PROGRAM [ARGUMENT...]\n", stderr);
        return 2;
    }
    const std::string reportName = argv[1];
    std::FILE* report = reportName == "-" ? stdout : std::fopen(reportName.c_str(), "w");
    if (!report) {
        std::perror(("kovrin_bench_measure: " + reportName).c_str());
        return 2;
    }
    std::fflush(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("kovrin_bench_measure: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "kovrin_bench_measure: %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("kovrin_bench_measure: wait4");
            return 2;
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const long long cpu =
        (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000LL +
        (static_cast<long long>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000LL;
    std::fprintf(report, "%lld %ld %d %lld\n",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()),
                 usage.ru_maxrss, code, cpu);
    return std::fclose(report) == 0 ? 0 : 2;
}
