#pragma once
// The network parameter dialogs against simulated devices: a small fleet of devices chosen for
// the dialogs' cases, the main window that lists them (the real discovery library and the
// simulator on loopback), message boxes answered and recorded, and the address probe replaced
// by one that records what it was asked. NetDlgWorld uses no test framework, so a test can run
// it in a child process inside a network namespace of its own; NetDlgTest wraps it for the
// ordinary cases.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <compat/message_box.h>
#include <compat/msg_target.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "devsim/device_profile.h"
#include "devsim/discovery_server.h"
#include "dlgnetcommon.h"
#include "dlgnetipv6param.h"
#include "dlgnetparam.h"
#include "langxml.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "quorvelindlg.h"
#include "support/temp_dir.h"
#include "update_test_host.h"
#include "wire/ostrawick_wire.h"

namespace netdlg {

constexpr int kWaitMs = 20000;
constexpr const char* kPassword = "Net-admin-7";

// The fleet, by index.
enum Dev : size_t {
    kIpc,          // extended IPC, registration platform reported
    kNeighbour,    // its address is the one a change must not take
    kProto2,       // protocol version 2: stays listed after a change
    kPlain,        // not extended: no login group, no password
    kV6,           // an IPv6 device (and its IPv4 record)
    kV6Neighbour,  // another IPv6 device
    kNvr,          // a class that offers neither DHCP nor the platform
    kDevCount
};
// Rows the list shows: one per device and one more per IPv6 device.
constexpr int kRows = kDevCount + 2;

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

inline devsim::Ipv6Address V6(uint16_t last) {
    devsim::Ipv6Address a{0x20, 0x01, 0x0D, 0xB8};
    a[14] = static_cast<uint8_t>(last >> 8);
    a[15] = static_cast<uint8_t>(last);
    return a;
}

inline std::vector<devsim::DeviceProfile> MakeFleet() {
    std::vector<devsim::DeviceProfile> fleet(kDevCount);
    for (size_t i = 0; i < kDevCount; ++i) {
        devsim::DeviceProfile& d = fleet[i];
        d.label = "dev" + std::to_string(i);
        d.mac = {0x02, 0x4E, 0x44, 0x00, 0x00, static_cast<uint8_t>(i + 1)};
        d.ip = Ip(127, 3, 0, static_cast<uint32_t>(i + 1));
        d.mask = 0xFFFF0000;
        d.gateway = Ip(127, 3, 0, 254);
        d.model = "QB-2120";
        d.version = "7.2.0.1";
        d.protoVersion = "1.0.0.0";
        d.serial = "NET" + std::to_string(1000 + i);
        d.name = "Net camera " + std::to_string(i);
        d.password = kPassword;
        d.extMark = DEV_EXT_MARK;
        d.platIp = Ip(127, 9, 0, 1);
        d.platPort = 7000;
        d.platDomain = "reg.example.com";
    }
    fleet[kProto2].protoVersion = "2.1.0.0";
    fleet[kPlain].extMark = 0;
    fleet[kPlain].password.clear();
    fleet[kV6].hasIpv6 = true;
    fleet[kV6].ipv6 = V6(0x105);
    fleet[kV6].ipv6Gateway = V6(1);
    fleet[kV6Neighbour].hasIpv6 = true;
    fleet[kV6Neighbour].ipv6 = V6(0x106);
    fleet[kV6Neighbour].ipv6Gateway = V6(1);
    fleet[kNvr].model = "QNV-3208";
    return fleet;
}

class NetDlgWorld {
public:
    NetDlgWorld() = default;
    NetDlgWorld(const NetDlgWorld&) = delete;
    NetDlgWorld& operator=(const NetDlgWorld&) = delete;
    ~NetDlgWorld() { Stop(); }

    // Settings in a folder of their own, English texts from the program folder, message boxes
    // answered with OK. The Qt application must exist.
    void Prepare() {
        setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetAppDirA(QUORVELIN_BIN_DIR);
        KeepUpdateCheckOnLoopback();
        compat::SetMessageBoxAnswerer([this](const compat::MessageBoxCall& call) {
            boxes.push_back(call);
            return compat::IDOK;
        });
        lang.Load("NetModify.xml", 1);
    }

    // The probe answers for the addresses in answering and records every address it is asked.
    void StubProbe() {
        SetNetAddressProbe([this](const char* address, int ipv6) {
            probes.emplace_back(address, ipv6);
            return answering.count(address) != 0 ? 1 : 0;
        });
    }

    // Starts the fleet and opens the main window; true once its first search has listed every
    // device.
    bool Start() {
        profiles = MakeFleet();
        devsim::DiscoverySettings settings;
        settings.rebootMs = 20000;
        server = std::make_unique<devsim::DiscoveryServer>(profiles, settings);
        setenv("OSTRAWICK_BROADCAST_ADDR", "127.255.255.255", 1);
        setenv("OSTRAWICK_PORT", std::to_string(server->Port()).c_str(), 1);
        setenv("OSTRAWICK_BIND_ADDR", "127.0.0.1", 1);
        window = std::make_unique<CQuorvelinDlg>();
        window->show();
        return QTest::qWaitFor([&] { return SearchButton()->isEnabled() && Rows() == kRows; },
                               kWaitMs);
    }

