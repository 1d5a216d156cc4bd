/*
 * Installs and removes the systemd unit of the drive access service and runs systemctl for it.
 * installService finds its own executable and checks the unit folder. It then writes the text of
 * unitFileText without replacing any existing file, runs daemon-reload and enable, and deletes the
 * file again if either fails. removeService requires the unit file, stops a running unit while
 * printing progress, then disables it, deletes the file and reloads. Every systemctl call goes
 * through runCommand, which spawns through PATH, collects standard output and waits for the exit
 * status; ServiceManager supplies the folder and the systemctl program.
 */
#include "driveaccess/servicecontrol.h"

#include "driveaccess/logging.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// environ is handed to posix_spawnp, so each command gets this process's environment, including
// the PATH used for the lookup.
extern char** environ;

namespace cv::driveaccess {

namespace {

// A started command: when spawning failed, pid is -1 and spawnError holds the error number.
struct Child
{
    pid_t pid = -1;
    int stdoutFd = -1; // -1: output not captured
    int spawnError = 0;
};

Child spawnCommand(const std::string& program, const std::vector<std::string>& args, bool captureOutput)
{
    Child child;
    int pipeFds[2] = {-1, -1};
    // Both pipe ends carry O_CLOEXEC so the command keeps neither; the dup2 action gives it a
    // stdout copy without that flag.
    if (captureOutput && ::pipe2(pipeFds, O_CLOEXEC) != 0) {
        child.spawnError = errno;
        return child;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (captureOutput)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // The command must not inherit blocked signals from the debug console.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    // posix_spawnp returns an error number instead of setting errno, so rc itself is stored as
    // spawnError.
    const int rc = ::posix_spawnp(&child.pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end, so a read returns 0 once the command and
    // everything sharing its stdout have finished.
    if (captureOutput)
        ::close(pipeFds[1]);
    if (rc != 0) {
        child.spawnError = rc;
        child.pid = -1;
        if (captureOutput)
            ::close(pipeFds[0]);
        return child;
    }
    child.stdoutFd = captureOutput ? pipeFds[0] : -1;
    return child;
}

int exitStatusOf(int status)
{
    // Only a normal exit has a status; a command ended by a signal yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int waitFor(pid_t pid)
{
    int status = 0;
    // Interrupted waits are retried; any other waitpid failure is reported like an abnormal exit
    // (-1).
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return exitStatusOf(status);
}

std::string describe(const std::string& program, const std::vector<std::string>& args)
{
    std::string text = program;
    for (const auto& a : args)
        text += " " + a;
    return text;
}

// "%s (0x%x)" for a command that could not be run or did not succeed.
std::string commandError(const CommandResult& r, const std::string& program,
                         const std::vector<std::string>& args)
{
    if (r.spawnError)
        return errorText(r.spawnError);
    char buf[600];
    // A status of -1 prints as 0xff; status 3 prints "status 3 (0x3)".
    const unsigned code = r.exitStatus < 0 ? 0xFFu : static_cast<unsigned>(r.exitStatus);
    std::snprintf(buf, sizeof buf, "%s exited with status %d (0x%x)", describe(program, args).c_str(),
                  r.exitStatus, code);
    return buf;
}

std::string trimmed(std::string s)
{
    // Strips trailing line ends and blanks, so systemctl's "active\n" compares equal to "active".
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// Quotes a path for ExecStart: "%" and "$" would be expanded by systemd.
std::string execQuoted(const std::string& path)
{
    // For /opt/a%b$c the result is "/opt/a%%b$$c"; quotes and backslashes get a leading backslash,
    // and the outer quotes keep a path with blanks one argument.
    std::string out = "\"";
    for (char c : path) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out + "\"";
}

int checkUnitDir(const std::string& dir)
{
    // The folder must exist, be a directory and allow creating entries (write and search
    // permission); otherwise its error number is returned.
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0)
        return errno;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return errno;
    return 0;
}

// Writes the unit file completely beside its final name and links it in,
// never replacing an existing one.
int writeUnitFile(const std::string& dir, const std::string& path, const std::string& text)
{
    // mkstemp replaces the XXXXXX and creates the file with mode 0600, hence the fchmod to 0644 so
    // every user can read the unit.
    std::string tmp = dir + "/.QKDAccess.service.XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0)
        return errno;
    int err = 0;
    if (::fchmod(fd, 0644) != 0)
        err = errno;
    std::size_t done = 0;
    // Short writes continue where they stopped, and EINTR is retried.
    while (!err && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR)
            err = errno;
        else if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    if (!err && ::fsync(fd) != 0)
        err = errno;
    if (::close(fd) != 0 && !err)
        err = errno;
    // link fails with EEXIST when the unit name is taken, so an existing unit stays untouched;
    // once mkstemp succeeded, the temporary name is removed on every path.
    if (!err && ::link(tmp.c_str(), path.c_str()) != 0)
        err = errno;
    ::unlink(tmp.c_str());
    return err;
}

std::string ownProgramPath(int& err)
{
    char buf[PATH_MAX + 1];
    // readlink does not add a terminator and reads at most PATH_MAX bytes, so the terminator at
    // buf[n] fits in the PATH_MAX+1 buffer.
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n < 0) {
        err = errno;
        return {};
    }
    buf[n] = '\0';
    err = 0;
    return buf;
}

bool isRunningState(const std::string& state)
{
    // States in which the unit still has, or is changing, a running process; "inactive", "failed"
    // and any other text count as not running.
    return state == "active" || state == "activating" || state == "reloading" || state == "deactivating";
}

} // namespace

ServiceManager ServiceManager::fromEnvironment()
{
    ServiceManager m;
    // An unset or empty variable keeps the default.
    if (const char* dir = std::getenv("CORVANE_UNIT_DIR"); dir && *dir)
        m.unitDir = dir;
    if (const char* ctl = std::getenv("CORVANE_SYSTEMCTL"); ctl && *ctl)
        m.systemctl = ctl;
    return m;
}

CommandResult runCommand(const std::string& program, const std::vector<std::string>& args)
{
    CommandResult r;
    const Child child = spawnCommand(program, args, true);
    if (child.spawnError) {
        r.spawnError = child.spawnError;
        return r;
    }
    char buf[512];
    for (;;) {
        // Output is read to end of file before waiting, so a command that writes more than the
        // pipe holds is not left blocked; EINTR is retried, and any other read error ends the
        // reading.
        const ssize_t n = ::read(child.stdoutFd, buf, sizeof buf);
        if (n > 0)
            r.output.append(buf, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(child.stdoutFd);
    r.exitStatus = waitFor(child.pid);
    return r;
}

std::string unitFileText(const std::string& programPath)
{
    return "[Unit]\n"
           "Description=Corvane Backup optical drive access service\n"
           "\n"
           "[Service]\n"
           "Type=notify\n"
           "ExecStart=" +
           execQuoted(programPath) +
           "\n"
           "User=root\n"
           "Restart=on-failure\n"
           "RestartSec=2\n"
           "RuntimeDirectory=QKDAccess\n"
           "RuntimeDirectoryMode=0755\n"
           "UMask=0022\n"
           "# It only rewrites ACLs of device nodes it owns as root and reads sysfs:\n"
           "# no network, no other devices, a read-only system.\n"
           "CapabilityBoundingSet=CAP_FOWNER\n"
           "NoNewPrivileges=yes\n"
           "ProtectSystem=strict\n"
           "ProtectHome=yes\n"
           "PrivateTmp=yes\n"
           "PrivateNetwork=yes\n"
           "PrivateIPC=yes\n"
           "DevicePolicy=closed\n"
           "DeviceAllow=block-sr r\n"
           "DeviceAllow=char-sg r\n"
           "ProtectKernelTunables=yes\n"
           "ProtectKernelModules=yes\n"
           "ProtectKernelLogs=yes\n"
           "ProtectControlGroups=yes\n"
           "ProtectClock=yes\n"
           "ProtectHostname=yes\n"
           "ProtectProc=invisible\n"
           "RestrictAddressFamilies=AF_UNIX\n"
           "RestrictNamespaces=yes\n"
           "RestrictRealtime=yes\n"
           "RestrictSUIDSGID=yes\n"
           "LockPersonality=yes\n"
           "MemoryDenyWriteExecute=yes\n"
           "SystemCallArchitectures=native\n"
           "SystemCallFilter=@system-service\n"
           "SystemCallErrorNumber=EPERM\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

int installService(const ServiceManager& manager, std::FILE* out)
{
    int err = 0;
    const std::string program = ownProgramPath(err);
    if (err) {
        std::fprintf(out, "Unable to install %s - %s\n", kServiceName, errorText(err).c_str());
        return 1;
    }
    // Order: own path, unit folder, unit file, then daemon-reload and enable; each failure prints
    // a line and returns exit code 1.
    if ((err = checkUnitDir(manager.unitDir))) {
        std::fprintf(out, "OpenSCManager failed - %s\n", errorText(err).c_str());
        return 1;
    }
    const std::string unitPath = manager.unitDir + "/" + kUnitName;
    if ((err = writeUnitFile(manager.unitDir, unitPath, unitFileText(program)))) {
        std::fprintf(out, "CreateService failed - %s\n", errorText(err).c_str());
        return 1;
    }
    // Registered means: the manager knows the unit and starts it at boot.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"daemon-reload"}, std::vector<std::string>{"enable", kUnitName}}) {
        // If either systemctl call fails, the written unit file is deleted and the manager
        // reloaded, so the unit is not left half registered.
        const CommandResult r = runCommand(manager.systemctl, args);
        if (!r.ok()) {
            std::fprintf(out, "CreateService failed - %s\n",
                         commandError(r, manager.systemctl, args).c_str());
            ::unlink(unitPath.c_str());
            runCommand(manager.systemctl, {"daemon-reload"});
            return 1;
        }
    }
    std::fprintf(out, "%s installed.\n", kServiceName);
    return 0;
}

int removeService(const ServiceManager& manager, std::FILE* out)
{
    if (int err = checkUnitDir(manager.unitDir)) {
        std::fprintf(out, "OpenSCManager failed - %s\n", errorText(err).c_str());
        return 1;
    }
    const std::string unitPath = manager.unitDir + "/" + kUnitName;
    struct stat st;
    // lstat requires the unit file (or a link of that name) to exist before anything is stopped or
    // disabled.
    if (::lstat(unitPath.c_str(), &st) != 0) {
        std::fprintf(out, "OpenService failed - %s\n", errorText(errno).c_str());
        return 1;
    }

    const CommandResult state = runCommand(manager.systemctl, {"is-active", kUnitName});
    // If is-active cannot be started, the stop step is skipped and removal goes on.
    if (state.spawnError == 0 && isRunningState(trimmed(state.output))) {
        // stop runs without captured output and is polled with WNOHANG every 100 ms, printing a
        // dot each full second (every 10 polls), until it exits or waitpid fails other than by
        // EINTR.
        const Child stop = spawnCommand(manager.systemctl, {"stop", kUnitName}, false);
        if (stop.spawnError == 0) {
            std::fprintf(out, "Stopping %s.", kServiceName);
            std::fflush(out);
            int status = 0;
            int waitedMs = 0;
            for (;;) {
                const pid_t done = ::waitpid(stop.pid, &status, WNOHANG);
                if (done == stop.pid || (done < 0 && errno != EINTR))
                    break;
                ::usleep(100 * 1000);
                if ((waitedMs += 100) % 1000 == 0) {
                    std::fputc('.', out);
                    std::fflush(out);
                }
            }
            // The printed outcome comes from a new is-active query, not from the exit status of
            // stop.
            const CommandResult after = runCommand(manager.systemctl, {"is-active", kUnitName});
            if (after.spawnError == 0 && !isRunningState(trimmed(after.output)))
                std::fprintf(out, "\n%s stopped.\n", kServiceName);
            else
                std::fprintf(out, "\n%s failed to stop.\n", kServiceName);
        }
    }

    const std::vector<std::string> disable{"disable", kUnitName};
    // A failing disable returns 1 and keeps the unit file; a failed stop does not prevent the
    // disable.
    const CommandResult disabled = runCommand(manager.systemctl, disable);
    if (!disabled.ok()) {
        std::fprintf(out, "DeleteService failed - %s\n",
                     commandError(disabled, manager.systemctl, disable).c_str());
        return 1;
    }
    if (::unlink(unitPath.c_str()) != 0) {
        std::fprintf(out, "DeleteService failed - %s\n", errorText(errno).c_str());
        return 1;
    }
    // A failed reload after the deletion is only reported on stderr; the removal still returns 0.
    const CommandResult reload = runCommand(manager.systemctl, {"daemon-reload"});
    if (!reload.ok())
        std::fprintf(stderr, "%s\n", commandError(reload, manager.systemctl, {"daemon-reload"}).c_str());
    std::fprintf(out, "%s removed.\n", kServiceName);
    return 0;
}

} // namespace cv::driveaccess
