// The search settings dialog: what it shows on opening (settings before the caller's values), the
// range switch enabling the range controls, the checks and the swap of OK, the range limit, and a
// Cancel that changes nothing. The IPv4 address edit box it uses is tested here too.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <compat/message_box.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dlg_fixture.h"
#include "dlgbroadset.h"
#include "ipaddressedit.h"
#include "langxml.h"
#include "public.h"
#include "qt_app_fixture.h"
#include "quorvelinapp.h"
#include "support/temp_dir.h"

namespace {

// Packs the four numbers with the first in the highest byte, so Ip(10, 0, 0, 200) is 0x0A0000C8
// and addresses compare in their usual order. Nothing is masked: each argument must be 0 to 255,
// or it would spill into its neighbour.
constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (a << 24) | (b << 16) | (c << 8) | d;
}

// A value no write of the dialog produces, to see that a setting was never written.
constexpr int kUnset = -12345;

// ------------------------------------------------------------------------- address edit box

TEST_F(QtAppTest, IpAddressEditReadsBlankNumbersAsZero) {
    // The filled field is what GetAddress returns: how many of the four numbers are present.
    // "192..3.4" gives 3, and its missing second number reads as 0 in the address.
    struct Case {
        const char* text;
        uint32_t address;
        int filled;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"10.0.0.200", Ip(10, 0, 0, 200), 4},
        {"255.255.255.255", 0xFFFFFFFFu, 4},
        {"10.1", Ip(10, 1, 0, 0), 2},
        {"192..3.4", Ip(192, 0, 3, 4), 3},
        {"300.1.1.1", Ip(255, 1, 1, 1), 4},  // set directly, past the typing check
    };
    // One box serves all the cases, so each setText must fully replace what the case before left
    // behind.
    CIpAddressEdit edit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        edit.setText(QString::fromLatin1(c.text));
        // Starts at 1 so that the blank case proves GetAddress writes a 0 rather than leaving the
        // variable alone.
        uint32_t address = 1;
        EXPECT_EQ(edit.GetAddress(&address), c.filled);
        EXPECT_EQ(address, c.address);
    }
}

TEST_F(QtAppTest, IpAddressEditShowsAddressesAndRefusesBadTyping) {
    CIpAddressEdit edit;
    edit.SetAddress(Ip(200, 1, 2, 3));
    EXPECT_EQ(edit.text(), "200.1.2.3");
    edit.SetAddress(0);
    EXPECT_TRUE(edit.text().isEmpty());
    EXPECT_TRUE(edit.IsBlank());

    // Typing keeps each number to 0..255 and at most four numbers.
    QTest::keyClicks(&edit, "10.256.1.2.3x");
    // The 6 is refused because 256 is above 255, the dot after 2 because a fifth number would
    // begin, and the x because it is no digit. The 3 then joins the 2, which gives 23.
    EXPECT_EQ(edit.text(), "10.25.1.23");
}

// ------------------------------------------------------------------------- the dialog

class DlgBroadSetTest : public DlgTest {
protected:
    // The dialog works on m_param by address and is a live widget, so it goes before the base
    // fixture is torn down.
    void TearDown() override {
        m_dlg.reset();
        DlgTest::TearDown();
    }

    // Makes and shows the dialog on m_param.
    CDlgBroadSet& Open() {
        // The dialog gets the address of m_param, so a test fills the record before calling Open.
        // Opening again destroys the previous dialog, and control pointers taken from it must not
        // be used afterwards.
        m_dlg = std::make_unique<CDlgBroadSet>(&m_param);
        m_dlg->show();
        return *m_dlg;
    }

    // Looks a control up by object name, which is its number in decimal, and by type: a control
    // that exists but is not a T counts as not found. The default QWidget is enough for questions
    // such as isEnabled.
    template <typename T = QWidget>
    T* Ctrl(int id) {
        T* ctrl = m_dlg->findChild<T*>(QString::number(id));
        EXPECT_NE(ctrl, nullptr) << "control " << id;
        return ctrl;
    }
    CIpAddressEdit* Begin() { return Ctrl<CIpAddressEdit>(1067); }
    CIpAddressEdit* End() { return Ctrl<CIpAddressEdit>(1068); }
    // Takes the same path as a user's click, so a disabled button ignores it. The tests read the
    // outcome straight after the call.
    void Click(int id) { Ctrl<QAbstractButton>(id)->click(); }

    // The begin box gives the answer; the end box and the two labels must agree with it, so a
    // half-enabled range fails here whichever value the caller expects.
    bool RangeEnabled() {
        const bool enabled = Ctrl(1067)->isEnabled();
        for (int id : {1068, 1069, 1070}) {
            EXPECT_EQ(Ctrl(id)->isEnabled(), enabled) << "control " << id;
        }
        return enabled;
    }

