/*
 * Gives the tests a session bus and Secret Service of their own. Bus is built once per process: it
 * writes a bus configuration into a temporary folder, spawns dbus-run-session, waits for the bus
 * socket and points DBUS_SESSION_BUS_ADDRESS at it. The same folder serves as HOME, data and
 * runtime folder for gnome-keyring-daemon. PrivateKeyring needs that bus first, then starts the
 * daemon, feeds it the password and polls the bus until the secrets name is owned. stop() and
 * lock() talk to the same bus through dbus-send.
 */
#include "PrivateKeyring.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

// The process environment, passed whole to posix_spawnp.
extern char **environ;

namespace ll::test {

namespace {

// Written once to the daemon's standard input in start().
const char kPassword[] = "private keyring of the tests";
// The collection that lock() locks.
const QString kCollection = QStringLiteral("/org/freedesktop/secrets/collection/login");

// No <standard_session_servicedirs/>: nothing is started on demand, so a stopped keyring
// daemon stays stopped.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// One bus for the whole process, made on first use. Its dbus-run-session reads a pipe whose
// other end this process never closes: when the process ends, however it ends, the bus ends.
struct Bus {
    // Holds the socket, the configuration and the keyring's data and run folders; QTemporaryDir
    // deletes it when the static Bus is destroyed.
    QTemporaryDir dir;
    // Empty on success; each PrivateKeyring copies it into its own error.
    QString error;

    Bus()
    {
        const QString socket = dir.filePath(QStringLiteral("bus"));
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
            error = QStringLiteral("cannot write the bus configuration");
            return;
        }
        // %1 in the configuration becomes the socket path, so the bus listens in the temporary
        // folder.
        file.write(QString::fromLatin1(kBusConfig).arg(socket).toUtf8());
        file.close();
        int ends[2];
        // O_CLOEXEC keeps both ends out of later children such as dbus-send and the daemon. The
        // spawned child still gets the read end, as its standard input through the dup2.
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            error = QStringLiteral("cannot make a pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const QByteArray option = "--config-file=" + QFile::encodeName(config);
        // cat is the program dbus-run-session runs for the session; it reads standard input (the
        // pipe) and keeps the session alive while it runs.
        char *argv[] = {const_cast<char *>("dbus-run-session"), const_cast<char *>(option.constData()),
                        const_cast<char *>("--"), const_cast<char *>("cat"), nullptr};
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, "dbus-run-session", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[0]);
        if (rc != 0) {
            ::close(ends[1]);
            error = QStringLiteral("dbus-run-session could not be started");
            return;
        }
        // ends[1] stays open for the life of the process.
        const QDeadlineTimer deadline(20000);
        // The socket file appears once the bus listens; checked every 20 ms for up to 20 seconds.
        while (!QFileInfo::exists(socket) && !deadline.hasExpired())
            QThread::msleep(20);
        if (!QFileInfo::exists(socket)) {
            error = QStringLiteral("the private session bus did not start");
            return;
        }
        // Set in this process's own environment, so dbus-send calls and processes started later
        // reach this bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(socket));
        QDir(dir.path()).mkpath(QStringLiteral("data"));
        QDir(dir.path()).mkpath(QStringLiteral("run"));
        // Owner-only access for the runtime folder.
        QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

Bus &bus()
{
    // A function-local static: built on the first call only, and once per process even when
    // several PrivateKeyring objects are made.
    static Bus made;
    return made;
}

// dbus-send on the private bus; its output, or a null string when it failed.
QString busCall(const QStringList &arguments)
{
    QProcess call;
    call.start(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply")} + arguments);
    // A timeout or a non-zero exit gives a null string, which lock() reports as failure.
    if (!call.waitForFinished(10000) || call.exitCode() != 0)
        return {};
    return QString::fromUtf8(call.readAllStandardOutput());
}

bool secretServiceRunning()
{
    // With --print-reply, dbus-send prints "boolean true" only when some process owns the secrets
    // name.
    return busCall({QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                    QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:org.freedesktop.secrets")})
        .contains(QLatin1String("boolean true"));
}

} // namespace

PrivateKeyring::PrivateKeyring()
{
    // A bus error is kept and the daemon is not started; otherwise a failed start() gives the
    // daemon message.
    m_error = bus().error;
    if (m_error.isEmpty() && !start())
        m_error = QStringLiteral("gnome-keyring-daemon did not start on the private bus");
}

PrivateKeyring::~PrivateKeyring()
{
    stop();
}

bool PrivateKeyring::start()
{
    const QString home = bus().dir.path();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and the XDG folders point into the temporary folder, so the daemon makes and opens its
    // keyrings there.
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), QDir(home).filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir(home).filePath(QStringLiteral("run")));
    m_daemon = std::make_unique<QProcess>();
    m_daemon->setProcessEnvironment(env);
    m_daemon->setStandardOutputFile(QProcess::nullDevice());
    m_daemon->setStandardErrorFile(QProcess::nullDevice());
    // --foreground keeps the daemon as this QProcess's child, so stop() can signal it. --unlock
    // has it read the unlock password from standard input.
    m_daemon->start(QStringLiteral("gnome-keyring-daemon"),
                    {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    if (!m_daemon->waitForStarted(10000))
        return false;
    // The login keyring is made, or opened, with this password.
    m_daemon->write(kPassword);
    // Closing the write channel ends the daemon's input right after the password.
    m_daemon->waitForBytesWritten(10000);
    m_daemon->closeWriteChannel();
    const QDeadlineTimer deadline(20000);
    while (!secretServiceRunning()) {
        // Gives up if 20 seconds pass or the daemon has exited before taking the secrets name.
        if (deadline.hasExpired() || m_daemon->state() != QProcess::Running)
            return false;
        QThread::msleep(50);
    }
    return true;
}

void PrivateKeyring::stop()
{
    // Nothing to do if start() failed early or stop() already ran; the destructor calls this too.
    if (!m_daemon)
        return;
    // Asks the daemon to end first, and kills it if it is still running after 10 seconds.
    m_daemon->terminate();
    if (!m_daemon->waitForFinished(10000))
        m_daemon->kill();
    m_daemon->waitForFinished(10000);
    m_daemon.reset();
    // Waits up to 10 seconds for the secrets name to leave the bus, so later calls see no keyring;
    // it returns quietly even if the name stays.
    const QDeadlineTimer deadline(10000);
    while (secretServiceRunning() && !deadline.hasExpired())
        QThread::msleep(50);
}

bool PrivateKeyring::lock()
{
    // True whenever dbus-send exits 0; the reply is not read.
    return !busCall({QStringLiteral("--dest=org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                     QStringLiteral("org.freedesktop.Secret.Service.Lock"), QStringLiteral("array:objpath:") + kCollection})
                .isNull();
}

} // namespace ll::test
