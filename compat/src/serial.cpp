#include "compat/serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <map>
#include <mutex>

#include "compat/clock.h"
#include "compat/send_all.h"
#include "compat/socket.h"
#include "compat/unique_fd.h"

namespace compat {

namespace {

constexpr uint32_t kMaxDword = 0xFFFFFFFFu;

// Time-out records of the open ports. A port never given one has all fields 0 (no time-outs).
std::mutex g_timeoutLock;
std::map<int, CommTimeouts> g_timeouts;

// Descriptors of ours are never below 3 (0 is no port, -1 a failed open).
bool IsPort(SerialPort h) {
    return h >= 3 && h <= INT32_MAX;
}

int Fd(SerialPort h) {
    return static_cast<int>(h);
}

CommTimeouts TimeoutsOf(int fd) {
    std::lock_guard<std::mutex> lock(g_timeoutLock);
    auto it = g_timeouts.find(fd);
    return it == g_timeouts.end() ? CommTimeouts{} : it->second;
}

void ForgetTimeouts(int fd) {
    std::lock_guard<std::mutex> lock(g_timeoutLock);
    g_timeouts.erase(fd);
}

struct TBaud {
    uint32_t dwRate;
    speed_t speed;
};
constexpr TBaud kBauds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

bool SpeedOf(uint32_t rate, speed_t* speed) {
    for (const TBaud& b : kBauds) {
        if (b.dwRate == rate) {
            *speed = b.speed;
            return true;
        }
    }
    return false;
}

uint32_t RateOf(speed_t speed) {
    for (const TBaud& b : kBauds) {
        if (b.speed == speed) {
            return b.dwRate;
        }
    }
    return 0;
}

bool MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        return false;
    }
    cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // Reads never wait inside the driver: waiting is done with poll and the time-out record.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

// Time left until deadline (ms since the monotonic clock's start); -1 for no deadline.
int64_t Left(uint64_t deadline, bool limited) {
    if (!limited) {
        return -1;
    }
    const uint64_t now = RealMonotonicMs();
    return now >= deadline ? 0 : static_cast<int64_t>(deadline - now);
}

int64_t Shorter(int64_t a, int64_t b) {
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return a < b ? a : b;
}

// Reads what is waiting, at most len bytes. Returns the count, 0 when nothing is waiting, or -1
// on an error (errno kept). A line that hung up (its device is gone) is an error too.
ssize_t ReadWaiting(int fd, uint8_t* buf, uint32_t len) {
    for (;;) {
        const ssize_t n = read(fd, buf, len);
        if (n > 0) {
            return n;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        // Nothing to read: either nothing came yet or the line hung up.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            errno = EIO;
            return -1;
        }
        return 0;
    }
}

// One read with the Windows COMMTIMEOUTS rules:
// - interval MAXDWORD, both total fields 0: return at once with what is waiting;
// - interval MAXDWORD, multiplier MAXDWORD, 0 < constant < MAXDWORD: return at once with what is
//   waiting, else wait up to constant ms for the first bytes and return them;
// - otherwise the read ends when len bytes are in, when the total time (multiplier × len +
//   constant, no limit when both are 0) has passed, or when more than interval ms pass between
//   two arrivals once the first bytes are in (interval 0: no interval limit).
// A time-out is not an error: the read succeeds with the bytes it has.
bool TimedRead(int fd, uint8_t* buf, uint32_t len, uint32_t* got) {
    const CommTimeouts to = TimeoutsOf(fd);
    *got = 0;
    if (to.readIntervalTimeout == kMaxDword) {
        const bool waitFirst = to.readTotalTimeoutMultiplier == kMaxDword &&
                               to.readTotalTimeoutConstant > 0 &&
                               to.readTotalTimeoutConstant < kMaxDword;
        if (waitFirst || (to.readTotalTimeoutMultiplier == 0 && to.readTotalTimeoutConstant == 0)) {
            ssize_t n = ReadWaiting(fd, buf, len);
            if (n == 0 && waitFirst) {
                const PollResult r = PollOne(fd, POLLIN, to.readTotalTimeoutConstant);
                if (r == PollResult::Error) {
                    return false;
                }
                n = r == PollResult::Ready ? ReadWaiting(fd, buf, len) : 0;
            }
            if (n < 0) {
                return false;
            }
            *got = static_cast<uint32_t>(n);
            return true;
        }
    }
    const uint64_t total =
        static_cast<uint64_t>(to.readTotalTimeoutMultiplier) * len + to.readTotalTimeoutConstant;
    const bool limited = total > 0;
    const uint64_t deadline = RealMonotonicMs() + total;
    const bool interval = to.readIntervalTimeout > 0 && to.readIntervalTimeout < kMaxDword;
    while (*got < len) {
        const ssize_t n = ReadWaiting(fd, buf + *got, len - *got);
        if (n < 0) {
            return false;
        }
        if (n > 0) {
            *got += static_cast<uint32_t>(n);
            continue;
        }
        int64_t wait = Left(deadline, limited);
        if (interval && *got > 0) {
            wait = Shorter(wait, to.readIntervalTimeout);
        }
        if (wait == 0) {
            break;
        }
        const PollResult r = PollOne(fd, POLLIN, wait);
        if (r == PollResult::TimedOut) {
            break;
        }
        if (r == PollResult::Error) {
            return false;
        }
    }
    return true;
}

// One write: all bytes, or as many as the total write time (multiplier × len + constant, no
// limit when both are 0) allows. A time-out is not an error: the count tells what went out.
bool TimedWrite(int fd, const uint8_t* buf, uint32_t len, uint32_t* written) {
    const CommTimeouts to = TimeoutsOf(fd);
    const uint64_t total =
        static_cast<uint64_t>(to.writeTotalTimeoutMultiplier) * len + to.writeTotalTimeoutConstant;
    SendLimits limits;
    if (total > 0) {
        limits.totalMs = static_cast<int64_t>(total);
    }
    const SendResult r = WriteAll(fd, buf, len, limits);
    *written = static_cast<uint32_t>(r.sent);
    return r.Complete() || r.error == EAGAIN || r.error == EWOULDBLOCK;
}

}  // namespace

