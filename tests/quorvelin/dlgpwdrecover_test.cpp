// The password recovery dialog on its own: the texts, the code and mail it shows, the recovery
// addresses by language, the copy of the code, and the choice of the success text by model and
// version. Sending and answers are tested against simulated devices in
// dlgpwdrecover_devsim_test.cpp.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dlg_fixture.h"
#include "dlgpwdrecover.h"
#include "pwdrecover_link.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "urllinkbutton.h"

namespace {

TDevItem Device() {
    TDevItem item;
    // Zeroing the whole record first ends every string field and leaves the fields not set below
    // at 0.
    std::memset(&item, 0, sizeof(item));
    const uint8_t mac[6] = {0x02, 0x53, 0x49, 0x00, 0x00, 0x07};
    std::memcpy(item.tMac.abyMac, mac, sizeof(mac));
    item.dwIp = 0x7F010007;
    for (size_t i = 0; i < sizeof(item.abyRecoverKey); ++i) {
        // The 32 bytes fall from 0xF0 to 0xF0 - 31 = 0xD1. No value repeats, so a swapped, skipped
        // or doubled byte would change the text.
        item.abyRecoverKey[i] = static_cast<uint8_t>(0xF0 - i);
    }
    std::strcpy(item.szSerial, "SIM 7/x");
    std::strcpy(item.szMail, "owner\xC2\xB7one@example.com");  // a UTF-8 middle dot
    std::strcpy(item.szVersion, "7.1.4.165");
    item.byModelKind = 1;
    std::strcpy(item.szModel, "VYK-IPC2120");
    item.wExtMark = DEV_EXT_MARK;
    return item;
}

// The recovery key of Device() as upper-case hexadecimal, two digits a byte in array order: 0xF0,
// 0xEF and so on to 0xD1, 64 characters in all.
const std::string kCode = "F0EFEEEDECEBEAE9E8E7E6E5E4E3E2E1E0DFDEDDDCDBDAD9D8D7D6D5D4D3D2D1";

class DlgPwdRecoverTest : public DlgTest {
protected:
    // The dialog has to go before the base fixture is torn down. Left to the unique_ptr, it would
    // live until the fixture object itself is destroyed, which is after TearDown().
    void TearDown() override {
        m_dlg.reset();
        DlgTest::TearDown();
    }
    CDlgPwdRecover& Open() {
        // The new dialog is built before the assignment deletes the previous one, so a test may
        // call Open() again after changing the language or the settings.
        m_dlg = std::make_unique<CDlgPwdRecover>(Device(), nullptr);
        m_dlg->show();
        return *m_dlg;
    }

