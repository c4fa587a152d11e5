// Serial ports on a pseudo-terminal: the slave is opened as a port, the test plays the device
// on the master side.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "compat/unique_fd.h"
#include "jov/jovos.h"
#include "jov/jovsettings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

constexpr uint32_t kMax = 0xFFFFFFFFu;

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time cannot disturb the measured waits.
// Fractions of a millisecond are cut off.
int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A pseudo-terminal whose master the test owns.
class CPty {
public:
    CPty() {
        // O_NOCTTY keeps the terminal from becoming the process's controlling terminal. The slave
        // can be opened only after grantpt and unlockpt, so a failure of either leaves m_slave
        // empty, and Ok() reports it.
        m_master.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!m_master || grantpt(m_master.Get()) != 0 || unlockpt(m_master.Get()) != 0) {
            return;
        }
        const char* name = ptsname(m_master.Get());
        if (name != nullptr) {
            // ptsname may return a static buffer that the next call overwrites, so the name is
            // copied at once.
            m_slave = name;
        }
    }
    bool Ok() const { return m_master.Valid() && !m_slave.empty(); }
    int Master() const { return m_master.Get(); }
    const std::string& Slave() const { return m_slave; }
    // Number of /dev/pts/N, or -1.
    int Number() const {
        const std::string prefix = "/dev/pts/";
        if (m_slave.compare(0, prefix.size(), prefix) != 0) {
            return -1;
        }
        // "/dev/pts/7" gives 7, the number that JovSerialOpen gets once the prefix is set to
        // "/dev/pts/".
        return std::atoi(m_slave.c_str() + prefix.size());
    }

    void Write(const std::string& bytes) const {
        ASSERT_EQ(write(m_master.Get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
    // Reads up to n bytes from the master, waiting at most ms for them in all.
    std::string Read(size_t n, int ms = 2000) const {
        std::string out;
        const auto start = Clock::now();
        while (out.size() < n) {
            // The remaining time is counted from the start, not from the last bytes: after 1500 of
            // 2000 ms the next poll may wait 500 ms at most.
            const int left = ms - static_cast<int>(MsSince(start));
            pollfd p{m_master.Get(), POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) != 1) {
                break;
            }
            char buf[256];
            // Asks for no more than is still missing; further bytes stay in the terminal for the
            // next Read.
            const ssize_t got = read(m_master.Get(), buf, std::min(sizeof(buf), n - out.size()));
            if (got <= 0) {
                break;
            }
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }

private:
    compat::UniqueFd m_master;
    std::string m_slave;
};

using CTempDir = testsupport::TempDir;

// The slave side of a fresh pseudo-terminal opened as serial port N through the "/dev/pts/"
// prefix.
class SerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_pty.Ok());
        const int n = m_pty.Number();
        // JovSerialOpen takes the port as a uint8_t, so a pseudo-terminal above 255 would be cut
        // to another port's number.
        if (n < 0 || n > 255) {
            GTEST_SKIP() << "pseudo-terminal " << m_pty.Slave() << " has no 8-bit port number";
        }
        // The prefix must be set before the open, which forms the device path from it and the port
        // number.
        jov::SetSerialDevicePrefix("/dev/pts/");
        m_port = JovSerialOpen(static_cast<uint8_t>(n));
        ASSERT_GE(m_port, 3);
    }

    void TearDown() override {
        // Runs even when SetUp skipped or failed, and then there may be no open port. A test that
        // reopens the port stores the new handle in m_port so that it is closed here.
        if (m_port >= 3) {
            EXPECT_EQ(JovSerialClose(m_port), 1);
        }
        // The prefix outlives the fixture, so it is reset for the tests that follow.
        jov::SetSerialDevicePrefix(nullptr);
    }

    void SetTimeouts(const TJovCommTimeouts& to) { ASSERT_EQ(JovSetCommTimeouts(m_port, &to), 1); }

    // Reads through the port; fails the test when the read itself fails.
    std::string PortRead(uint32_t len) {
        std::string buf(len, '\0');
        // kMax marks a count the read did not write; the result is then empty. Otherwise the
        // buffer is cut to the bytes received.
        uint32_t got = kMax;
        EXPECT_EQ(JovSerialRead(m_port, reinterpret_cast<uint8_t*>(buf.data()), len, &got), 1);
        buf.resize(got == kMax ? 0 : got);
        return buf;
    }

    CPty m_pty;
    SERIALHANDLE m_port = JOV_INVALID_SERIAL;
};

