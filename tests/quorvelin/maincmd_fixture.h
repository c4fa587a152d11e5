#pragma once
// The main window's commands against simulated devices on loopback: a fleet with one device per
// case the commands tell apart (device classes, extended mark, firmware versions, IPv6,
// activation, abilities, drag tag), the window listing them, the opener of documents and web
// addresses replaced by a recorder, and a watcher that answers the menus and modal dialogs a
// command opens.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "mainwnd_fixture.h"
#include "shell_open.h"

namespace maincmd {

// The fleet, by index.
enum Dev : size_t {
    kIpcNew,     // extended camera, firmware with the new web page
    kIpcOld,     // extended camera, older firmware
    kPlain,      // camera without the extended mark
    kV6,         // extended camera with an IPv6 record
    kInactive,   // extended camera, not activated
    kNvr,        // recorder that can reboot but not upgrade
    kPtz,        // PTZ
    kFisheye,    // fisheye
    kThermal,    // thermal camera
    kDoorbell,   // doorbell
    kPlatform,   // platform model
    k2101,       // a camera by name that the platform test also names
    kTagged,     // platform-flagged device with a model kind above 128
    kNoAbility,  // reports that it can neither reboot nor upgrade
    kDevCount
};
// One row per device and one more for the IPv6 record.
constexpr int kFleetRows = kDevCount + 1;
constexpr const char* kFleetPassword = "Cmd-admin-7";

inline uint32_t FleetIp(size_t dev) {
    return 0x7F050000u | static_cast<uint32_t>(dev + 1);  // 127.5.0.x
}

inline std::vector<devsim::DeviceProfile> MakeFleet() {
    std::vector<devsim::DeviceProfile> fleet(kDevCount);
    for (size_t i = 0; i < kDevCount; ++i) {
        devsim::DeviceProfile& d = fleet[i];
        d.label = "cmd" + std::to_string(i);
        d.mac = {0x02, 0x4D, 0x43, 0x00, 0x00, static_cast<uint8_t>(i + 1)};
        d.ip = FleetIp(i);
        d.mask = 0xFFFF0000;
        d.gateway = 0x7F0500FE;
        d.model = "QB-2120";
        d.version = "7.2.0.1";
        d.serial = "CMD" + std::to_string(1000 + i);
        d.name = "Camera " + std::to_string(i);
        d.password = kFleetPassword;
        d.extMark = DEV_EXT_MARK;
    }
    fleet[kIpcOld].version = "6.9.1.0";
    fleet[kPlain].extMark = 0;
    fleet[kV6].model = "QB-3180";
    fleet[kV6].hasIpv6 = true;
    fleet[kV6].ipv6 = {0x20, 0x01, 0x0D, 0xB8};
    fleet[kV6].ipv6[14] = 0x05;
    fleet[kV6].ipv6[15] = 0x04;
    fleet[kInactive].model = "QE-2120";
    fleet[kInactive].activated = false;
    fleet[kInactive].password.clear();
    fleet[kNvr].model = "QNV-3208";
    fleet[kNvr].abilityValid = true;
    fleet[kNvr].ability = DEV_ABILITY_REBOOT;
    fleet[kPtz].model = "QPTZ-2120";
    fleet[kFisheye].model = "QIPC-FSH-360";
    fleet[kThermal].model = "QTH-0384";
    fleet[kDoorbell].model = "QDB-2110";
    fleet[kPlatform].model = "QPL-100";
    fleet[k2101].model = "2101-QC";
    fleet[kTagged].name = "门口 camera  ";  // trailing blanks, and more than ASCII
    fleet[kTagged].platFlag = 1;
    fleet[kTagged].modelKind = 200;
    fleet[kNoAbility].abilityValid = true;
    fleet[kNoAbility].ability = 0;
    return fleet;
}

// Hands each popup menu and each modal dialog that appears to the test, once, while a command
// runs in a loop of its own.
class CUiWatcher {
public:
    std::function<void(QMenu&)> onMenu;
    std::function<void(QDialog&)> onDialog;