    // Gives kUnset for an entry that is absent, which keeps "never written" apart from a stored 0,
    // the value a blank address leaves.
    static int Stored(const char* entry) { return theApp.GetInt(entry, kUnset); }

    // Declared before m_dlg so that it outlives the dialog that points to it: members are
    // destroyed in reverse order.
    TBroadSetParam m_param;
    std::unique_ptr<CDlgBroadSet> m_dlg;
};

// The numbers used throughout are fixed here: 1 is OK, 2 is Cancel, 1069 and 1070 are the labels
// of the address boxes, and 1084 is the group box whose title describes the range switch 1065,
// which has no text itself.
TEST_F(DlgBroadSetTest, OpensWithTheLanguageTexts) {
    Open();
    EXPECT_EQ(m_dlg->windowTitle(), "Search Settings");
    EXPECT_EQ(Ctrl<QLabel>(1069)->text(), "Start IP");
    EXPECT_EQ(Ctrl<QLabel>(1070)->text(), "End IP");
    EXPECT_EQ(Ctrl<QGroupBox>(1084)->title(), "Search an address range (unicast)");
    EXPECT_EQ(Ctrl<QAbstractButton>(1)->text(), "OK");
    EXPECT_EQ(Ctrl<QAbstractButton>(2)->text(), "Cancel");
    EXPECT_TRUE(Ctrl<QAbstractButton>(1065)->text().isEmpty());
    // The broadcast switch is shown unticked and cannot be changed.
    EXPECT_FALSE(Ctrl<QCheckBox>(1064)->isChecked());
    EXPECT_FALSE(Ctrl(1064)->isEnabled());
    EXPECT_FALSE(Ctrl(1083)->isEnabled());
}