TEST_F(SerialTest, BytesTravelUnchangedBothWays) {
    // Line-control bytes a terminal in cooked mode would change or act upon.
    const std::string out("at\r\n\x03\x04\x7f\x11\x13\0\xff", 11);
    uint32_t written = 0;
    ASSERT_EQ(JovSerialWrite(m_port, reinterpret_cast<const uint8_t*>(out.data()),
                             static_cast<uint32_t>(out.size()), &written),
              1);
    EXPECT_EQ(written, out.size());
    EXPECT_EQ(m_pty.Read(out.size()), out);

    const std::string in("ok\r\n\x03\x04\x7f\x11\x13\0\xfe", 11);
    // A total limit of 2000 ms keeps the test from hanging should a byte be swallowed; with all 11
    // bytes there, the read ends early.
    SetTimeouts({0, 0, 2000, 0, 0});
    m_pty.Write(in);
    EXPECT_EQ(PortRead(static_cast<uint32_t>(in.size())), in);
    // Nothing came back as an echo.
    EXPECT_EQ(m_pty.Read(1, 100), "");
}

// The five numbers in timeouts are the read interval, the read multiplier per byte, the read
// constant, and the multiplier and constant for writes.
struct TReadCase {
    const char* name;
    TJovCommTimeouts timeouts;
    std::string waiting;  // on the line before the read
    std::string later;    // sent 200 ms after the read began
    uint32_t len;
    std::string expected;
    int minMs;  // the read takes at least this long (loose)
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const TReadCase& c, std::ostream* os) {
    *os << c.name;
}

class SerialReadTest : public SerialTest, public ::testing::WithParamInterface<TReadCase> {};

