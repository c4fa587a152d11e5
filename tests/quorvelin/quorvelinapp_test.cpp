// The application object in this process: the platform library around the main window, the
// settings file, the discovery library at exit, and the single-instance lock and socket.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "compat/send_all.h"
#include "compat/unique_fd.h"
#include "jov/jovlog.h"
#include "src/jovtelnet.h"
#include "ostrawick_binding.h"
#include "quorvelinapp.h"
#include "single_instance.h"
#include "support/tcp_client.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"

namespace {

const std::string kFakeDir = OSTRAWICK_FAKE_DIR;

// Each case gets its own runtime and configuration folders and, when it needs one, the Qt
// application object (offscreen).
class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(runtime_.Path().empty());
        ASSERT_FALSE(config_.Path().empty());
        setenv("QUORVELIN_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(config_.Path()));
    }

    void MakeApplication() { app_ = std::make_unique<QApplication>(argc_, argv_); }

    // Runs the event loop until done() holds or the wait runs out.
    template <typename Pred>
    bool ProcessUntil(Pred done, int ms = 10000) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    testsupport::TempDir runtime_;
    testsupport::TempDir config_;
    int argc_ = 1;
    char arg0_[16] = "quorvelin";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// What the main window saw while it ran.
struct WindowRun {
    bool jovUp = false;
    std::string prompt;
    uint16_t port = 0;
    bool shellAnswered = false;
    QString title;
};

TEST_F(AppTest, PlatformLibraryRunsAroundMainWindow) {
    MakeApplication();
    g_clrAccent = 0;
    WindowRun seen;
    QPointer<QDialog> window;
    const bool result = theApp.InitInstance([&] {
        auto dialog = std::make_unique<QDialog>();
        dialog->setWindowTitle(CQuorvelinApp::kInstanceName);
        window = dialog.get();
        QDialog* d = dialog.get();
        QTimer::singleShot(0, d, [&seen, d] {
            seen.jovUp = IsJovInitd() != 0;
            seen.prompt = TelePromptName();
            seen.title =
                theApp.GetMainWnd() != nullptr ? theApp.GetMainWnd()->windowTitle() : QString();
            testsupport::WaitFor([] { return JovTelnetPort() != 0; });
            seen.port = JovTelnetPort();
            testsupport::TcpClient shell(seen.port);
            seen.shellAnswered = shell.Connected() && shell.ReadUntil("Welcome");
            d->accept();
        });
        return dialog;
    });
    EXPECT_FALSE(result);
    EXPECT_FALSE(theApp.IsAnotherInstance());
    EXPECT_TRUE(seen.jovUp);
    EXPECT_EQ(seen.prompt, "Quorvelin");
    EXPECT_EQ(seen.title, "Quorvelin 3.0");
    EXPECT_NE(seen.port, 0);
    EXPECT_TRUE(seen.shellAnswered);
    EXPECT_EQ(g_clrAccent, 15772261u);
    // The window is gone once InitInstance returns; the platform library stops only at exit.
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(theApp.GetMainWnd(), nullptr);
    EXPECT_NE(IsJovInitd(), 0);
    EXPECT_EQ(theApp.ExitInstance(), 0);
    EXPECT_EQ(IsJovInitd(), 0);
    EXPECT_EQ(JovTelnetPort(), 0);
}

TEST_F(AppTest, SettingsRoundTripInSettingsGroup) {
    struct Case {
        const char* section;
        const char* entry;
        const char* written;  // null: nothing is written
        int intDefault;
        int intExpected;
        const char* stringExpected;
    };
    const Case cases[] = {
        {"Settings", "SkinIndex", "3", -1, 3, "3"},
        {"Settings", "LastFolder", "/home/用户/升级", 7, 7, "/home/用户/升级"},
        {"Settings", "Missing", nullptr, 42, 42, "fallback"},
        {"Settings", "Negative", "-12", 0, -12, "-12"},
        {"Update", "Server", "ftp.example.test", 5, 5, "ftp.example.test"},
    };
    {
        CQuorvelinApp writer;
        for (const Case& c : cases) {
            if (c.written == nullptr) {
                continue;
            }
            bool isNumber = false;
            const int number = QString(c.written).toInt(&isNumber);
            const bool ok = isNumber ? writer.WriteProfileInt(c.section, c.entry, number)
                                     : writer.WriteProfileString(c.section, c.entry,
                                                                 QString::fromUtf8(c.written));
            EXPECT_TRUE(ok) << c.entry;
        }
        EXPECT_TRUE(writer.SettingsFilePath().startsWith(QString::fromStdString(config_.Path())))
            << writer.SettingsFilePath().toStdString();
    }
    CQuorvelinApp reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(reader.GetProfileInt(c.section, c.entry, c.intDefault), c.intExpected);
        EXPECT_EQ(reader.GetProfileString(c.section, c.entry, "fallback").toStdString(),
                  c.stringExpected);
    }
    EXPECT_EQ(reader.GetInt("SkinIndex", -1), 3);