// Three rules meet here. A stored timed switch beats the caller's, a nonzero range end from the
// caller beats the stored one, and the range switch comes from the caller alone.
TEST_F(DlgBroadSetTest, OpeningPrefersTheSettingsOverTheCallersSwitchButNotItsRange) {
    struct Case {
        const char* name;
        TBroadSetParam caller;
        std::vector<std::pair<const char*, int>> settings;
        bool timedShown;
        uint32_t beginShown;
        uint32_t endShown;
    };
    const int storedBegin = static_cast<int>(Ip(192, 168, 1, 10));
    const int storedEnd = static_cast<int>(Ip(192, 168, 1, 90));
    const Case cases[] = {
        {"nothing stored: the caller's switch", {1, 0, 0, 0}, {}, true, 0, 0},
        {"nothing stored, switch off", {0, 0, 0, 0}, {}, false, 0, 0},
        {"stored switch wins", {1, 0, 0, 0}, {{"BroadTimingDetect", 0}}, false, 0, 0},
        {"stored switch on", {0, 0, 0, 0}, {{"BroadTimingDetect", 1}}, true, 0, 0},
        {"range from the settings when the caller has none",
         {0, 0, 0, 0},
         {{"BroadAddrBegin", storedBegin}, {"BroadAddrEnd", storedEnd}},
         false,
         Ip(192, 168, 1, 10),
         Ip(192, 168, 1, 90)},
        {"the caller's range wins, each end on its own",
         {0, 1, Ip(10, 0, 0, 1), 0},
         {{"BroadAddrBegin", storedBegin}, {"BroadAddrEnd", storedEnd}},
         false,
         Ip(10, 0, 0, 1),
         Ip(192, 168, 1, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Entries written for one case would otherwise decide what the next one shows.
        ClearSettings();
        for (const auto& [entry, value] : c.settings) {
            theApp.WriteInt(entry, value);
        }
        m_param = c.caller;
        Open();
        EXPECT_EQ(Ctrl<QCheckBox>(1066)->isChecked(), c.timedShown);
        EXPECT_EQ(Ctrl<QCheckBox>(1065)->isChecked(), c.caller.bRangeOn != 0);
        uint32_t begin = 1;
        uint32_t end = 1;
        Begin()->GetAddress(&begin);
        End()->GetAddress(&end);
        EXPECT_EQ(begin, c.beginShown);
        EXPECT_EQ(end, c.endShown);
        // The range controls must match the switch from the moment of opening, before any click
        // has toggled them.
        EXPECT_EQ(RangeEnabled(), c.caller.bRangeOn != 0);
        // Opening alone changes neither the caller's record nor the settings.
        EXPECT_EQ(m_param.bTimedSearch, c.caller.bTimedSearch);
        EXPECT_EQ(m_param.dwRangeBegin, c.caller.dwRangeBegin);
    }
}

TEST_F(DlgBroadSetTest, RangeSwitchEnablesTheRangeControls) {
    Open();
    // The untouched record has its range switch off, so the first click turns the range on and the
    // second must disable all four controls again.
    EXPECT_FALSE(RangeEnabled());
    Click(1065);
    EXPECT_TRUE(Ctrl<QCheckBox>(1065)->isChecked());
    EXPECT_TRUE(RangeEnabled());
    Click(1065);
    EXPECT_FALSE(RangeEnabled());
}

// One run of OK: the range switch and the two address texts, and what must follow.
struct OkCase {
    const char* name;
    bool rangeOn;
    const char* begin;
    const char* end;
    const char* message;  // the text of the refusal; nullptr = accepted
    // The range in its final order, after any swap, expected both in the caller's record and in
    // the settings. Refused cases do not use these two fields.
    uint32_t storedBegin;
    uint32_t storedEnd;
};

// With the range on, OK refuses a blank begin, then a blank end, then a range above the limit,
// whichever way round it was entered. With it off, those checks are skipped, but the ends are
// still swapped and stored.
TEST_F(DlgBroadSetTest, OkChecksSwapsAndStoresTheRange) {
    const char* const tooLarge =
        "The address range is too large. At most 65536 addresses can be searched.";
    const OkCase cases[] = {
        {"no begin", true, "", "10.0.0.5", "Please enter the start IP address.", 0, 0},
        {"no end", true, "10.0.0.1", "", "Please enter the end IP address.", 0, 0},
        {"neither: begin first", true, "", "", "Please enter the start IP address.", 0, 0},
        {"all blank numbers read 0", true, "...", "10.0.0.5", "Please enter the start IP address.",
         0, 0},
        {"in order", true, "10.0.0.10", "10.0.0.200", nullptr, Ip(10, 0, 0, 10), Ip(10, 0, 0, 200)},
        {"reversed: swapped", true, "10.0.0.200", "10.0.0.10", nullptr, Ip(10, 0, 0, 10),
         Ip(10, 0, 0, 200)},
        {"one address", true, "10.0.0.7", "10.0.0.7", nullptr, Ip(10, 0, 0, 7), Ip(10, 0, 0, 7)},
        {"above 2^31 compared unsigned", true, "200.1.2.9", "10.1.2.3", tooLarge, 0, 0},
        {"above 2^31 stored whole", true, "200.1.2.9", "200.1.2.3", nullptr, Ip(200, 1, 2, 3),
         Ip(200, 1, 2, 9)},
        {"a whole /16", true, "10.0.0.0", "10.0.255.255", nullptr, Ip(10, 0, 0, 0),
         Ip(10, 0, 255, 255)},
        {"one past a /16", true, "10.0.0.0", "10.1.0.0", tooLarge, 0, 0},
        {"one past a /16, reversed", true, "10.1.0.0", "10.0.0.0", tooLarge, 0, 0},
        {"everything", true, "0.0.0.1", "255.255.255.255", tooLarge, 0, 0},
        {"off: blank stored as 0", false, "", "", nullptr, 0, 0},
        {"off: reversed still swapped", false, "10.0.0.200", "10.0.0.10", nullptr, Ip(10, 0, 0, 10),
         Ip(10, 0, 0, 200)},
        {"off: no size limit", false, "1.0.0.0", "9.0.0.0", nullptr, Ip(1, 0, 0, 0),
         Ip(9, 0, 0, 0)},
    };
    for (const OkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearSettings();
        // Boxes recorded in earlier cases would upset the count of exactly one, or none, checked
        // below.
        m_boxes.clear();
        m_param = TBroadSetParam{0, 0, 0, 0};
        Open();
        if (c.rangeOn) {
            Click(1065);
        }
        // Ticks the timed search in every case, so an accepted OK must turn the record's 0 into 1
        // and a refused one must leave it at 0.
        Click(1066);
        // Setting the text directly also works while the boxes are disabled, which the cases with
        // the range off depend on.
        Begin()->setText(QString::fromLatin1(c.begin));
        End()->setText(QString::fromLatin1(c.end));
        Click(1);

        if (c.message != nullptr) {
            ASSERT_EQ(m_boxes.size(), 1u);
            EXPECT_EQ(m_boxes[0].text, QString::fromLatin1(c.message));
            EXPECT_EQ(m_boxes[0].type & compat::MB_ICONMASK, compat::MB_ICONWARNING);
            EXPECT_EQ(m_boxes[0].parent, m_dlg.get());
            // The dialog stays open; nothing is taken over or written.
            EXPECT_TRUE(m_dlg->isVisible());
            // 0 is also the value of QDialog::Rejected, so it is the visible window that tells a
            // refused OK from a Cancel.
            EXPECT_EQ(m_dlg->result(), 0);
            EXPECT_EQ(m_param.bTimedSearch, 0u);
            EXPECT_EQ(m_param.bRangeOn, 0u);
            EXPECT_EQ(Stored("BroadTimingDetect"), kUnset);
            EXPECT_EQ(Stored("BroadAddrBegin"), kUnset);
            EXPECT_EQ(Stored("BroadAddrEnd"), kUnset);
            continue;
        }
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_FALSE(m_dlg->isVisible());
        EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
        EXPECT_EQ(m_param.bTimedSearch, 1u);
        EXPECT_EQ(m_param.bRangeOn, c.rangeOn ? 1u : 0u);
        EXPECT_EQ(m_param.dwRangeBegin, c.storedBegin);
        EXPECT_EQ(m_param.dwRangeEnd, c.storedEnd);
        EXPECT_EQ(Stored("BroadTimingDetect"), 1);
        EXPECT_EQ(static_cast<uint32_t>(Stored("BroadAddrBegin")), c.storedBegin);
        EXPECT_EQ(static_cast<uint32_t>(Stored("BroadAddrEnd")), c.storedEnd);
    }
}

TEST_F(DlgBroadSetTest, RangeLimitComesFromTheSettings) {
    theApp.WriteInt(CDlgBroadSet::kRangeLimitEntry, 16);
    m_param = TBroadSetParam{0, 1, Ip(10, 0, 0, 1), Ip(10, 0, 0, 17)};
    Open();
    Click(1);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].text.contains("16"));
    EXPECT_TRUE(m_dlg->isVisible());

    // The same dialog is corrected and confirmed again. The box count staying at 1 shows that the
    // second OK raised no message.
    End()->SetAddress(Ip(10, 0, 0, 16));
    Click(1);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
    EXPECT_EQ(m_param.dwRangeEnd, Ip(10, 0, 0, 16));

    // A limit that is not a positive number falls back to one /16.
    theApp.WriteInt(CDlgBroadSet::kRangeLimitEntry, 0);
    // The limit was 16 a moment ago, so this also shows that it is read from the settings at the
    // call and not remembered.
    EXPECT_EQ(CDlgBroadSet::GetRangeLimit(), 65536u);
}

