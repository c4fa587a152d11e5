// The network page's ping check for real, inside a network namespace the test creates: its
// loopback answers for 127.0.0.0/8 and ::1 and for one more IPv4 and one more IPv6 address put
// on it here; every other address is unreachable, so no ping can leave the namespace. The
// simulated devices, the discovery library, the main window and the batch window run in the
// same namespace. Candidates that answer are passed over; the others go to the devices in row
// order. The simulated devices refuse IPv4 addresses off loopback but keep the record they were
// sent; IPv6 addresses are data to them and are taken.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "batch_test_page.h"
#include "dlgbatchwnd.h"
#include "dlgbatpronet.h"
#include "netdlg_fixture.h"
#include "program_globals.h"
#include "silent_netns.h"

namespace {

using netdlg::kIpc;
using netdlg::kNeighbour;
using netdlg::kProto2;
using netdlg::kV6;
using netdlg::kV6Neighbour;

constexpr const char* kAnsweringV4 = "10.77.0.5";
constexpr const char* kAnsweringV6 = "fd00:77::5";

// One send of the network page of the family with the real ping; true once every device named
// shows its answer.
bool SendWithPing(netdlg::NetDlgWorld& w, int ipv6, const std::vector<size_t>& devices,
                  const char* start, const char* second, const char* gateway) {
    g_bBatchIpv6 = ipv6;
    CDlgBatchWnd wnd(BATTAB_NET, &w.window->DeviceMap(), nullptr);
    wnd.show();
    auto* page = dynamic_cast<CDlgBatProNet*>(wnd.Page(BATTAB_NET));
    if (page == nullptr) {
        return false;
    }
    page->List().Sort(0, true);
    auto row = [&](size_t dev) {
        return page->DevView().FindRow(w.profiles[dev].mac.data(), ipv6);
    };
    for (const size_t dev : devices) {
        if (row(dev) < 0) {
            return false;
        }
        page->List().SetCheck(row(dev), true);
    }
    ::TypePassword(*page, netdlg::kPassword);
    const int ids[3] = {ipv6 ? CDlgBatPro::IDC_IPV6_ADDR : CDlgBatPro::IDC_IPV4_ADDR,
                        ipv6 ? CDlgBatPro::IDC_IPV6_PREFIX : CDlgBatPro::IDC_IPV4_MASK,
                        ipv6 ? CDlgBatPro::IDC_IPV6_GATEWAY : CDlgBatPro::IDC_IPV4_GATEWAY};
    const char* texts[3] = {start, second, gateway};
    for (int i = 0; i < 3; ++i) {
        if (!TypeText(*page, ids[i], QString::fromLatin1(texts[i]))) {
            return false;
        }
    }
    ClickSend(*page);
    const QString sent = CDlgBatPro::BatText("cmdsend");
    return QTest::qWaitFor(
        [&] {
            for (const size_t dev : devices) {
                const QString cell = page->OperaText(row(dev));
                if (cell.isEmpty() || cell == sent) {
                    return false;
                }
            }
            return true;
        },
        netdlg::kWaitMs);
}

// In the namespace: one IPv4 and one IPv6 send. One line per device: the address it was
// offered (IPv4) or now has (IPv6), and its row's text; then the platform the IPv4 record
// carried for the first device.
std::pair<int, std::string> RunSends() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char arg0[] = "quorvelin";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    netdlg::NetDlgWorld w;
    w.Prepare();
    if (!w.Start()) {
        return {2, "the simulated devices were not listed"};
    }
    g_langBatch.Load("BatchPro.xml", g_nLangType);
    g_strBatchDevType = CDlgBatPro::BatText("all");
    std::ostringstream out;
    const std::vector<size_t> v4 = {kIpc, kNeighbour, kProto2};
    if (!SendWithPing(w, 0, v4, "10.77.0.4", "255.255.255.0", "")) {
        return {3, "the IPv4 send did not end"};
    }
    for (const size_t dev : v4) {
        const devsim::DeviceSnapshot s = *w.server->Device(dev);
        out << Ipv4ToText(s.effects.lastNetPrm.dwIp) << '|' << Ipv4ToText(s.settings.ip) << '\n';
    }
    const TNetPrmInfo first = w.server->Device(kIpc)->effects.lastNetPrm;
    out << Ipv4ToText(first.dwPlatIp) << ' ' << first.wPlatPort << ' '
        << FieldText(first.szPlatDomain) << '\n';
    const std::vector<size_t> v6 = {kV6, kV6Neighbour};
    if (!SendWithPing(w, 1, v6, "fd00:77::4", "64", "::")) {
        return {4, "the IPv6 send did not end"};
    }
    for (const size_t dev : v6) {
        const devsim::Ipv6Address a = w.server->Device(dev)->settings.ipv6;
        out << Ipv6ToText(a.data()) << '\n';
    }
    g_bBatchIpv6 = 0;
    return {0, out.str()};
}

TEST(BatNetProbe, AnsweringAddressesArePassedOverWithTheRealPing) {
    const testsupport::NetnsOutcome outcome = testsupport::RunInOwnNetns(
        false,
        [] {
            return testsupport::AddIpv4ToLoopback(kAnsweringV4) &&
                   testsupport::AddIpv6ToLoopback(kAnsweringV6);
        },
        RunSends);
    if (!outcome.ran) {
        GTEST_SKIP() << "needs a network namespace of its own: " << outcome.skipReason;
    }
    ASSERT_EQ(outcome.code, 0) << outcome.text;

    // 10.77.0.5 answered: the devices were offered .4, .6 and .7 (and, off loopback, stayed
    // where they were); the platform they report went back unchanged. fd00:77::5 answered
    // too.
    const std::vector<std::string> expected = {
        "10.77.0.4|127.3.0.1", "10.77.0.6|127.3.0.2",
        "10.77.0.7|127.3.0.3", "127.9.0.1 7000 reg.example.com",
        "fd00:77:0:0:0:0:0:4", "fd00:77:0:0:0:0:0:6",
    };
    std::vector<std::string> lines;
    std::istringstream in(outcome.text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, expected) << outcome.text;
}

}  // namespace