TEST_P(SerialReadTest, FollowsTheTimeoutRecord) {
    const TReadCase& c = GetParam();
    SetTimeouts(c.timeouts);
    if (!c.waiting.empty()) {
        m_pty.Write(c.waiting);
        // Let the bytes reach the port's input queue.
        TJovCommStat stat{};
        uint32_t errors = 0;
        const auto start = Clock::now();
        // Cases that return at once would read too early without this wait. It gives up after 2
        // seconds, and the comparison of the bytes then fails.
        while (MsSince(start) < 2000 && JovClearCommError(m_port, &errors, &stat) == 1 &&
               stat.cbInQue < c.waiting.size()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // The later bytes come 200 ms after the read's start was taken, however late either thread
    // runs.
    std::atomic<bool> started{false};
    // The thread is created before the start is taken, so its creation does not count in the
    // measured time. Bytes sent 200 ms after the flag thus support a minimum of 150 ms.
    std::thread device([&] {
        if (!c.later.empty()) {
            while (!started.load()) {
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            m_pty.Write(c.later);
        }
    });
    const auto start = Clock::now();
    started = true;
    const std::string got = PortRead(c.len);
    const int64_t took = MsSince(start);
    // Joined before the checks, because destroying a std::thread that is still joinable ends the
    // process.
    device.join();
    EXPECT_EQ(got, c.expected);
    EXPECT_GE(took, c.minMs);
    // Catches a read that waits for the wrong limit: with a constant of 10000 ms, first bytes that
    // did not end the read would exceed it.
    EXPECT_LT(took, 3000);
}

// An interval of kMax with zero totals returns whatever is there; with a multiplier of kMax too,
// it waits for the first bytes up to the constant. The multiplier case allows 15 * 10 = 150 ms for
// the length asked, not for the 2 bytes waiting. An interval of 50 starts to run with the first
// byte, so with an empty line the read lasts until "hello" comes after 200 ms. All zeros wait for
// all 10 bytes, 3 waiting and 7 sent later.
INSTANTIATE_TEST_SUITE_P(
    Timeouts, SerialReadTest,
    ::testing::Values(
        TReadCase{"WaitingBytesAtOnce", {kMax, 0, 0, 0, 0}, "abc", "", 10, "abc", 0},
        TReadCase{"NothingWaitingAtOnce", {kMax, 0, 0, 0, 0}, "", "", 10, "", 0},
        TReadCase{"FirstBytesEndTheWait", {kMax, kMax, 10000, 0, 0}, "", "xy", 10, "xy", 150},
        TReadCase{"FirstBytesWaitTimesOut", {kMax, kMax, 100, 0, 0}, "", "", 10, "", 50},
        TReadCase{"TotalConstantEndsAPartialRead", {0, 0, 150, 0, 0}, "abc", "", 10, "abc", 100},
        TReadCase{"TotalMultiplierCountsTheLength", {0, 15, 0, 0, 0}, "ab", "", 10, "ab", 100},
        TReadCase{"IntervalEndsAReadOnceBytesCame", {50, 0, 0, 0, 0}, "abc", "", 10, "abc", 0},
        TReadCase{"IntervalWaitsForTheFirstByte", {50, 0, 0, 0, 0}, "", "hello", 5, "hello", 150},
        TReadCase{"NoTimeoutsWaitForEveryByte",
                  {0, 0, 0, 0, 0},
                  "abc",
                  "defghij",
                  10,
                  "abcdefghij",
                  150}),
    [](const ::testing::TestParamInfo<TReadCase>& info) { return info.param.name; });

TEST_F(SerialTest, WriteStopsAtItsTimeoutWhenTheDeviceTakesNothing) {
    // The last number limits a whole write to 200 ms, whatever its length.
    SetTimeouts({0, 0, 0, 0, 200});
    // 4 << 20 is 4194304 bytes, far more than the terminal buffers while nobody reads the master,
    // so the write has to stall.
    const std::string big(4 << 20, 'w');
    uint32_t written = kMax;
    const auto start = Clock::now();
    // Running into the time-out is no failure: the call returns 1 and the count tells how much was
    // taken.
    EXPECT_EQ(JovSerialWrite(m_port, reinterpret_cast<const uint8_t*>(big.data()),
                             static_cast<uint32_t>(big.size()), &written),
              1);
    EXPECT_LT(MsSince(start), 3000);
    // Starting from kMax, a count that was not written would fail here as well.
    EXPECT_LT(written, big.size());
}

TEST_F(SerialTest, TimeoutRecordIsKeptPerPort) {
    TJovCommTimeouts got{};
    ASSERT_EQ(JovGetCommTimeouts(m_port, &got), 1);
    const TJovCommTimeouts none{};
    EXPECT_EQ(std::memcmp(&got, &none, sizeof(got)), 0) << "fresh port";
    const TJovCommTimeouts set{1, 2, 3, 4, 5};
    SetTimeouts(set);
    ASSERT_EQ(JovGetCommTimeouts(m_port, &got), 1);
    EXPECT_EQ(std::memcmp(&got, &set, sizeof(got)), 0);
    // Reopening the port starts from no time-outs again.
    ASSERT_EQ(JovSerialClose(m_port), 1);
    m_port = JovSerialOpen(static_cast<uint8_t>(m_pty.Number()));
    ASSERT_GE(m_port, 3);
    ASSERT_EQ(JovGetCommTimeouts(m_port, &got), 1);
    // It was set to 3 before the close, so 0 shows that the old record did not survive.
    EXPECT_EQ(got.dwReadTotalTimeoutConstant, 0u);
}

TEST_F(SerialTest, LineStateSetAndGet) {
    // A pseudo-terminal carries the speed and the stop bits; it always runs 8 bits, no parity.
    const TJovCommState good[] = {
        {9600, 8, 0, 0}, {115200, 8, 0, 2}, {19200, 8, 0, 0}, {57600, 8, 0, 2}};
    // Neighbouring rows differ in both speed and stop bits, so a setting that failed to take
    // effect would read back as the row before it.
    for (const TJovCommState& s : good) {
        SCOPED_TRACE(s.dwBaudRate);
        ASSERT_EQ(JovSetCommState(m_port, &s), 1);
        TJovCommState back{};
        ASSERT_EQ(JovGetCommState(m_port, &back), 1);
        EXPECT_EQ(back.dwBaudRate, s.dwBaudRate);
        EXPECT_EQ(back.byByteSize, s.byByteSize);
        EXPECT_EQ(back.byParity, s.byParity);
        EXPECT_EQ(back.byStopBits, s.byStopBits);
    }
    // Settings that do not exist, and settings this line cannot take, are refused and leave
    // the line as it was.
    const TJovCommState bad[] = {{12345, 8, 0, 0}, {9600, 9, 0, 0}, {9600, 4, 0, 0},
                                 {9600, 8, 3, 0},  {9600, 8, 0, 1}, {9600, 7, 0, 0},
                                 {9600, 8, 2, 0},  {9600, 8, 1, 2}};
    // None of these rows has the speed 57600, so one that was applied in part would show in the
    // final check of the speed.
    for (const TJovCommState& s : bad) {
        EXPECT_EQ(JovSetCommState(m_port, &s), 0)
            << s.dwBaudRate << " " << int(s.byByteSize) << int(s.byParity) << int(s.byStopBits);
    }
    TJovCommState back{};
    ASSERT_EQ(JovGetCommState(m_port, &back), 1);
    // These are the values of the last row in good; reordering that table changes what is expected
    // here.
    EXPECT_EQ(back.dwBaudRate, 57600u);
    EXPECT_EQ(back.byByteSize, 8);
    EXPECT_EQ(back.byParity, 0);
    EXPECT_EQ(back.byStopBits, 2);
}

TEST_F(SerialTest, QueueCountAndPurge) {
    m_pty.Write("12345");
    TJovCommStat stat{};
    uint32_t errors = kMax;
    const auto start = Clock::now();
    // Bytes written on the master reach the port's queue with a delay, so the count is polled for
    // up to 2 seconds. Running out of time is caught by the check after the loop.
    while (MsSince(start) < 2000) {
        ASSERT_EQ(JovClearCommError(m_port, &errors, &stat), 1);
        if (stat.cbInQue == 5) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(stat.cbInQue, 5u);
    EXPECT_EQ(errors, 0u);
    ASSERT_EQ(JovPurgeComm(m_port, JOV_PURGE_RXABORT | JOV_PURGE_RXCLEAR), 1);
    ASSERT_EQ(JovClearCommError(m_port, &errors, &stat), 1);
    EXPECT_EQ(stat.cbInQue, 0u);
    // With this record a read returns at once, so it can confirm the purge without waiting for
    // bytes that do not come.
    SetTimeouts({kMax, 0, 0, 0, 0});
    EXPECT_EQ(PortRead(5), "");
}

TEST_F(SerialTest, BreakCanBeSetAndCleared) {
    EXPECT_EQ(JovEscapeCommFunction(m_port, JOV_SETBREAK), 1);
    EXPECT_EQ(JovEscapeCommFunction(m_port, JOV_CLRBREAK), 1);
    EXPECT_EQ(JovEscapeCommFunction(m_port, 77), 0) << "unknown function";
}

TEST_F(SerialTest, NullPointersAndNullHandleAreRefused) {
    uint8_t buf[4] = {};
    uint32_t count = 0;
    uint32_t errors = 0;
    TJovCommStat stat{};
    TJovCommTimeouts to{};
    TJovCommState state{};
    const SERIALHANDLE p = m_port;
    struct Case {
        const char* name;
        std::function<BOOL()> call;
    };
    // The entries spoil a handle, a pointer or a length, one per call, so that each refusal has a
    // single cause. A read of 0 bytes counts as an error too, not as an empty success.
    const Case cases[] = {
        {"read into null buffer", [&] { return JovSerialRead(p, nullptr, 4, &count); }},
        {"read of 0 bytes", [&] { return JovSerialRead(p, buf, 0, &count); }},
        {"write of null data", [&] { return JovSerialWrite(p, nullptr, 4, &count); }},
        {"get time-outs into null", [&] { return JovGetCommTimeouts(p, nullptr); }},
        {"set null time-outs", [&] { return JovSetCommTimeouts(p, nullptr); }},
        {"get state into null", [&] { return JovGetCommState(p, nullptr); }},
        {"set null state", [&] { return JovSetCommState(p, nullptr); }},
        {"errors into null", [&] { return JovClearCommError(p, nullptr, &stat); }},
        {"status into null", [&] { return JovClearCommError(p, &errors, nullptr); }},
        {"escape on null handle", [&] { return JovEscapeCommFunction(0, JOV_SETBREAK); }},
        {"purge on null handle", [&] { return JovPurgeComm(0, JOV_PURGE_RXCLEAR); }},
        {"read on null handle", [&] { return JovSerialRead(0, buf, 4, &count); }},
        {"write on null handle", [&] { return JovSerialWrite(0, buf, 4, &count); }},
        {"time-outs of null handle", [&] { return JovGetCommTimeouts(0, &to); }},
        {"state of null handle", [&] { return JovGetCommState(0, &state); }},
        {"close of null handle", [&] { return JovSerialClose(0); }},
        {"close of a failed open", [&] { return JovSerialClose(JOV_INVALID_SERIAL); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.name;
    }
}

TEST_F(SerialTest, OpenPortIsExclusiveUntilClosed) {
    const uint8_t n = static_cast<uint8_t>(m_pty.Number());
    // The fixture already holds this port, so a second open must fail until the close below.
    EXPECT_EQ(JovSerialOpen(n), JOV_INVALID_SERIAL);
    ASSERT_EQ(JovSerialClose(m_port), 1);
    // Stored in m_port so that TearDown closes the new handle.
    m_port = JovSerialOpen(n);
    EXPECT_GE(m_port, 3);
}

TEST(SerialOpenTest, PortNumberIsAppendedToThePrefix) {
    CPty pty;
    ASSERT_TRUE(pty.Ok());
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // 0 and 255 are the ends of the port range. The number is appended without padding: COM0,
    // COM3, COM255.
    for (const uint8_t port : {uint8_t{0}, uint8_t{3}, uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(port));
        const std::string link = dir.Add("COM" + std::to_string(port));
        // All three names lead to the same terminal, so each pass must close its handle before the
        // next one opens.
        ASSERT_EQ(symlink(pty.Slave().c_str(), link.c_str()), 0);
        jov::SetSerialDevicePrefix((dir.Path() + "/COM").c_str());
        const SERIALHANDLE h = JovSerialOpen(port);
        ASSERT_GE(h, 3);
        uint32_t written = 0;
        EXPECT_EQ(JovSerialWrite(h, reinterpret_cast<const uint8_t*>("z"), 1, &written), 1);
        // The byte arriving on the master proves that the open followed this link to the right
        // terminal.
        EXPECT_EQ(pty.Read(1), "z");
        EXPECT_EQ(JovSerialClose(h), 1);
    }
    jov::SetSerialDevicePrefix(nullptr);
}

TEST(SerialOpenTest, OnlyExistingTerminalsOpen) {
    CTempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string file = dir.Add("plain7");
    {
        // Creates an empty regular file whose name ends in the port number, so the prefix "plain"
        // with port 7 finds it.
        const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    jov::SetSerialDevicePrefix((dir.Path() + "/none").c_str());
    EXPECT_EQ(JovSerialOpen(7), JOV_INVALID_SERIAL) << "no such device";
    struct stat st {};
    // An open that created missing files would leave none7 behind.
    EXPECT_NE(stat((dir.Path() + "/none7").c_str(), &st), 0) << "the open created it";
    jov::SetSerialDevicePrefix((dir.Path() + "/plain").c_str());
    EXPECT_EQ(JovSerialOpen(7), JOV_INVALID_SERIAL) << "a regular file is no port";
    // Reset here because these tests have no fixture to do it.
    jov::SetSerialDevicePrefix(nullptr);
}

}  // namespace
