#include "host/unix_signals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::host {

namespace {

int s_pipe[2] = { -1, -1 };
const int kSignals[] = { SIGTERM, SIGINT, SIGHUP };
// Set once the loop has taken a signal and started the teardown. Lock-free, so the handler may
// read it.
std::atomic<bool> s_teardownStarted { false };
static_assert(std::atomic<bool>::is_always_lock_free);

// The names signalName() gives, as fixed texts a signal handler may write; null for others.
const char* knownSignalName(int number)
{
    switch (number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return nullptr;
    }
}

void writeToStandardError(const char* text)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

void sayAgain(int number)
{
    // Only what a signal handler may call: fixed texts and write().
    const char* name = knownSignalName(number);
    writeToStandardError("app_corvane: ");
    writeToStandardError(name ? name : "signal");
    writeToStandardError(" again; ending without waiting for the teardown.\n");
}

void onSignal(int number)
{
    // A signal after the teardown has started is sent because that teardown hangs; it ends the
    // program here and now, since a hanging teardown may be one that holds the UI loop. Signals
    // that arrive together (a logout's SIGTERM and a closing terminal's SIGHUP) are one request.
    if (s_teardownStarted.load()) {
        sayAgain(number);
        ::_exit(128 + number);
    }
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Nothing to do when the pipe is full: a termination is already pending.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject* parent)
    : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_pipe) != 0)
        return;
    s_teardownStarted = false;
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::drain);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    if (s_pipe[0] < 0)
        return;
    for (int number : kSignals)
        ::signal(number, SIG_DFL);
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

QString signalName(int signalNumber)
{
    if (const char* name = knownSignalName(signalNumber))
        return QString::fromLatin1(name);
    return QStringLiteral("signal %1").arg(signalNumber);
}

void UnixSignalWatcher::drain()
{
    unsigned char byte = 0;
    int last = 0;
    while (::read(s_pipe[0], &byte, 1) == 1)
        last = byte;
    if (last == 0)
        return;
    s_teardownStarted = true;
    emit terminationRequested(last);
}

} // namespace corvane::host