// Return pressed inside an address box must act as OK does; closing the dialog directly would let
// a blank range through.
TEST_F(DlgBroadSetTest, EnterGoesThroughTheChecksOfOk) {
    m_param = TBroadSetParam{0, 1, 0, 0};
    Open();
    QTest::keyClick(Begin(), Qt::Key_Return);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Please enter the start IP address.");
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(Stored("BroadAddrBegin"), kUnset);
}

// A range is stored beforehand, so the test catches a Cancel that writes the new addresses as well
// as one that clears the old. The timed search entry starts absent and must stay so.
TEST_F(DlgBroadSetTest, CancelChangesNothing) {
    theApp.WriteInt("BroadAddrBegin", static_cast<int>(Ip(10, 0, 0, 1)));
    theApp.WriteInt("BroadAddrEnd", static_cast<int>(Ip(10, 0, 0, 9)));
    m_param = TBroadSetParam{1, 0, 0, 0};
    Open();
    Click(1066);
    Click(1065);
    Begin()->SetAddress(Ip(172, 16, 0, 1));
    End()->SetAddress(Ip(172, 16, 0, 2));
    Click(2);

    EXPECT_FALSE(m_dlg->isVisible());
    EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_param.bTimedSearch, 1u);
    EXPECT_EQ(m_param.bRangeOn, 0u);
    EXPECT_EQ(m_param.dwRangeBegin, 0u);
    EXPECT_EQ(m_param.dwRangeEnd, 0u);
    EXPECT_EQ(Stored("BroadTimingDetect"), kUnset);
    EXPECT_EQ(static_cast<uint32_t>(Stored("BroadAddrBegin")), Ip(10, 0, 0, 1));
    EXPECT_EQ(static_cast<uint32_t>(Stored("BroadAddrEnd")), Ip(10, 0, 0, 9));
}

// The range is entered in reverse and the record's ends are cleared before reopening, so the
// ordered addresses shown can only come from the settings. The range switch is still on because
// the record kept it.
TEST_F(DlgBroadSetTest, ReopeningShowsTheStoredRange) {
    m_param = TBroadSetParam{0, 1, 0, 0};
    Open();
    Begin()->SetAddress(Ip(10, 0, 0, 200));
    End()->SetAddress(Ip(10, 0, 0, 10));
    Click(1);
    ASSERT_EQ(m_dlg->result(), QDialog::Accepted);

    // The main window hands over its switches with the range fields cleared.
    m_param.dwRangeBegin = 0;
    m_param.dwRangeEnd = 0;
    Open();
    EXPECT_EQ(Begin()->text(), "10.0.0.10");
    EXPECT_EQ(End()->text(), "10.0.0.200");
    EXPECT_TRUE(RangeEnabled());
    // The settings live in the test's own configuration folder.
    EXPECT_TRUE(theApp.SettingsFilePath().startsWith(QString::fromStdString(m_config.Path())));
}

}  // namespace
