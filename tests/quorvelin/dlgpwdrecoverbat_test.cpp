// The batch recovery codes dialog with an owner of the test's own: the codes of the ticked
// devices in the owner's order, the first mail address that is not empty, the copied text, the
// link without device values, and the codes text handed back ending in exactly one "\r\n".
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dlg_fixture.h"
#include "dlgpwdrecoverbat.h"
#include "pwdrecover_link.h"
#include "urllinkbutton.h"

namespace {

// Takes the place of the page that owns the dialog: the test fills ticked before opening it, and
// codes keeps the last text handed back.
class TestPage : public CPwdRecoverBatOwner {
public:
    std::vector<TDevItem> GetTickedDevices() const override { return ticked; }
    // The parameter hides the member of the same name, so the member is reached through this.
    void SetCodesText(const QString& codes) override { this->codes = codes; }

    std::vector<TDevItem> ticked;
    // An empty optional means that nothing was handed back, which differs from an empty text
    // handed back.
    std::optional<QString> codes;
};

TDevItem Device(uint8_t keyByte, const char* mail) {
    TDevItem item;
    std::memset(&item, 0, sizeof(item));
    // Every key byte gets the same value, so each device's code can be recognised by its repeated
    // digit.
    std::memset(item.abyRecoverKey, keyByte, sizeof(item.abyRecoverKey));
    // The last byte is below 0x10, so its text "0F" comes out right only when each byte is written
    // with two digits.
    item.abyRecoverKey[31] = 0x0F;
    std::strncpy(item.szMail, mail, sizeof(item.szMail));
    return item;
}

class DlgPwdRecoverBatTest : public DlgTest {
protected:
    // Ends the dialog before the base fixture is torn down, while the page it points to still
    // exists.
    void TearDown() override {
        m_dlg.reset();
        DlgTest::TearDown();
    }

    CDlgPwdRecoverBat& Open() {
        m_dlg = std::make_unique<CDlgPwdRecoverBat>(&m_page);
        m_dlg->show();
        return *m_dlg;
    }
    QStringList Codes() {
        QStringList codes;
        auto* list = Ctrl<QListWidget>(m_dlg.get(), CDlgPwdRecoverBat::IDC_CODE_LIST);
        for (int i = 0; i < list->count(); ++i) {
            codes << list->item(i)->text();
        }
        return codes;
    }
    QString Mail() { return Ctrl<QLineEdit>(m_dlg.get(), CDlgPwdRecoverBat::IDC_MAIL)->text(); }

