// The echo probe of the network dialogs for real, inside a network namespace the test creates:
// its loopback answers for 127.0.0.0/8 and ::1 and for one more IPv4 and one more IPv6 address
// put on it here; every other address is unreachable, so no probe can leave the namespace. The
// simulated devices, the discovery library and the main window run in the same namespace. An
// address another simulated device holds, or any address that answers, is refused before
// anything is sent; an address nothing answers goes out to the device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include <sstream>
#include <string>
#include <vector>

#include "netdlg_fixture.h"
#include "silent_netns.h"

namespace netdlg {
namespace {

constexpr const char* kAnsweringV4 = "10.77.0.5";
constexpr const char* kSilentV4 = "10.77.0.6";
constexpr const char* kAnsweringV6 = "fd00:77::5";
constexpr const char* kSilentV6 = "fd00:77::6";

struct ProbeCase {
    const char* name;
    bool ipv6;
    const char* address;
};

const ProbeCase kCases[] = {
    {"another simulated device", false, "127.3.0.2"},
    {"answering address", false, kAnsweringV4},
    {"silent address", false, kSilentV4},
    {"answering IPv6 address", true, kAnsweringV6},
    {"silent IPv6 address", true, kSilentV6},
};

// In the namespace: one dialog per case, OK pressed with the real probe. One line per case:
// "<box text>|sent" or "<box text>|nothing sent".
std::pair<int, std::string> RunCases() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char arg0[] = "quorvelin";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    NetDlgWorld w;
    w.Prepare();
    if (!w.Start()) {
        return {2, "the simulated devices were not listed"};
    }
    std::ostringstream out;
    for (const ProbeCase& c : kCases) {
        const size_t seen = w.boxes.size();
        w.server->ClearJournal();
        CDlgNetCommon* dlg = c.ipv6
                                 ? static_cast<CDlgNetCommon*>(w.Open<CDlgNetIpv6Param>(kV6, true))
                                 : w.Open<CDlgNetParam>(kIpc);
        if (dlg == nullptr) {
            return {3, std::string("no dialog for ") + c.name};
        }
        w.EnterPassword();
        // No gateway, so the device judges the address alone.
        if (c.ipv6) {
            w.SetText(CDlgNetIpv6Param::IDC_IPV6, QString::fromLatin1(c.address));
            w.SetText(CDlgNetIpv6Param::IDC_GATEWAY6, QStringLiteral("::"));
        } else {
            w.SetText(CDlgNetParam::IDC_IP, QString::fromLatin1(c.address));
            w.SetText(CDlgNetParam::IDC_GATEWAY, QString());
        }
        w.Click(1);
        if (!w.WaitForBox(seen)) {
            return {4, std::string("no message for ") + c.name};
        }
        QApplication::processEvents();
        out << w.boxes.back().text.toStdString() << '|'
            << (w.CommandsReceived() > 0 ? "sent" : "nothing sent") << '\n';
    }
    return {0, out.str()};
}

TEST(NetDlgProbe, AddressesThatAnswerAreRefusedBeforeAnythingIsSent) {
    const testsupport::NetnsOutcome outcome = testsupport::RunInOwnNetns(
        false,
        [] {
            return testsupport::AddIpv4ToLoopback(kAnsweringV4) &&
                   testsupport::AddIpv6ToLoopback(kAnsweringV6);
        },
        RunCases);
    if (!outcome.ran) {
        GTEST_SKIP() << "needs a network namespace of its own: " << outcome.skipReason;
    }
    ASSERT_EQ(outcome.code, 0) << outcome.text;

    SetAppDirA(QUORVELIN_BIN_DIR);
    CLangXml lang;
    lang.Load("NetModify.xml", 1);
    g_langPublic.Load("public.xml", 1);
    const std::string sameIp = lang.GetText("sameIP");
    ASSERT_FALSE(sameIp.empty());
    // The silent IPv4 address passes the probe and reaches the device, which cannot move off
    // loopback and refuses it (1); the silent IPv6 address is taken.
    const std::vector<std::string> expected = {
        sameIp + "|nothing sent", sameIp + "|nothing sent",   GetResultText(1) + "|sent",
        sameIp + "|nothing sent", GetResultText(0) + "|sent",
    };
    std::vector<std::string> lines;
    std::istringstream in(outcome.text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), std::size(kCases)) << outcome.text;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], expected[i]) << kCases[i].name;
    }
    SetAppDirA("");
}

}  // namespace
}  // namespace netdlg