    std::unique_ptr<CDlgPwdRecover> m_dlg;
};

TEST_F(DlgPwdRecoverTest, ShowsTheCodeTheMailAndTheRecoveryPages) {
    Open();
    EXPECT_EQ(m_dlg->windowTitle(), "Password Reset");
    const std::pair<int, const char*> texts[] = {
        {1034, "Recovery code"},
        {1021, "Email"},
        {1038, "Security code"},
        {1039, "If you need help, please contact your dealer or technical support."},
    };
    for (const auto& [id, text] : texts) {
        EXPECT_EQ(Ctrl<QLabel>(m_dlg.get(), id)->text(), text) << id;
    }
    EXPECT_EQ(Ctrl<QAbstractButton>(m_dlg.get(), 1040)->text(), "Copy");
    EXPECT_EQ(Ctrl<QAbstractButton>(m_dlg.get(), 1)->text(), "OK");
    EXPECT_EQ(Ctrl<QAbstractButton>(m_dlg.get(), 2)->text(), "Cancel");
    EXPECT_EQ(Ctrl<QLineEdit>(m_dlg.get(), 1035)->text().toStdString(), kCode);
    EXPECT_EQ(Ctrl<QLineEdit>(m_dlg.get(), 1036)->text(),
              QString::fromUtf8("owner·one@example.com"));
    // The security code is what the user has to enter, so its field starts empty.
    EXPECT_TRUE(Ctrl<QLineEdit>(m_dlg.get(), 1033)->text().isEmpty());

    // The serial's blank and slash are percent-encoded.
    const QString host = QString::fromLatin1(kDefaultRecoveryHost);
    auto* link = Ctrl<CUrlLinkButton>(m_dlg.get(), 1080);
    EXPECT_EQ(link->text(), "Open the password recovery page");
    EXPECT_EQ(link->GetUrl(), m_dlg->GetLink());
    // The expected address has the key as sn and the serial as pid. "SIM 7/x" becomes
    // "SIM%207%2Fx", with %20 for the blank and %2F for the slash.
    EXPECT_EQ(
        m_dlg->GetLink().toStdString(),
        "https://" + host.toStdString() + "/restorepwden.jsp?sn=" + kCode + "&pid=SIM%207%2Fx");
    EXPECT_EQ(m_dlg->GetQrText().toStdString(), "https://" + host.toStdString() +
                                                    "/restorepwdphoneen.jsp?sn=" + kCode +
                                                    "&pid=SIM%207%2Fx");

    // The pages of a Chinese user interface, on the host of the settings.
    theApp.WriteString(kRecoveryHostEntry, QStringLiteral("recover.example.net"));
    for (int lang : {0, 2, 3, 10}) {
        SCOPED_TRACE(lang);
        g_nLangType = static_cast<uint8_t>(lang);
        Open();
        // Languages 0 and 2 use the page names without a suffix, while 3 and 10 get the "en"
        // pages. The same suffix applies to the link and to the page in the QR code.
        const std::string suffix = lang == 0 || lang == 2 ? "" : "en";
        EXPECT_EQ(m_dlg->GetLink().toStdString(), "https://recover.example.net/restorepwd" +
                                                      suffix + ".jsp?sn=" + kCode +
                                                      "&pid=SIM%207%2Fx");
        EXPECT_EQ(m_dlg->GetQrText().toStdString(), "https://recover.example.net/restorepwdphone" +
                                                        suffix + ".jsp?sn=" + kCode +
                                                        "&pid=SIM%207%2Fx");
    }
}

TEST_F(DlgPwdRecoverTest, DrawsThePhonePageAsAQrCodeThatReadsBack) {
    Open();
    const QImage& symbol = m_dlg->GetQrImage();
    // A null image has width 0: the loops below would check nothing and the division for the scale
    // would fail, so the test must stop here.
    ASSERT_FALSE(symbol.isNull());
    // A quiet zone of four light modules around the symbol.
    for (int i = 0; i < symbol.width(); ++i) {
        for (int q = 0; q < 4; ++q) {
            // For one position i along a side and one depth q, these are the points at the top,
            // left, bottom and right edge. Using i for both x and y relies on the symbol being
            // square.
            for (const QPoint p : {QPoint(i, q), QPoint(q, i), QPoint(i, symbol.height() - 1 - q),
                                   QPoint(symbol.width() - 1 - q, i)}) {
                ASSERT_EQ(qGray(symbol.pixel(p)), 255) << p.x() << "," << p.y();
            }
        }
    }
    // Each module is the largest whole number of pixels that fits the picture control, and the
    // symbol is centred in it.
    const QRect frame = m_dlg->GetQrRect();
    EXPECT_EQ(frame, Ctrl(m_dlg.get(), 1079)->geometry());
    const QRect drawn = m_dlg->QrDrawRect();
    // Whole-number division rounds down. A control 200 pixels wide and a symbol of 61 modules, for
    // example, give 3 pixels a module and a drawing 183 pixels wide.
    const int scale = frame.width() / symbol.width();
    ASSERT_GE(scale, 2);
    EXPECT_EQ(drawn.size(), QSize(symbol.width() * scale, symbol.height() * scale));
    // The gaps on both sides may differ by one pixel, because an odd remainder cannot be halved:
    // 17 spare pixels split into 8 and 9.
    EXPECT_LE(std::abs((drawn.left() - frame.left()) - (frame.right() - drawn.right())), 1);
    EXPECT_LE(std::abs((drawn.top() - frame.top()) - (frame.bottom() - drawn.bottom())), 1);
    // The picture is taken from the dialog as painted, cut to the symbol and turned into 8-bit
    // gray, since images of different formats do not compare equal.
    const QImage shown =
        m_dlg->grab().toImage().copy(drawn).convertToFormat(QImage::Format_Grayscale8);
    // Fast scaling repeats the nearest module without blending, so the comparison can be exact to
    // the pixel.
    EXPECT_EQ(shown, symbol.scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));

