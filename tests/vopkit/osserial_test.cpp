// Serial ports of the OS layer on a pseudo-terminal: the slave is opened as a port through the
// device prefix, the test plays the device on the master side.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "compat/unique_fd.h"
#include "core/os/ossettings.h"
#include "support/temp_dir.h"
#include "vopkit/osapi.h"

namespace {

// A pseudo-terminal whose master the test owns.
class Pty {
public:
    // Failures are not reported here: they leave slave_ empty, and Ok() tells the test. The slave
    // can be opened after grantpt and unlockpt have succeeded, so the name is fetched last.
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    Pty() {
        master_.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!master_ || grantpt(master_.Get()) != 0 || unlockpt(master_.Get()) != 0) {
            return;
        }
        // ptsname returns a static buffer that a later call may overwrite, so the name is copied
        // at once.
        if (const char* name = ptsname(master_.Get())) {
            slave_ = name;
        }
    }
    bool Ok() const { return master_.Valid() && !slave_.empty(); }
    int Master() const { return master_.Get(); }
    const std::string& Slave() const { return slave_; }
    // Number of /dev/pts/N, or -1.
    int Number() const {
        // "/dev/pts/7" gives 7; a slave with a name of another form gives -1, which makes the
        // fixture skip.
        const std::string prefix = "/dev/pts/";
        return slave_.compare(0, prefix.size(), prefix) == 0
                   ? std::atoi(slave_.c_str() + prefix.size())
                   : -1;
    }
    // Reads up to n bytes from the master, waiting at most 2 s in all.
    std::string Read(size_t n) const {
        std::string out;
        while (out.size() < n) {
            pollfd p{master_.Get(), POLLIN, 0};
            if (poll(&p, 1, 2000) != 1) {
                break;
            }
            char buf[64];
            // Asks for no more than is still missing, so bytes beyond n stay queued for the next
            // call. For n = 100 the first read asks for 64 and, if that came in full, the second
            // for 36.
            const ssize_t got = read(master_.Get(), buf, std::min(sizeof(buf), n - out.size()));
            if (got <= 0) {
                break;
            }
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }

private:
    compat::UniqueFd master_;
    std::string slave_;
};

class OsSerial : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty_.Ok());
        const int n = pty_.Number();
        // The port number is passed as a uint8_t, so 300 would be cut to 44 and open some other
        // terminal.
        if (n < 0 || n > 255) {
            GTEST_SKIP() << "pseudo-terminal " << pty_.Slave() << " has no 8-bit port number";
        }
        // The prefix is process-wide state. TearDown sets it back to null so that later tests do
        // not open their ports under /dev/pts/.
        OsSetSerialDevicePrefix("/dev/pts/");
        port_ = OsApi_SerialOpen(static_cast<uint8_t>(n));
        ASSERT_GE(port_, 3);
        // Reads return what is waiting, or wait up to 2 s for the first bytes.
        const TOsCommTimeouts to{0xFFFFFFFFu, 0xFFFFFFFFu, 2000, 0, 0};
        ASSERT_EQ(OsApi_SetCommTimeouts(port_, &to), 1);
    }
    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, and port_ is then still -1.
        if (port_ >= 3) {
            EXPECT_EQ(OsApi_SerialClose(port_), 1);
        }
        OsSetSerialDevicePrefix(nullptr);
    }

    Pty pty_;
    OS_SERIAL port_ = -1;
};

TEST_F(OsSerial, BytesTravelUnchangedBothWays) {
    // The length is given because the text starts with a zero byte: 6 special bytes and 14
    // characters make 20. A terminal in its usual line mode would translate or act on several of
    // these bytes, so equality shows that the port passes them through raw.
    const std::string out("\x00\x01\r\n\x7f\xff to the device", 20);
    uint32_t written = 0;
    ASSERT_EQ(OsApi_SerialWrite(port_, reinterpret_cast<const uint8_t*>(out.data()),
                                static_cast<uint32_t>(out.size()), &written),
              1);
    EXPECT_EQ(written, out.size());
    EXPECT_EQ(pty_.Read(out.size()), out);

    const std::string in("\r\n\x03\x11 from the device", 20);
    ASSERT_EQ(write(pty_.Master(), in.data(), in.size()), static_cast<ssize_t>(in.size()));
    std::string got;
    // A read may return part of the text, so pieces are collected, with at most 20 reads in case
    // some bytes do not arrive.
    for (int i = 0; i < 20 && got.size() < in.size(); ++i) {
        uint8_t buf[64];
        uint32_t n = 0;
        ASSERT_EQ(OsApi_SerialRead(port_, buf, sizeof(buf), &n), 1);
        got.append(reinterpret_cast<const char*>(buf), n);
    }
    EXPECT_EQ(got, in);
}