    QFile file(reader.SettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString ini = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(ini.contains("[Settings]")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("SkinIndex=3")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("[Update]")) << ini.toStdString();
    EXPECT_TRUE(reader.WriteInt("SkinIndex", 4));
    EXPECT_EQ(CQuorvelinApp().GetInt("SkinIndex", -1), 4);
}

TEST_F(AppTest, ExitUnloadsDiscoveryLibraryOnlyWhenItStopped) {
    struct Case {
        int32_t exitResult;
        bool unloaded;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}}) {
        SCOPED_TRACE(c.exitResult);
        ASSERT_TRUE(LoadOstrawick(kFakeDir)) << LastOstrawickError();
        using SetExit = void (*)(int32_t);
        auto setExit = reinterpret_cast<SetExit>(FindOstrawickEntry("FakeOstrawickSetExitResult"));
        ASSERT_NE(setExit, nullptr);
        setExit(c.exitResult);
        CQuorvelinApp app;
        EXPECT_EQ(app.ExitInstance(), 0);
        EXPECT_EQ(g_hOstrawick.load() == nullptr, c.unloaded);
        const std::string path = kFakeDir + "/libOstrawick.so";
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(handle == nullptr, c.unloaded);
        if (handle != nullptr) {
            dlclose(handle);
        }
        if (g_hOstrawick.load() != nullptr) {
            setExit(1);
            ASSERT_TRUE(UnloadOstrawick());
        }
    }
}

// A client of the instance socket, written with plain system calls.
class RawClient {
public:
    explicit RawClient(const QString& path) {
        m_fd.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(path);
        std::memcpy(addr.sun_path, p.constData(), std::min<size_t>(p.size(), 107));
        if (connect(m_fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
            m_fd.Reset();
        }
    }
    bool Connected() const { return m_fd.Valid(); }
    bool Send(const std::string& data) {
        return compat::SendAll(m_fd.Get(), data.data(), data.size()).Complete();
    }
    // True once the other side has closed the connection.
    bool ClosedByPeer() {
        char c = 0;
        const ssize_t n = recv(m_fd.Get(), &c, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

private:
    compat::UniqueFd m_fd;
};

TEST_F(AppTest, InstanceSocketHandlesRequestsByLine) {
    MakeApplication();
    int raises = 0;
    CSingleInstance first("Quorvelin 3.0");
    ASSERT_EQ(first.Acquire([&raises] { ++raises; }), CSingleInstance::Role::First);
    ASSERT_TRUE(first.Listening());

    // Unknown lines are skipped; every "raise" line counts, also split across writes.
    RawClient client(first.SocketPath());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send("hello\nraise\nRAISE\nra"));
    ASSERT_TRUE(client.Send("ise\n"));
    EXPECT_TRUE(ProcessUntil([&raises] { return raises == 2; })) << raises;

    // A line longer than any request ends the connection before any of it could act, also
    // when a request follows in the same write.
    for (const std::string& payload : {std::string(100, 'r'), std::string(70, 'x') + "raise\n"}) {
        RawClient noisy(first.SocketPath());
        ASSERT_TRUE(noisy.Connected());
        ASSERT_TRUE(noisy.Send(payload));
        EXPECT_TRUE(ProcessUntil([&noisy] { return noisy.ClosedByPeer(); }));
    }
    EXPECT_EQ(raises, 2);

    // A second user of the same folder finds the lock taken and reaches the first.
    CSingleInstance second("Quorvelin 3.0");
    ASSERT_EQ(second.Acquire([] {}), CSingleInstance::Role::Another);
    EXPECT_FALSE(second.Listening());
    EXPECT_TRUE(second.AskFirstToRaise());
    EXPECT_TRUE(ProcessUntil([&raises] { return raises == 3; })) << raises;

    // Once the first is gone the lock is free again.
    first.Release();
    EXPECT_FALSE(QFile::exists(first.SocketPath()));
    EXPECT_EQ(second.Acquire([] {}), CSingleInstance::Role::First);
    EXPECT_TRUE(second.Listening());
}

TEST_F(AppTest, SharedRuntimeFolderIsNotUsed) {
    MakeApplication();
    // A folder that others may enter could hold a planted lock or socket: the program starts
    // without single-instance handling instead of trusting it.
    ASSERT_EQ(chmod(runtime_.Path().c_str(), 0755), 0);
    CSingleInstance instance("Quorvelin 3.0");
    EXPECT_EQ(instance.Acquire([] {}), CSingleInstance::Role::First);
    EXPECT_FALSE(instance.Listening());
    EXPECT_FALSE(QFile::exists(instance.LockPath()));

    // A missing folder is made private.
    const std::string sub = runtime_.Add("sub");
    setenv("QUORVELIN_RUNTIME_DIR", sub.c_str(), 1);
    CSingleInstance fresh("Quorvelin 3.0");
    EXPECT_EQ(fresh.Acquire([] {}), CSingleInstance::Role::First);
    EXPECT_TRUE(fresh.Listening());
    struct stat st {};
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