    CUiWatcher() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(5);
    }

private:
    // What the test does with a menu or dialog may open the next one in a loop of its own, so
    // it runs after the poll has returned: a timer does not fire again while its own call runs.
    void Poll() {
        Offer(qobject_cast<QMenu*>(QApplication::activePopupWidget()), m_lastMenu, onMenu);
        Offer(qobject_cast<QDialog*>(QApplication::activeModalWidget()), m_lastDialog, onDialog);
    }

    // Hands a newly shown widget to the handler, or closes it when there is none.
    template <typename Widget>
    static void Offer(Widget* widget, QPointer<Widget>& last,
                      const std::function<void(Widget&)>& handler) {
        if (widget == nullptr || widget == last || !widget->isVisible()) {
            return;
        }
        last = widget;
        QTimer::singleShot(0, widget, [widget, &handler] {
            if (handler) {
                handler(*widget);
            } else {
                widget->close();
            }
        });
    }

    QTimer m_timer;
    QPointer<QMenu> m_lastMenu;
    QPointer<QDialog> m_lastDialog;
};

// Chooses a menu's item the way the keyboard does (the menu closes, then the item triggers), or
// closes the menu when the item is not there.
inline void ChooseMenuItem(QMenu& menu, int command) {
    QAction* action = menu.findChild<QAction*>(QString::number(command));
    if (action == nullptr || !action->isEnabled()) {
        ADD_FAILURE() << "menu item " << command << " cannot be chosen";
        menu.close();
        return;
    }
    menu.setActiveAction(action);
    QTest::keyClick(&menu, Qt::Key_Return);
}

class MainCmdTest : public MainWndTest {
protected:
    void SetUp() override {
        MainWndTest::SetUp();
        previousRunner_ = SetShellCommandRunner([this](const std::vector<std::string>& args) {
            opened_.push_back(args);
            return openerStarts_;
        });
    }

    void TearDown() override {
        MainWndTest::TearDown();
        SetShellCommandRunner(previousRunner_);
        g_nLangType = 1;
    }

    // The fleet on loopback (changed by adjust first), and the window with every device listed.
    // A reboot lasts as long as the test holds it.
    void StartFleet(const std::function<void(std::vector<devsim::DeviceProfile>&)>& adjust = {}) {
        std::vector<devsim::DeviceProfile> fleet = MakeFleet();
        if (adjust) {
            adjust(fleet);
        }
        StartProfiles(std::move(fleet), 0);
        OpenWindow();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return Rows() == kFleetRows && !dlg_->DeviceMap().IsDeferred(); }, kWaitMs));
    }

    int RowOf(size_t dev, bool ipv6 = false) {
        return dlg_->DeviceMap().FindRow(profiles_[dev].mac.data(), ipv6 ? 1 : 0);
    }

    std::string KeyOf(size_t dev, bool ipv6 = false) {
        return FormatDevKey(profiles_[dev].mac.data(), ipv6);
    }

    // The centre of a row's first cell, in the list's viewport.
    QPoint RowPoint(int row) {
        CListCtrlEx& list = dlg_->DeviceList();
        const QModelIndex index = list.model()->index(row, 0);
        list.scrollTo(index);
        return list.visualRect(index).center();
    }

    // Selects a row with the left button, as the user does.
    void ClickRow(int row) {
        QTest::mouseClick(dlg_->DeviceList().viewport(), Qt::LeftButton, {}, RowPoint(row));
    }

    // Right click on a row: the button selects it, then the list asks for its context menu.
    void RightClickRow(int row) {
        QWidget* viewport = dlg_->DeviceList().viewport();
        const QPoint point = RowPoint(row);
        QTest::mouseClick(viewport, Qt::RightButton, {}, point);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, viewport->mapToGlobal(point));
        QApplication::sendEvent(viewport, &event);
    }

    bool IsEnabled(int id) { return dlg_->Control(id)->isEnabled(); }

    ShellCommandRunner previousRunner_;
    std::vector<std::vector<std::string>> opened_;
    bool openerStarts_ = true;
};

}  // namespace maincmd
