/*
 * Starts the built program in a child process with its output going to two files in a fresh
 * directory, waits for it and returns its status with both texts. The plain runs fork, prepare the
 * child and collect the result directly; the signalled run follows the child's system calls in
 * between. The output is read only once the child has ended, so it is complete. The remaining
 * functions handle files, folders and text for the tests that compare results.
 */
#include "support/run_tool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kolvane_test {

ToolRun run_kolvane(const std::vector<std::string>& args, const std::string& cwd) {
    // The directory change happens in the child, so the test program keeps its own; a failed
    // change gives status 127.
    return run_kolvane_with(args, [&] { return cwd.empty() || chdir(cwd.c_str()) == 0; });
}

namespace {

// Forks; the child sends its output to the two files, lets in_child prepare
// it and runs the program. Returns the child's pid.
pid_t start_kolvane(const std::vector<std::string>& args, const std::function<bool()>& in_child,
                    const std::string& out_path, const std::string& err_path) {
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Opened before in_child runs, because that may change the directory, user or limits the
        // child has.
        int o = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        // _exit skips the exit handlers and the stdio buffers inherited from the test program,
        // which would otherwise run or be printed twice.
        if (!in_child()) _exit(127);
        std::vector<char*> argv;
        std::string prog = KOLVANE_BINARY;
        argv.push_back(prog.data());
        // execv wants writable char pointers, so they point into a copy that lives until the
        // program replaces this process.
        std::vector<std::string> copy = args;
        for (std::string& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(prog.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

ToolRun finish_run(pid_t pid, const std::string& out_path, const std::string& err_path) {
    int status = 0;
    waitpid(pid, &status, 0);
    ToolRun r;
    // A death by signal is reported as 128 plus its number, as shells do: SIGTERM (15) gives 143.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

}  // namespace

ToolRun run_kolvane_signalled_at_first_write(const std::vector<std::string>& args, const std::string& cwd,
                                             int signal) {
#if defined(__x86_64__)
    std::string dir = make_temp_dir();
    std::string out_path = dir + "/stdout", err_path = dir + "/stderr";
    pid_t pid = start_kolvane(args, [&] {
        // Stops at the exec, for the parent to follow the system calls.
        return ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 && chdir(cwd.c_str()) == 0;
    }, out_path, err_path);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return finish_run(pid, out_path, err_path);
    // TRACESYSGOOD adds 0x80 to the stop signal of system calls, which tells them from a real
    // SIGTRAP; EXITKILL ends the child if the test program dies.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    // Only the main thread is traced: it is the one that writes the files.
    bool entering = true;
    long passed_on = 0;  // a signal the program received, handed on to it
    while (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(passed_on)) == 0 &&
           waitpid(pid, &status, 0) == pid) {
        passed_on = 0;
        if (!WIFSTOPPED(status)) return ToolRun{77, "", "the program ended before it wrote a file"};
        // A stop for an ordinary signal is no system call stop: the signal is kept for the next
        // resume, and entering must not flip.
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            passed_on = WSTOPSIG(status);
            continue;
        }
        user_regs_struct regs{};
        ptrace(PTRACE_GETREGS, pid, nullptr, &regs);
        // orig_rax holds the call's number and rdi its first argument, here the file descriptor.
        // Only the entry stop counts, as the write has not happened yet.
        if (entering && regs.orig_rax == SYS_write && regs.rdi > 2) {
            // The write goes ahead; the signal, aimed at this thread, comes
            // as soon as it returns.
            syscall(SYS_tgkill, pid, pid, signal);
            // Detached before waiting, so that finish_run's waitpid sees the program's end and not
            // another trace stop.
            ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
            return finish_run(pid, out_path, err_path);
        }
        // Each system call stops twice, on entry and on return.
        entering = !entering;
    }
    // Reached when tracing breaks off; the child is killed and then waited for, so that it does
    // not linger.
    kill(pid, SIGKILL);
    finish_run(pid, out_path, err_path);
#else
    (void)args, (void)cwd, (void)signal;
#endif
    return ToolRun{77, "", "cannot trace the program here"};
}

ToolRun run_kolvane_with(const std::vector<std::string>& args, const std::function<bool()>& in_child) {
    std::string dir = make_temp_dir();
    std::string out_path = dir + "/stdout", err_path = dir + "/stderr";
    return finish_run(start_kolvane(args, in_child, out_path, err_path), out_path, err_path);
}

std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, so templ then holds the
    // real name.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/kolvane-test-XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return templ;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool file_exists(const std::string& path) {
    struct stat st{};
    // True for a folder as well; a symbolic link counts by its target.
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> folder_names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    // A folder that cannot be opened gives an empty list.
    while (dirent* e = d ? readdir(d) : nullptr) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string picture_path(const std::string& file) {
    return std::string(KOLVANE_SOURCE_DIR) + "/examples/pictures/" + file;
}

std::string without_calc_time(const std::string& out) {
    std::istringstream in(out);
    std::string line, kept;
    // Each kept line gets a newline, so text without a final one gains it: "a\nb" becomes
    // "a\nb\n".
    while (std::getline(in, line))
        if (line.rfind("calc.time: ", 0) != 0) kept += line + "\n";
    return kept;
}

std::string fingerprint(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    // Unsigned bytes keep the result the same whether char is signed or not; the product wraps
    // modulo 2^64.
    for (unsigned char ch : bytes) {
        h ^= ch;
        h *= 1099511628211ull;
    }
    // Sixteen digits and the terminating zero; the zero padding keeps the length fixed for small
    // values.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace kolvane_test
