// The column settings dialog: the stored layouts it shows (the default where a stored order is
// not a valid one), the layouts its choosers store on OK, the refusal of a chooser with nothing
// ticked, and a Cancel after "reset" that keeps what was stored.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dlg_fixture.h"
#include "dlgsetcolumn.h"
#include "newctrl.h"

namespace {

// A value no write of the dialog produces, to see that a setting was never written.
constexpr int kUnset = -12345;

// One chooser's entries as letters (the column of each entry) and ticks ("x" ticked, "-" not).
struct TShown {
    std::string letters;
    std::string ticks;
    // EXPECT_EQ on whole layouts needs this: both order and ticks have to match.
    bool operator==(const TShown&) const = default;
};

// GoogleTest uses this operator to print a failed comparison, for example as "CBADEFGHIJK
// x-x--------".
std::ostream& operator<<(std::ostream& os, const TShown& shown) {
    return os << shown.letters << " " << shown.ticks;
}

class DlgSetColumnTest : public DlgTest {
protected:
    // Fills the captions before any test opens the dialog, since Open() passes both arrays to its
    // constructor.
    void SetUp() override {
        DlgTest::SetUp();
        // Captions that name their list and letter, so a wrong look-up shows.
        for (int i = 0; i < CDlgSetColumn::kMainColumns; ++i) {
            m_main[i] = QStringLiteral("main-") + QChar(u'A' + i);
        }
        for (int i = 0; i < CDlgSetColumn::kBatColumns; ++i) {
            m_bat[i] = QStringLiteral("bat-") + QChar(u'A' + i);
        }
    }
    // The dialog is destroyed while the base fixture's set-up is still in place.
    void TearDown() override {
        m_dlg.reset();
        DlgTest::TearDown();
    }

    CDlgSetColumn& Open() {
        // Replaces the dialog of an earlier call, so a test can store something and open again to
        // see what is read back.
        m_dlg = std::make_unique<CDlgSetColumn>(m_main, m_bat);
        m_dlg->show();
        return *m_dlg;
    }

    // Reads the entries from top to bottom. The item data of an entry is its column number,
    // whatever its position: column 2 gives the letter 'C' and, in the main list, must carry the
    // caption "main-C". So a caption that moved without its number is noticed.
    TShown Shown(CNewCtrl& chooser, const QString* captions) {
        TShown shown;
        for (int i = 0; i < chooser.GetCount(); ++i) {
            const int column = chooser.GetItemData(i);
            EXPECT_EQ(chooser.GetText(i), captions[column]) << "entry " << i;
            shown.letters += static_cast<char>('A' + column);
            shown.ticks += chooser.GetCheck(i) ? 'x' : '-';
        }
        return shown;
    }
    TShown MainShown() { return Shown(m_dlg->MainChooser(), m_main); }
    TShown BatShown() { return Shown(m_dlg->BatChooser(), m_bat); }