    TestPage m_page;
    std::unique_ptr<CDlgPwdRecoverBat> m_dlg;
};

// 31 equal bytes give 62 equal digits and the last byte gives "0F", which makes 64 characters for
// a 32-byte key.
const QString kCode1 = QString(62, u'1') + QStringLiteral("0F");
const QString kCodeA = QString(62, u'A') + QStringLiteral("0F");
const QString kCodeF = QString(62, u'F') + QStringLiteral("0F");

TEST_F(DlgPwdRecoverBatTest, ListsTheTickedDevicesCodesInOrderWithTheFirstMail) {
    // The keys are in neither rising nor falling order, so a sorted list would show. The first
    // device has no mail, so the address has to come from the second one.
    m_page.ticked = {Device(0xAA, ""), Device(0x11, "first@example.com"),
                     Device(0xFF, "second@example.com")};
    Open();
    EXPECT_EQ(m_dlg->windowTitle(), "Password Reset");
    EXPECT_EQ(Ctrl<QLabel>(m_dlg.get(), 1034)->text(), "Recovery code");
    EXPECT_EQ(Ctrl<QLabel>(m_dlg.get(), 1021)->text(), "Email");
    EXPECT_EQ(Ctrl<QLabel>(m_dlg.get(), 1038)->text(), "Security code");
    EXPECT_EQ(Ctrl<QAbstractButton>(m_dlg.get(), 1040)->text(), "Copy");
    EXPECT_EQ(Ctrl<QAbstractButton>(m_dlg.get(), 1)->text(), "OK");
    EXPECT_EQ(m_dlg->findChild<QWidget*>("2"), nullptr);  // no Cancel button

    EXPECT_EQ(Codes(), (QStringList{kCodeA, kCode1, kCodeF}));
    EXPECT_EQ(Mail(), "first@example.com");

    // The page of the recovery service without device values, for the language.
    auto* link = Ctrl<CUrlLinkButton>(m_dlg.get(), CDlgPwdRecoverBat::IDC_LINK);
    EXPECT_EQ(link->text(), "Open the password recovery page");
    // The address stops after "sn=", with no key and no serial, because the dialog covers several
    // devices at once.
    EXPECT_EQ(link->GetUrl(),
              QStringLiteral("https://%1/restorepwden.jsp?sn=").arg(kDefaultRecoveryHost));
    EXPECT_EQ(m_dlg->GetLink(), link->GetUrl());
    for (const auto& [lang, path] :
         {std::pair{0, "/restorepwd.jsp?sn="}, std::pair{2, "/restorepwd.jsp?sn="},
          std::pair{10, "/restorepwden.jsp?sn="}}) {
        // Language and host are set before Open(), which builds a new dialog for each row.
        g_nLangType = static_cast<uint8_t>(lang);
        theApp.WriteString(kRecoveryHostEntry, QStringLiteral("recover.example.net"));
        Open();
        EXPECT_EQ(m_dlg->GetLink(), QStringLiteral("https://recover.example.net") + path) << lang;
    }
}

TEST_F(DlgPwdRecoverBatTest, CopyPutsTheCodesOneALineWithoutATrailingBreak) {
    struct Case {
        std::vector<TDevItem> ticked;
        QString copied;
    };
    // Two codes are joined by a single "\r\n", and one code stands alone without a break. With
    // nothing ticked, the copy still has to replace the old clipboard text with an empty one.
    const Case cases[] = {
        {{Device(0x11, "a@example.com"), Device(0xAA, "b@example.com")}, kCode1 + "\r\n" + kCodeA},
        {{Device(0xFF, "")}, kCodeF},
        {{}, QString()},  // nothing ticked: an empty text, and no mail
    };
    for (const Case& c : cases) {
        m_page.ticked = c.ticked;
        // Boxes collected in an earlier row would spoil the count of one below.
        m_boxes.clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Open();
        if (c.ticked.empty()) {
            EXPECT_TRUE(Codes().isEmpty());
            EXPECT_TRUE(Mail().isEmpty());
        }
        Click(m_dlg.get(), CDlgPwdRecoverBat::IDC_COPY);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
        ASSERT_EQ(m_boxes.size(), 1u);  // the clipboard's confirmation
        EXPECT_EQ(m_boxes[0].text, QString::fromStdString(g_langPublic.GetText("clip")));
        EXPECT_FALSE(m_boxes[0].text.isEmpty());
        EXPECT_TRUE(m_dlg->isVisible());
    }
}

TEST_F(DlgPwdRecoverBatTest, OkHandsTheCodesBackEndingInExactlyOneLineBreak) {
    struct Case {
        const char* name;
        QString typed;
        QString handed;
    };
    // Trailing empty lines go, the remaining lines are joined by "\r\n", and one "\r\n" closes the
    // text. "SC1\nSC2\n\n" would give "SC1\r\nSC2\r\n". Empty lines in the middle stay, which
    // keeps later codes on their own line numbers, and an empty field still gives one break.
    const Case cases[] = {
        {"one line", "SC000001", "SC000001\r\n"},
        {"lines and trailing empty lines", "SC000001\nSC000002\n\n\n", "SC000001\r\nSC000002\r\n"},
        {"pasted with CR LF", "SC1\r\nSC2\r\n\r\n", "SC1\r\nSC2\r\n"},
        {"an empty line in the middle stays", "SC1\n\nSC3", "SC1\r\n\r\nSC3\r\n"},
        {"nothing typed", "", "\r\n"},
    };
    m_page.ticked = {Device(0x11, "a@example.com")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so a text left from the previous row cannot pass for a new one.
        m_page.codes.reset();
        Open();
        Ctrl<QPlainTextEdit>(m_dlg.get(), CDlgPwdRecoverBat::IDC_SECURITY_CODES)
            ->setPlainText(c.typed);
        Click(m_dlg.get(), 1);
        EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
        // Stops the test here if nothing was handed back, since the optional is read on the next
        // line.
        ASSERT_TRUE(m_page.codes.has_value());
        EXPECT_EQ(*m_page.codes, c.handed);
    }

    // Closing the dialog hands nothing back.
    m_page.codes.reset();
    Open();
    // A code is typed before closing, so there is something that could wrongly be handed back.
    Ctrl<QPlainTextEdit>(m_dlg.get(), CDlgPwdRecoverBat::IDC_SECURITY_CODES)->setPlainText("SC1");
    m_dlg->close();
    EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(m_page.codes.has_value());
}

}  // namespace