// Reads back the time-outs stored by SetUp, then follows three unread bytes through the receive
// queue count.
TEST_F(OsSerial, TimeoutRecordAndQueuesAreKept) {
    TOsCommTimeouts to{};
    ASSERT_EQ(OsApi_GetCommTimeouts(port_, &to), 1);
    EXPECT_EQ(to.readIntervalTimeout, 0xFFFFFFFFu);
    EXPECT_EQ(to.readTotalTimeoutConstant, 2000u);
    ASSERT_EQ(write(pty_.Master(), "abc", 3), 3);
    uint32_t errors = 99;
    TOsCommStat stat{};
    // Bytes written to the master may take a moment to show up at the slave, so the count is
    // polled up to 200 times, 5 ms apart, about one second.
    for (int i = 0; i < 200 && stat.inQueue < 3; ++i) {
        ASSERT_EQ(OsApi_ClearCommError(port_, &errors, &stat), 1);
        OsApi_TaskDelay(5);
    }
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(stat.inQueue, 3u);
    constexpr uint32_t kPurgeRxClear = 0x0008;
    // Discards the three unread bytes, as the next count confirms.
    EXPECT_EQ(OsApi_PurgeComm(port_, kPurgeRxClear), 1);
    ASSERT_EQ(OsApi_ClearCommError(port_, &errors, &stat), 1);
    EXPECT_EQ(stat.inQueue, 0u);
}

TEST_F(OsSerial, OpenPortIsExclusiveUntilClosed) {
    const uint8_t n = static_cast<uint8_t>(pty_.Number());
    // The refused second open must leave the first one usable, since port_ is closed normally on
    // the next line.
    EXPECT_EQ(OsApi_SerialOpen(n), -1);
    ASSERT_EQ(OsApi_SerialClose(port_), 1);
    // Stored in port_ so that TearDown closes the reopened port.
    port_ = OsApi_SerialOpen(n);
    EXPECT_GE(port_, 3);
}

TEST_F(OsSerial, NullArgumentsAreRefused) {
    uint8_t buf[4];
    uint32_t n = 0;
    TOsCommTimeouts to{};
    TOsCommState state{};
    TOsCommStat stat{};
    EXPECT_EQ(OsApi_SerialRead(port_, nullptr, 4, &n), 0);
    EXPECT_EQ(OsApi_SerialRead(port_, buf, 0, &n), 0);
    EXPECT_EQ(OsApi_GetCommTimeouts(port_, nullptr), 0);
    EXPECT_EQ(OsApi_SetCommTimeouts(port_, nullptr), 0);
    EXPECT_EQ(OsApi_GetCommState(port_, nullptr), 0);
    EXPECT_EQ(OsApi_SetCommState(port_, nullptr), 0);
    EXPECT_EQ(OsApi_ClearCommError(port_, nullptr, &stat), 0);
    EXPECT_EQ(OsApi_ClearCommError(port_, &n, nullptr), 0);
    // 0 is no port handle; the calls below must refuse it even with valid output pointers.
    EXPECT_EQ(OsApi_SerialClose(0), 0);
    EXPECT_EQ(OsApi_GetCommTimeouts(0, &to), 0);
    EXPECT_EQ(OsApi_GetCommState(0, &state), 0);
    EXPECT_EQ(OsApi_EscapeCommFunction(0, 8), 0);
    EXPECT_EQ(OsApi_PurgeComm(0, 0x0008), 0);
}

TEST(OsSerialOpen, PortNumberIsAppendedToThePrefix) {
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    testsupport::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    // The link makes prefix and number meet at the slave: ".../port" followed by 3 names "port3".
    // Number 4 has no such entry and fails.
    ASSERT_EQ(symlink(pty.Slave().c_str(), dir.Add("port3").c_str()), 0);
    OsSetSerialDevicePrefix(dir.Add("port").c_str());
    EXPECT_EQ(OsApi_SerialOpen(4), -1) << "a device that does not exist";
    const OS_SERIAL port = OsApi_SerialOpen(3);
    EXPECT_GE(port, 3);
    if (port >= 3) {
        EXPECT_EQ(OsApi_SerialClose(port), 1);
    }
    // A file that is not a terminal is no port.
    dir.Write("port5", "plain file");
    EXPECT_EQ(OsApi_SerialOpen(5), -1);
    OsSetSerialDevicePrefix(nullptr);
}

}  // namespace