    // A phone reads the recovery page from the picture on the screen.
    testsupport::TempDir dir;
    const std::string picture = dir.Add("qr.png");
    // The whole picture control is saved, not just the symbol, as a reader would see it on the
    // screen.
    ASSERT_TRUE(m_dlg->grab(frame).save(QString::fromStdString(picture), "PNG"));
    const std::string output = dir.Add("decoded.txt");
    // Needs the zbarimg program on the test machine. It exits with 0 when it has found a symbol.
    ASSERT_EQ(
        testsupport::RunTool({"zbarimg", "--quiet", "--nodbus", picture}, "/dev/null", output), 0);
    // zbarimg puts the symbol type before the text and ends each result with a line break.
    EXPECT_EQ(testsupport::ReadFileBytes(output),
              "QR-Code:" + m_dlg->GetQrText().toStdString() + "\n");
}

TEST_F(DlgPwdRecoverTest, AnAddressTooLongForAQrCodeLeavesThePictureEmpty) {
    // The host alone is longer than 3000 characters. The largest QR code holds 2953 bytes, and
    // lower-case letters rule out the denser alphanumeric mode.
    theApp.WriteString(kRecoveryHostEntry, QString(3000, u'h') + QStringLiteral(".example"));
    Open();
    EXPECT_TRUE(m_dlg->GetQrImage().isNull());
    EXPECT_TRUE(m_dlg->QrDrawRect().isEmpty());
    // The failure stays with the picture: the link and the recovery code are still there, so the
    // dialog remains usable.
    EXPECT_TRUE(m_dlg->GetLink().startsWith(QStringLiteral("https://hhhh")));
    EXPECT_EQ(Ctrl<QLineEdit>(m_dlg.get(), 1035)->text().toStdString(), kCode);
    // The picture control stays empty: nothing dark is drawn in it.
    const QImage shown = m_dlg->grab(m_dlg->GetQrRect().adjusted(2, 2, -2, -2)).toImage();
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            // The limit of 100 lets a light background pass in any shade, while a dark module
            // would fall below it.
            ASSERT_GT(qGray(shown.pixel(x, y)), 100) << x << "," << y;
        }
    }
}

TEST_F(DlgPwdRecoverTest, CopyPutsTheRecoveryCodeOnTheClipboard) {
    Open();
    // A known text goes in first, so a copy that did nothing would be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Click(m_dlg.get(), 1040);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kCode);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QString::fromStdString(g_langPublic.GetText("clip")));
    EXPECT_TRUE(m_dlg->isVisible());
}

TEST_F(DlgPwdRecoverTest, SuccessTextByModelAndVersion) {
    struct Case {
        const char* type;
        const char* version;
        const char* key;
        bool keep;
    };
    const Case cases[] = {
        {"QDB-2110", "7.1.4.165", "succeed3", true},
        {"QDB-2120", "5.0.0.0", "succeed3", true},
        {"QDB-3110", "8.0.0.0", "succeed4", true},
        {"QTH-0384", "7.1.4.165", "succeed4", true},
        {"QX-2121", "", "succeed4", true},
        {"VYK-IPC2120", "7.1.4.165", "succeed", false},
        {"VYK-IPC2120", "7.1.4.164", "succeed2", false},
        {"VYK-IPC2120", "7.1.5.0", "succeed", false},
        {"VYK-IPC2120", "7.2.0.0", "succeed", false},
        {"VYK-IPC2120", "7.1.3.999", "succeed2", false},
        {"VYK-IPC2120", "7.0.9.9", "succeed2", false},
        {"VYK-IPC2120", "8.0.0.0", "succeed", false},
        {"VYK-IPC2120", "6.9.9.9", "succeed2", false},
        {"QNV-1104", "7.0.0.0", "succeed", false},  // 7.x of another family
        {"QNV-1104", "6.9.9.9", "succeed2", false},
        {"QNV-1104", "", "succeed2", false},
        {"QNV-1104", "10", "succeed", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.version);
        // Starts at the opposite of the expected value, so the check passes only if the function
        // writes the flag in both cases.
        bool keep = !c.keep;
        EXPECT_STREQ(CDlgPwdRecover::SuccessTextKey(c.type, c.version, &keep), c.key);
        EXPECT_EQ(keep, c.keep);
    }
}

}  // namespace
