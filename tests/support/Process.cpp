// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Process.h"

#include "platform/core/Errors.h"

#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Owns std::string copies and a null-terminated char* array into them, the form posix_spawn and
// execv take; pointers are taken only after all strings are stored, since a later push_back could
// move them.
struct TStrings
{
    explicit TStrings(const QStringList& list)
    {
        for (const QString& s : list)
            Storage.push_back(s.toStdString());
        for (std::string& s : Storage)
            Pointers.push_back(s.data());
        Pointers.push_back(nullptr);
    }
    std::vector<std::string> Storage;
    std::vector<char*> Pointers;
};

QString Errno()
{
    return QString::fromLocal8Bit(strerror(errno));
}

// One blocking connect attempt on a fresh socket, closed again at once; true only when connect
// succeeded.
bool Connects(int family, const sockaddr* address, socklen_t length)
{
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = connect(fd, address, length) == 0;
    close(fd);
    return ok;
}

} // namespace

QString Text(const QByteArray& bytes)
{
    return QString::fromLocal8Bit(bytes).trimmed();
}

QByteArray SearchOutput(const TToolResult& result, const QString& base, const QString& filter)
{
    constexpr int kNoSuchObject = 32;
    if (result.Exit == kNoSuchObject)
        return QByteArray();
    if (result.Exit != 0)
        throw EVelmoraError(QStringLiteral("ldapsearch -b \"%1\" \"%2\" ist gescheitert (%3): %4")
                                .arg(base, filter)
                                .arg(result.Exit)
                                .arg(Text(result.Err)));
    return result.Out;
}

QString FindTool(const QString& name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(
            name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/local/sbin")});
    return path;
}

TToolResult RunProgram(const QString& program, const QStringList& args, const QByteArray& input,
                       const QStringList& extraEnvironment)
{
    const QString path = FindTool(program);
    if (path.isEmpty())
        throw EVelmoraError(QStringLiteral("%1 ist nicht installiert").arg(program));
    QStringList env;
    for (char** e = environ; *e; ++e)
        env.append(QString::fromLocal8Bit(*e));
    // LDAPNOINIT would make libldap ignore a given LDAPCONF too, so then only the user's rc file
    // is pointed at a missing path.
    if (!extraEnvironment.filter(QRegularExpression(QStringLiteral("^LDAPCONF="))).isEmpty())
        env.append(QStringLiteral("LDAPRC=/nonexistent"));
    else
        env.append(QStringLiteral("LDAPNOINIT=1"));
    env += extraEnvironment;
    const TStrings argv(QStringList {path} + args);
    const TStrings envp(env);
    int in[2];
    int out[2];
    int err[2];
    // Close-on-exec keeps the child from inheriting our ends of the pipes; with the write end of
    // its stdin open in the child, it would never see end of input. The dup2 copies onto 0, 1 and
    // 2 lose the flag and stay open.
    if (pipe2(in, O_CLOEXEC) != 0)
        throw EVelmoraError(QStringLiteral("pipe: %1").arg(Errno()));
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw EVelmoraError(QStringLiteral("pipe: %1").arg(Errno()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    pid_t pid = 0;
    const int spawned
        = posix_spawn(&pid, argv.Pointers[0], &actions, nullptr, argv.Pointers.data(), envp.Pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the child's ends; holding the write ends of out and err, it would never
    // read end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        for (const int fd : {in[1], out[0], err[0]})
            close(fd);
        throw EVelmoraError(
            QStringLiteral("%1 kann nicht gestartet werden: %2").arg(path, QString::fromLocal8Bit(strerror(spawned))));
    }
    // A password or LDIF: small enough for the pipe, so written before the output is read.
    signal(SIGPIPE, SIG_IGN);
    // An EINTR leaves done unchanged and retries; any other error or a zero write stops feeding.
    // SIGPIPE is ignored above so a child that exits early yields EPIPE here, not the death of the
    // test process.
    for (qsizetype done = 0; done < input.size();) {
        const ssize_t n = write(in[1], input.constData() + done, input.size() - done);
        if (n <= 0 && errno != EINTR)
            break;
        done += n > 0 ? n : 0;
    }
    // Closing gives the child end of input.
    close(in[1]);
    TToolResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    // Both pipes are drained as they fill, so a child writing much to stderr never blocks while we
    // wait on stdout; the loop ends when both have reached end of file.
    while (open > 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.Out : result.Err).append(buffer, n);
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Only reached with a descriptor still open when poll failed.
    for (const pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // A child killed by SIGKILL (9) gives 137.
    result.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

pid_t StartChild(const QStringList& args, const QString& logName, int stdinFd)
{
    const TStrings argv(args);
    const int log = open(QFile::encodeName(logName).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (log < 0 || null < 0)
        throw EVelmoraError(QStringLiteral("%1 kann nicht angelegt werden").arg(logName));
    // stdinFd is only duplicated into the child, never closed here; the caller keeps it.
    const int input = stdinFd >= 0 ? stdinFd : null;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The server ends with the thread that started it.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(126);
        dup2(input, 0);
        dup2(log, 1);
        dup2(log, 2);
        // Every descriptor above stderr is closed so the server holds none of the test's; without
        // close_range the first 1024 are closed one by one.
        if (close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
        execv(argv.Pointers[0], argv.Pointers.data());
        _exit(127);
    }
    // The child has its own copies now; the parent's are no longer needed.
    close(log);
    close(null);
    if (pid < 0)
        throw EVelmoraError(QStringLiteral("%1 kann nicht gestartet werden: %2").arg(args.value(0), Errno()));
    return pid;
}

bool ChildEnded(pid_t pid, int* status)
{
    return waitpid(pid, status, WNOHANG) == pid;
}

void EndChild(pid_t pid, std::chrono::milliseconds bound)
{
    using namespace std::chrono_literals;
    kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    pid_t reaped = 0;
    // Polls every 10 ms; a bound of 2 s allows about 200 checks. A waitpid error (-1) also ends
    // the wait and skips SIGKILL.
    while ((reaped = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    if (reaped == 0) {
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }
}

bool TcpAnswers(const QString& address, int port)
{
    sockaddr_in in {};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton takes only a numeric IPv4 address; a host name gives false.
    if (inet_pton(AF_INET, address.toLatin1().constData(), &in.sin_addr) != 1)
        return false;
    return Connects(AF_INET, reinterpret_cast<const sockaddr*>(&in), sizeof in);
}

bool UnixSocketAnswers(const QString& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // The path must leave room for the zeroed byte after it that ends the name.
    if (bytes.size() >= static_cast<qsizetype>(sizeof address.sun_path))
        return false;
    memcpy(address.sun_path, bytes.constData(), bytes.size());
    return Connects(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}
