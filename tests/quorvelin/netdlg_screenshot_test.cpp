// Pictures of both network parameter dialogs, with and without the login group, in every
// language, written as <build>/screenshots/netparam_<folder>.png, netparam_nologin_<folder>.png,
// netipv6param_<folder>.png and netipv6param_nologin_<folder>.png for a person to look at. Each
// picture must show the dialog at its size, and every caption must fit its control.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "dialog_picture.h"
#include "dlgnetipv6param.h"
#include "dlgnetparam.h"
#include "langxml.h"
#include "public.h"
#include "qt_app_fixture.h"
#include "support/found_device.h"

namespace {

class NetDlgScreenshotTest : public QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        SetAppDirA(QUORVELIN_BIN_DIR);
    }
    void TearDown() override {
        SetAppDirA("");
        g_nLangType = 0;
        QtAppTest::TearDown();
    }

    static TDevItem Device(bool extended, bool ipv6) {
        TDevItem item = MakeFoundDevice(7);
        std::snprintf(item.szDevName, sizeof(item.szDevName), "Lobby camera 7");
        std::snprintf(item.szModel, sizeof(item.szModel), "QB-2120");
        item.byModelKind = 1;
        item.byNetSel = 1;
        item.dwPlatIp = 0x7F090001;
        item.wPlatPort = 7000;
        std::snprintf(item.szPlatDomain, sizeof(item.szPlatDomain), "reg.example.com");
        item.wExtMark = extended ? DEV_EXT_MARK : 0;
        if (ipv6) {
            item.tIpv6.byIpv6Mode = 1;
            const uint8_t addr[16] = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7};
            std::memcpy(item.tIpv6.abyAddr, addr, 16);
            item.tIpv6.dwPrefix = 64;
            item.tIpv6.abyGateway[0] = 0x20;
            item.tIpv6.abyGateway[1] = 0x01;
            item.tIpv6.abyGateway[15] = 1;
        }
        return item;
    }
};

TEST_F(NetDlgScreenshotTest, BothDialogsInEveryLanguage) {
    for (unsigned index = 0; index <= 10; ++index) {
        const std::string folder = LangFolderCode(index);
        SCOPED_TRACE(folder);
        g_nLangType = static_cast<uint8_t>(index);
        g_langPublic.Load("public.xml", index);
        for (const bool extended : {true, false}) {
            const std::string login = extended ? "" : "nologin_";
            {
                CDlgNetParam dlg(Device(extended, false), nullptr);
                ShootDialog(dlg, "netparam_" + login + folder);
            }
            {
                CDlgNetIpv6Param dlg(Device(extended, true), nullptr);
                ShootDialog(dlg, "netipv6param_" + login + folder);
            }
        }
    }
}

}  // namespace
