// The main window's column settings command (help menu 32824) against simulated devices: OK
// gives the list the chosen columns in the chosen order and lists the devices again; Cancel
// changes nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "dlgsetcolumn.h"
#include "mainwnd_fixture.h"
#include "newctrl.h"

namespace {

class MainWndSetColumnTest : public MainWndTest {
protected:
    // Chooses the help menu's column command; work runs on the dialog while it is open.
    void ChooseColumnCommand(const std::function<void(CDlgSetColumn&)>& work) {
        auto* help = qobject_cast<QPushButton*>(dlg_->Control(CQuorvelinDlg::IDC_HELP));
        ASSERT_NE(help->menu(), nullptr);
        QAction* command =
            help->menu()->findChild<QAction*>(QString::number(CQuorvelinDlg::ID_HELP_COLUMN));
        ASSERT_NE(command, nullptr);
        WhileModal<CDlgSetColumn>([command] { command->trigger(); }, work);
    }

    // Ticks exactly the entries of these logical columns.
    static void ShowOnly(CNewCtrl& chooser, const std::vector<int>& columns) {
        for (int i = 0; i < chooser.GetCount(); ++i) {
            const bool shown =
                std::find(columns.begin(), columns.end(), chooser.GetItemData(i)) != columns.end();
            QListWidgetItem* item = chooser.GetList().item(i);
            item->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
        }
    }
};

TEST_F(MainWndSetColumnTest, OkRebuildsTheListWithTheChosenColumns) {
    StartDevices();
    OpenWindow();
    SearchFor(static_cast<int>(kDevices));
    const std::vector<QString> all = Captions();
    ASSERT_EQ(all.size(), 11u);

    // Cancel keeps the columns and the rows.
    ChooseColumnCommand([](CDlgSetColumn& dialog) {
        ShowOnly(dialog.MainChooser(), {DEVCOL_MAC});
        dialog.findChild<QPushButton*>("2")->click();
    });
    EXPECT_EQ(Captions(), all);
    EXPECT_EQ(Rows(), static_cast<int>(kDevices));
    EXPECT_FALSE(dlg_->DeviceMap().IsDeferred());

    // MAC moved to the front, then the address; nothing else shown.
    ChooseColumnCommand([](CDlgSetColumn& dialog) {
        CNewCtrl& main = dialog.MainChooser();
        main.SetCurSel(DEVCOL_MAC);
        for (int i = 0; i < DEVCOL_MAC; ++i) {
            main.OnUp();
        }
        ShowOnly(main, {DEVCOL_MAC, DEVCOL_ADDRESS});
        dialog.findChild<QPushButton*>("1")->click();
    });
    EXPECT_EQ(theApp.GetString("ColMainSz"), "GABCDEFHIJK");
    EXPECT_EQ(theApp.GetInt("ColMainInt", 0), 0x005);
    EXPECT_EQ(Captions(), (std::vector<QString>{"MAC", "IP"}));
    // A search lists every device again in the new columns.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Rows() == static_cast<int>(kDevices) && !dlg_->DeviceMap().IsDeferred(); },
        kWaitMs));
    for (int row = 0; row < Rows(); ++row) {
        const TDevItem* item = dlg_->DeviceMap().GetItemOfRow(row);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(dlg_->DeviceList().GetItemText(row, 0).toStdString(),
                  MacToText(item->tMac.abyMac));
        EXPECT_EQ(dlg_->DeviceList().GetItemText(row, 1).toStdString(), Ipv4ToText(item->dwIp));
    }
}

}  // namespace