SerialPort SerialOpen(const char* prefix, unsigned number) {
    char path[256];
    const int len =
        std::snprintf(path, sizeof(path), "%s%u", prefix == nullptr ? "" : prefix, number);
    if (len <= 0 || static_cast<size_t>(len) >= sizeof(path)) {
        return kNoSerialPort;
    }
    // Non-blocking: the open does not wait for a carrier, and reads and writes wait with poll.
    UniqueFd fd(MoveAboveStdio(open(path, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK)));
    if (!fd) {
        return kNoSerialPort;
    }
    // Exclusive: no other open of the device (TIOCEXCL), and no other holder of its lock, which
    // also keeps out a second open by a privileged process that TIOCEXCL lets through.
    if (!isatty(fd.Get()) || flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 ||
        ioctl(fd.Get(), TIOCEXCL) != 0 || !MakeRaw(fd.Get())) {
        return kNoSerialPort;
    }
    ForgetTimeouts(fd.Get());
    return fd.Release();
}

bool SerialClose(SerialPort h) {
    if (!IsPort(h)) {
        return false;
    }
    ForgetTimeouts(Fd(h));
    ioctl(Fd(h), TIOCNXCL);
    return close(Fd(h)) == 0;
}

bool SerialRead(SerialPort h, uint8_t* buf, uint32_t len, uint32_t* got) {
    if (buf == nullptr || len == 0 || !IsPort(h)) {
        return false;
    }
    uint32_t count = 0;
    const bool ok = TimedRead(Fd(h), buf, len, &count);
    if (got != nullptr) {
        *got = count;
    }
    return ok;
}

bool SerialWrite(SerialPort h, const uint8_t* buf, uint32_t len, uint32_t* written) {
    if ((buf == nullptr && len > 0) || !IsPort(h)) {
        return false;
    }
    uint32_t count = 0;
    const bool ok = len == 0 || TimedWrite(Fd(h), buf, len, &count);
    if (written != nullptr) {
        *written = count;
    }
    return ok;
}

bool SerialGetTimeouts(SerialPort h, CommTimeouts* timeouts) {
    if (timeouts == nullptr || !IsPort(h) || !isatty(Fd(h))) {
        return false;
    }
    *timeouts = TimeoutsOf(Fd(h));
    return true;
}

bool SerialSetTimeouts(SerialPort h, const CommTimeouts* timeouts) {
    if (timeouts == nullptr || !IsPort(h) || !isatty(Fd(h))) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_timeoutLock);
    g_timeouts[Fd(h)] = *timeouts;
    return true;
}