    // A child of a chooser: 1 up, 2 down, 3 "all", 4 the list.
    static QWidget* Part(CNewCtrl& chooser, int id) { return Ctrl(&chooser, id); }
    // Makes the row current, as the up and down buttons move the current entry.
    static void Select(CNewCtrl& chooser, int row) {
        Ctrl<QListWidget>(&chooser, CNewCtrl::kIdList)->setCurrentRow(row);
    }
    static void Press(CNewCtrl& chooser, int id) { Click(&chooser, id); }
    // Sets the check state on the item directly, without a mouse click and without changing the
    // current row.
    static void Toggle(CNewCtrl& chooser, int row) {
        QListWidgetItem* item = Ctrl<QListWidget>(&chooser, CNewCtrl::kIdList)->item(row);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

    // Writes a layout as the dialog reads it: an order of column letters and a mask of ticks. Bit
    // i of the mask belongs to position i of the order, not to column i, so a mask has no meaning
    // without its order.
    static void Store(const char* mainOrder, int mainShown, const char* batOrder, int batShown) {
        theApp.WriteString(CDlgSetColumn::kMainOrderEntry, QString::fromLatin1(mainOrder));
        theApp.WriteInt(CDlgSetColumn::kMainShownEntry, mainShown);
        theApp.WriteString(CDlgSetColumn::kBatOrderEntry, QString::fromLatin1(batOrder));
        theApp.WriteInt(CDlgSetColumn::kBatShownEntry, batShown);
    }
    struct TStored {
        QString mainOrder;
        int mainShown;
        QString batOrder;
        int batShown;
    };
    // Reads all four settings with fallbacks that the dialog does not write, which tells a missing
    // setting from a stored one.
    static TStored Stored() {
        return {theApp.GetString(CDlgSetColumn::kMainOrderEntry, QStringLiteral("unset")),
                theApp.GetInt(CDlgSetColumn::kMainShownEntry, kUnset),
                theApp.GetString(CDlgSetColumn::kBatOrderEntry, QStringLiteral("unset")),
                theApp.GetInt(CDlgSetColumn::kBatShownEntry, kUnset)};
    }

    QString m_main[CDlgSetColumn::kMainColumns];
    QString m_bat[CDlgSetColumn::kBatColumns];
    std::unique_ptr<CDlgSetColumn> m_dlg;
};

// The default has the columns in their natural order, all ticked: 11 in the main list and 8 in the
// batch list.
const TShown kMainDefault{"ABCDEFGHIJK", "xxxxxxxxxxx"};
const TShown kBatDefault{"ABCDEFGH", "xxxxxxxx"};

TEST_F(DlgSetColumnTest, OpensWithTheLanguageTextsAndTwoChoosers) {
    Open();
    EXPECT_EQ(m_dlg->windowTitle(), "Column Settings");
    EXPECT_EQ(Ctrl<QLabel>(m_dlg.get(), 1085)->text(), "Main device list");
    EXPECT_EQ(Ctrl<QLabel>(m_dlg.get(), 1086)->text(), "Batch processing list");
    EXPECT_EQ(Ctrl<QAbstractButton>(m_dlg.get(), 1074)->text(), "Restore Defaults");
    EXPECT_EQ(Ctrl<QAbstractButton>(m_dlg.get(), 1)->text(), "OK");
    EXPECT_EQ(Ctrl<QAbstractButton>(m_dlg.get(), 2)->text(), "Cancel");
    // The choosers stand where the hidden places are.
    for (auto [chooser, place] : {std::pair{998, 1071}, std::pair{999, 1072}}) {
        // A hidden widget keeps its geometry, so the place can still be compared with the chooser
        // that covers it.
        EXPECT_FALSE(Ctrl(m_dlg.get(), place)->isVisible());
        EXPECT_TRUE(Ctrl(m_dlg.get(), chooser)->isVisible());
        EXPECT_EQ(Ctrl(m_dlg.get(), chooser)->geometry(), Ctrl(m_dlg.get(), place)->geometry());
    }
    EXPECT_EQ(Ctrl<QCheckBox>(&m_dlg->MainChooser(), CNewCtrl::kIdAll)->text(), "All");
}

TEST_F(DlgSetColumnTest, ShowsTheStoredLayoutsOrTheDefaultInBoth) {
    struct Case {
        const char* name;
        const char* mainOrder;  // nullptr: nothing stored
        int mainShown;
        const char* batOrder;
        int batShown;
        TShown main;
        TShown bat;
        // The state of the "all" box: checked when every entry is ticked, partially checked when
        // just some are.
        Qt::CheckState mainAll;
    };
    // In the second row the mask 0x005 has bits 0 and 2 set, so positions 0 and 2 of "CBADEFGHIJK"
    // are ticked, the columns C and A. 0x81 ticks the first and last batch entries, H and A. A
    // mask of 0 would leave no column, so it is read as all of them. An order is valid only if it
    // has each letter of its list exactly once, in upper case. One bad order puts both lists back
    // to the default.
    const Case cases[] = {
        {"nothing stored", nullptr, 0, nullptr, 0, kMainDefault, kBatDefault, Qt::Checked},
        {"orders and masks",
         "CBADEFGHIJK",
         0x005,
         "HGFEDCBA",
         0x81,
         {"CBADEFGHIJK", "x-x--------"},
         {"HGFEDCBA", "x------x"},
         Qt::PartiallyChecked},
        {"mask 0 shows every column",
         "KJIHGFEDCBA",
         0,
         "BACDEFGH",
         0,
         {"KJIHGFEDCBA", "xxxxxxxxxxx"},
         {"BACDEFGH", "xxxxxxxx"},
         Qt::Checked},
        {"main order too short resets the valid batch layout too", "ABC", 0x1, "HGFEDCBA", 0x1,
         kMainDefault, kBatDefault, Qt::Checked},
        {"main order too long", "ABCDEFGHIJKL", 0x1, "HGFEDCBA", 0x1, kMainDefault, kBatDefault,
         Qt::Checked},
        {"batch order of the wrong length resets the main layout", "KJIHGFEDCBA", 0x1, "ABCDEFG",
         0x1, kMainDefault, kBatDefault, Qt::Checked},
        {"main letter out of range", "ABCDEFGHIJL", 0x1, "HGFEDCBA", 0x1, kMainDefault, kBatDefault,
         Qt::Checked},
        {"batch letter of the main list only", "KJIHGFEDCBA", 0x1, "ABCDEFGI", 0x1, kMainDefault,
         kBatDefault, Qt::Checked},
        {"a letter twice", "AACDEFGHIJK", 0x1, "HGFEDCBA", 0x1, kMainDefault, kBatDefault,
         Qt::Checked},
        {"lower-case letter", "abcdefghijk", 0x1, "HGFEDCBA", 0x1, kMainDefault, kBatDefault,
         Qt::Checked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous row stored, which the row with nothing stored depends on.
        ClearSettings();
        // With nothing stored, the masks of the row are not used at all.
        if (c.mainOrder != nullptr) {
            Store(c.mainOrder, c.mainShown, c.batOrder, c.batShown);
        }
        Open();
        EXPECT_EQ(MainShown(), c.main);
        EXPECT_EQ(BatShown(), c.bat);
        EXPECT_EQ(Ctrl<QCheckBox>(&m_dlg->MainChooser(), CNewCtrl::kIdAll)->checkState(),
                  c.mainAll);
        // Opening stores nothing.
        if (c.mainOrder == nullptr) {
            EXPECT_EQ(Stored().mainShown, kUnset);
        } else {
            // An order that is not valid is replaced on the screen but stays in the settings,
            // because opening the dialog does not write.
            EXPECT_EQ(Stored().mainOrder, QString::fromLatin1(c.mainOrder));
        }
    }
}

TEST_F(DlgSetColumnTest, OkStoresTheChoosersOrderAndTicks) {
    struct Case {
        const char* name;
        // The user's work on the two choosers, done between opening the dialog and pressing OK.
        std::function<void(CNewCtrl& main, CNewCtrl& bat)> act;
        const char* mainOrder;
        int mainShown;
        const char* batOrder;
        int batShown;
    };
    // The expected masks follow positions after the moves. Unticking the last of 11 entries turns
    // 0x7FF into 0x3FF. The hidden A moved to position 1 clears bit 1 and gives 0x7FD. H moved up
    // from 7 to 5 and then hidden clears bit 5, so 0xFF becomes 0xDF.
    const Case cases[] = {
        {"unchanged default", [](CNewCtrl&, CNewCtrl&) {}, "ABCDEFGHIJK", 0x7FF, "ABCDEFGH", 0xFF},
        {"first entry moved down twice, last untick",
         [](CNewCtrl& main, CNewCtrl&) {
             Select(main, 0);
             Press(main, CNewCtrl::kIdDown);
             // No new selection is needed, because the current row moves along with the entry: A
             // goes from position 0 to 1 and then to 2.
             Press(main, CNewCtrl::kIdDown);
             Toggle(main, 10);
         },
         "BCADEFGHIJK", 0x3FF, "ABCDEFGH", 0xFF},
        {"a ticked column moves with its tick",
         [](CNewCtrl& main, CNewCtrl& bat) {
             Toggle(main, 0);  // A hidden
             Select(main, 0);
             Press(main, CNewCtrl::kIdDown);  // B A C ...: the hidden A at position 1
             Select(bat, 7);
             Press(bat, CNewCtrl::kIdUp);
             Press(bat, CNewCtrl::kIdUp);
             Toggle(bat, 5);  // H, now at position 5, hidden
         },
         "BACDEFGHIJK", 0x7FD, "ABCDEHFG", 0xDF},
        {"all cleared, then one ticked",
         [](CNewCtrl& main, CNewCtrl& bat) {
             Press(main, CNewCtrl::kIdAll);  // checked -> indeterminate: clears every entry
             // Ticks just position 6, so the mask is 1 << 6 = 0x040.
             Toggle(main, 6);
             Press(bat, CNewCtrl::kIdAll);
             Toggle(bat, 0);
         },
         "ABCDEFGHIJK", 0x040, "ABCDEFGH", 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the default layout, which the expected values are worked out from.
        ClearSettings();
        Open();
        c.act(m_dlg->MainChooser(), m_dlg->BatChooser());
        Click(m_dlg.get(), 1);
        EXPECT_EQ(m_dlg->result(), QDialog::Accepted);
        const TStored stored = Stored();
        EXPECT_EQ(stored.mainOrder, QString::fromLatin1(c.mainOrder));
        EXPECT_EQ(stored.mainShown, c.mainShown);
        EXPECT_EQ(stored.batOrder, QString::fromLatin1(c.batOrder));
        EXPECT_EQ(stored.batShown, c.batShown);

        // What was stored is what the dialog shows the next time.
        Open();
        // Turns a mask into the tick text of TShown, lowest bit first: 0x7FD with 11 entries gives
        // "x-xxxxxxxxx".
        const auto ticks = [](int shown, int count) {
            std::string text;
            for (int i = 0; i < count; ++i) {
                text += ((shown >> i) & 1) != 0 ? 'x' : '-';
            }
            return text;
        };
        // Opening again checks that writing and reading agree on the meaning of the mask bits.
        EXPECT_EQ(MainShown(), (TShown{c.mainOrder, ticks(c.mainShown, 11)}));
        EXPECT_EQ(BatShown(), (TShown{c.batOrder, ticks(c.batShown, 8)}));
    }
    // A valid choice is stored without a message in all the rows.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(DlgSetColumnTest, AChooserWithNothingTickedIsRefusedAndNothingStored) {
    // One chooser is emptied at a time while the other keeps all its ticks, so a single empty list
    // is enough for a refusal.
    for (const int chooser : {998, 999}) {
        SCOPED_TRACE(chooser);
        ClearSettings();
        m_boxes.clear();
        Open();
        auto* target = Ctrl<CNewCtrl>(m_dlg.get(), chooser);
        Press(*target, CNewCtrl::kIdAll);  // clears every entry
        Click(m_dlg.get(), 1);
        // Stops the test if no box came up, since its text is read next.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "Please select at least one column in each list.");
        EXPECT_EQ(m_boxes[0].type & compat::MB_ICONMASK, 0u);  // a plain box
        EXPECT_TRUE(m_dlg->isVisible());
        // Neither list is stored, not even the valid one, so both are checked before the first
        // write.
        EXPECT_EQ(Stored().mainShown, kUnset);
        EXPECT_EQ(Stored().batShown, kUnset);
    }
}

TEST_F(DlgSetColumnTest, ResetShowsTheDefaultButOnlyOkStoresIt) {
    // Both layouts differ from the default in order and in mask, so a reset and a stored value
    // cannot be confused.
    Store("KJIHGFEDCBA", 0x003, "HGFEDCBA", 0x0F);
    Open();
    Click(m_dlg.get(), CDlgSetColumn::IDC_RESET);
    // Reset changes what the choosers show. The stored values are compared after Cancel, further
    // down.
    EXPECT_EQ(MainShown(), kMainDefault);
    EXPECT_EQ(BatShown(), kBatDefault);
    Click(m_dlg.get(), 2);
    EXPECT_EQ(m_dlg->result(), QDialog::Rejected);
    TStored stored = Stored();
    EXPECT_EQ(stored.mainOrder, "KJIHGFEDCBA");
    EXPECT_EQ(stored.mainShown, 0x003);
    EXPECT_EQ(stored.batOrder, "HGFEDCBA");
    EXPECT_EQ(stored.batShown, 0x0F);

    Open();
    // Opened again, the dialog shows the stored layout and not the cancelled reset. The mask 0x003
    // ticks the first two positions, here the columns K and J.
    EXPECT_EQ(MainShown(), (TShown{"KJIHGFEDCBA", "xx---------"}));
    Click(m_dlg.get(), CDlgSetColumn::IDC_RESET);
    Click(m_dlg.get(), 1);
    stored = Stored();
    EXPECT_EQ(stored.mainOrder, "ABCDEFGHIJK");
    // The default is stored as a full mask with a bit for every column, 11 bits for 0x7FF and 8
    // bits for 0xFF, and not as the 0 that would show the same.
    EXPECT_EQ(stored.mainShown, 0x7FF);
    EXPECT_EQ(stored.batOrder, "ABCDEFGH");
    EXPECT_EQ(stored.batShown, 0xFF);
}

}  // namespace