    void Stop() {
        dialog.reset();
        window.reset();
        compat::OpenMessageGate();
        UnloadOstrawick();
        server.reset();
        SetNetAddressProbe({});
        compat::SetMessageBoxAnswerer({});
        SetAppDirA("");
    }

    QPushButton* SearchButton() {
        return qobject_cast<QPushButton*>(window->Control(CQuorvelinDlg::IDC_SEARCH));
    }
    int Rows() { return window->DeviceList().GetItemCount(); }

    // Presses Search and waits until the list holds rows rows again.
    bool Search(int rows = kRows) {
        if (!QTest::qWaitFor([&] { return SearchButton()->isEnabled(); }, kWaitMs)) {
            return false;
        }
        QTest::mouseClick(SearchButton(), Qt::LeftButton);
        return QTest::qWaitFor(
            [&] {
                return SearchButton()->isEnabled() && Rows() == rows &&
                       !window->DeviceMap().IsDeferred();
            },
            kWaitMs);
    }

    // The listed record of a device (IPv4 or IPv6 key), or null.
    const TDevItem* Listed(size_t dev, bool ipv6 = false) {
        return window->DeviceMap().FindDevice(profiles[dev].mac.data(), ipv6 ? 1 : 0);
    }

    // Opens the dialog of the device's family on a copy of its listed record, shown and set up.
    template <typename Dlg>
    Dlg* Open(size_t dev, bool ipv6 = false) {
        dialog.reset();
        const TDevItem* item = Listed(dev, ipv6);
        if (item == nullptr) {
            return nullptr;
        }
        auto owned = std::make_unique<Dlg>(*item, &window->DeviceMap(), window.get());
        Dlg* dlg = owned.get();
        dialog = std::move(owned);
        dlg->show();
        dlg->activateWindow();
        (void)QTest::qWaitForWindowActive(dlg);
        return dlg;
    }

    // Types the password of the fleet when the dialog asks for one.
    void EnterPassword(const char* password = kPassword) {
        auto* edit = Ctrl<QLineEdit>(CDlgNetCommon::IDC_PWD);
        edit->setText(QString::fromLatin1(password));
    }

    template <typename T = QWidget>
    T* Ctrl(int id) {
        return dialog->findChild<T*>(QString::number(id));
    }

    void SetText(int id, const QString& text) { Ctrl<QLineEdit>(id)->setText(text); }

    // Clicks a button; a check box or radio button on its indicator, which lies inside the part
    // that takes clicks however wide its layout makes it.
    void Click(int id) {
        QWidget* ctrl = Ctrl(id);
        if (qobject_cast<QCheckBox*>(ctrl) != nullptr ||
            qobject_cast<QRadioButton*>(ctrl) != nullptr) {
            QTest::mouseClick(ctrl, Qt::LeftButton, {}, QPoint(4, ctrl->height() / 2));
        } else {
            QTest::mouseClick(ctrl, Qt::LeftButton);
        }
    }

    // Command datagrams (challenges and commands) the simulator has received.
    size_t CommandsReceived() const {
        size_t count = 0;
        for (const devsim::JournalEntry& entry : server->Journal()) {
            if (entry.bytes.size() > offsetof(ostrawick::wire::THeader, byKind)) {
                const uint8_t kind = entry.bytes[offsetof(ostrawick::wire::THeader, byKind)];
                if (kind == ostrawick::wire::kChallenge || kind == ostrawick::wire::kCommand) {
                    ++count;
                }
            }
        }
        return count;
    }

    devsim::DeviceProfile Now(size_t dev) const { return server->Device(dev)->settings; }

    // Waits for the next message box after those already seen.
    bool WaitForBox(size_t seen) {
        return QTest::qWaitFor([&] { return boxes.size() > seen; }, kWaitMs);
    }

    QString Text(const char* key) const { return QString::fromStdString(lang.GetText(key)); }

    testsupport::TempDir config_;
    CLangXml lang;
    std::vector<devsim::DeviceProfile> profiles;
    std::unique_ptr<devsim::DiscoveryServer> server;
    std::unique_ptr<CQuorvelinDlg> window;
    std::unique_ptr<CDlgNetCommon> dialog;
    std::vector<compat::MessageBoxCall> boxes;
    std::set<std::string> answering;
    std::vector<std::pair<std::string, int>> probes;
};

// The world of one test in the test's own process, with the stub probe: nothing is pinged.
class NetDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
        world_ = std::make_unique<NetDlgWorld>();
        world_->Prepare();
        world_->StubProbe();
        ASSERT_TRUE(world_->Start());
    }

    void TearDown() override {
        world_.reset();
        app_.reset();
    }

    NetDlgWorld& W() { return *world_; }

    int argc_ = 1;
    char arg0_[16] = "quorvelin";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<NetDlgWorld> world_;
};

}  // namespace netdlg