bool SerialGetState(SerialPort h, CommState* state) {
    termios t{};
    if (state == nullptr || !IsPort(h) || tcgetattr(Fd(h), &t) != 0) {
        return false;
    }
    state->baudRate = RateOf(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
        case CS5:
            state->byteSize = 5;
            break;
        case CS6:
            state->byteSize = 6;
            break;
        case CS7:
            state->byteSize = 7;
            break;
        default:
            state->byteSize = 8;
            break;
    }
    state->parity = (t.c_cflag & PARENB) == 0 ? 0 : ((t.c_cflag & PARODD) != 0 ? 1 : 2);
    state->stopBits = (t.c_cflag & CSTOPB) != 0 ? 2 : 0;
    return true;
}

bool SerialSetState(SerialPort h, const CommState* state) {
    termios t{};
    if (state == nullptr || !IsPort(h) || tcgetattr(Fd(h), &t) != 0) {
        return false;
    }
    const termios before = t;
    speed_t speed = B0;
    if (!SpeedOf(state->baudRate, &speed) || cfsetispeed(&t, speed) != 0 ||
        cfsetospeed(&t, speed) != 0) {
        return false;
    }
    tcflag_t size = 0;
    switch (state->byteSize) {
        case 5:
            size = CS5;
            break;
        case 6:
            size = CS6;
            break;
        case 7:
            size = CS7;
            break;
        case 8:
            size = CS8;
            break;
        default:
            return false;
    }
    tcflag_t parity = 0;
    switch (state->parity) {
        case 0:
            break;
        case 1:
            parity = PARENB | PARODD;
            break;
        case 2:
            parity = PARENB;
            break;
        default:
            return false;
    }
    if (state->stopBits != 0 && state->stopBits != 2) {
        return false;  // one and a half stop bits do not exist here
    }
    constexpr tcflag_t kFrame = CSIZE | PARENB | PARODD | CSTOPB;
    t.c_cflag &= ~kFrame;
    t.c_cflag |= size | parity | (state->stopBits == 2 ? CSTOPB : 0);
    if (tcsetattr(Fd(h), TCSANOW, &t) != 0) {
        return false;
    }
    // tcsetattr succeeds when any part was taken; a driver that cannot do the rest (a
    // pseudo-terminal always runs 8 bits without parity) leaves the line as it was instead.
    termios now{};
    if (tcgetattr(Fd(h), &now) != 0 || (now.c_cflag & kFrame) != (t.c_cflag & kFrame) ||
        cfgetospeed(&now) != speed) {
        tcsetattr(Fd(h), TCSANOW, &before);
        return false;
    }
    return true;
}

bool SerialClearError(SerialPort h, uint32_t* errors, CommStat* stat) {
    if (errors == nullptr || stat == nullptr || !IsPort(h)) {
        return false;
    }
    int in = 0;
    int out = 0;
    if (ioctl(Fd(h), FIONREAD, &in) != 0 || ioctl(Fd(h), TIOCOUTQ, &out) != 0) {
        return false;
    }
    // Line errors are not latched by the driver here, so there are none to report and clear.
    *errors = 0;
    stat->inQueue = in < 0 ? 0 : static_cast<uint32_t>(in);
    stat->outQueue = out < 0 ? 0 : static_cast<uint32_t>(out);
    return true;
}

bool SerialEscape(SerialPort h, uint32_t func) {
    if (!IsPort(h)) {
        return false;
    }
    int bits = 0;
    switch (func) {
        case kSetRts:
            bits = TIOCM_RTS;
            return ioctl(Fd(h), TIOCMBIS, &bits) == 0;
        case kClrRts:
            bits = TIOCM_RTS;
            return ioctl(Fd(h), TIOCMBIC, &bits) == 0;
        case kSetDtr:
            bits = TIOCM_DTR;
            return ioctl(Fd(h), TIOCMBIS, &bits) == 0;
        case kClrDtr:
            bits = TIOCM_DTR;
            return ioctl(Fd(h), TIOCMBIC, &bits) == 0;
        case kSetBreak:
            return ioctl(Fd(h), TIOCSBRK) == 0;
        case kClrBreak:
            return ioctl(Fd(h), TIOCCBRK) == 0;
        default:
            return false;
    }
}

bool SerialPurge(SerialPort h, uint32_t flags) {
    if (!IsPort(h)) {
        return false;
    }
    // Reads and writes here are never left running in the background, so the abort flags have
    // nothing to stop; the clear flags discard the driver's queues.
    const bool rx = (flags & kPurgeRxClear) != 0;
    const bool tx = (flags & kPurgeTxClear) != 0;
    if (!rx && !tx) {
        return true;
    }
    const int queue = rx && tx ? TCIOFLUSH : (rx ? TCIFLUSH : TCOFLUSH);
    return tcflush(Fd(h), queue) == 0;
}

}  // namespace compat
