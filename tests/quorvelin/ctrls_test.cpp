// The small controls: control groups moving together, the column chooser's up, down and "all"
// box, and the check combo box's ticks by mouse and space and its text.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "checkcombobox.h"
#include "ctrlgroup.h"
#include "langxml.h"
#include "newctrl.h"
#include "public.h"
#include "qt_app_fixture.h"

namespace {

// ------------------------------------------------------------------------- control groups

class CtrlGroupTest : public QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        m_owner = std::make_unique<QWidget>();
        m_owner->resize(400, 300);
        m_panel = std::make_unique<QWidget>(m_owner.get());
        // The panel is offset by (100, 50), so a child's position in it differs from the same
        // point in the owner's coordinates. The group tests rely on that difference.
        m_panel->setGeometry(100, 50, 200, 200);
    }
    void TearDown() override {
        // The panel is a child of the owner, and a QWidget deletes its children. It must go first,
        // or the owner would delete it and the unique_ptr would delete it again.
        m_panel.reset();
        m_owner.reset();
        QtAppTest::TearDown();
    }

    // Widgets need the application, so they are made in SetUp.
    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<QWidget> m_panel;  // a container inside the owner
};

TEST_F(CtrlGroupTest, MovesItsMembersTogether) {
    QLabel label(m_owner.get());
    label.setGeometry(20, 30, 50, 20);
    QLineEdit edit(m_owner.get());
    edit.setGeometry(80, 28, 100, 24);
    QLineEdit nested(m_panel.get());  // measured in the owner's coordinates: (110, 60)
    nested.setGeometry(10, 10, 40, 20);

    CCtrlGroup group(m_owner.get());
    group.AddCtrl(&label);
    group.AddCtrl(&edit);
    group.AddCtrl(&nested);
    // The rectangle is the union of the members: left 20 and top 28 come from the label and the
    // edit, right 180 from the edit (80 + 100), bottom 80 from the nested field (60 + 20). That
    // gives 160 by 52.
    EXPECT_EQ(group.GetRect(), QRect(20, 28, 160, 52));

    // The target is for the top left corner of the union, not for each member. From (20, 28) to
    // (5, 100) the shift is (-15, +72), and each member gets that same shift, so the label goes
    // from (20, 30) to (5, 102).
    group.MoveTo(5, 100);
    EXPECT_EQ(label.pos(), QPoint(5, 102));
    EXPECT_EQ(edit.pos(), QPoint(65, 100));
    EXPECT_EQ(nested.pos(), QPoint(-5, 82));  // same offset inside its own parent
    EXPECT_EQ(label.size(), QSize(50, 20));
    EXPECT_EQ(group.GetRect(), QRect(5, 100, 160, 52));

    // Moving to where it is leaves everything in place.
    group.MoveTo(5, 100);
    EXPECT_EQ(label.pos(), QPoint(5, 102));
    EXPECT_EQ(group.GetRect(), QRect(5, 100, 160, 52));
}

TEST_F(CtrlGroupTest, MemberAtTheOwnersEdgeCountsInTheRectangle) {
    // The first member sits at x = 0 and y = 0: the rectangle still starts there, so a move puts
    // that member, not the next one, at the target.
    QLabel first(m_owner.get());
    first.setGeometry(0, 0, 30, 20);
    QLabel second(m_owner.get());
    second.setGeometry(50, 10, 30, 20);
    CCtrlGroup group(m_owner.get());
    group.AddCtrl(&first);
    group.AddCtrl(&second);
    EXPECT_EQ(group.GetRect(), QRect(0, 0, 80, 30));

    // The shift is (100, 40) because the union starts at (0, 0). Were it measured from the second
    // label at (50, 10), the shift would be (50, 30) and the first label would land at (50, 30).
    group.MoveTo(100, 40);
    EXPECT_EQ(first.pos(), QPoint(100, 40));
    EXPECT_EQ(second.pos(), QPoint(150, 50));
}

TEST_F(CtrlGroupTest, EmptyGroupsAndDestroyedMembers) {
    CCtrlGroup none(m_owner.get());
    none.MoveTo(10, 10);  // nothing to move
    EXPECT_TRUE(none.IsEmpty());

    QLabel flat(m_owner.get());  // no height: the group does not move
    flat.setGeometry(20, 20, 40, 0);
    CCtrlGroup flatGroup(m_owner.get());
    flatGroup.AddCtrl(&flat);
    flatGroup.MoveTo(60, 60);
    EXPECT_EQ(flat.pos(), QPoint(20, 20));

    QLabel kept(m_owner.get());
    kept.setGeometry(20, 20, 40, 20);
    CCtrlGroup group(m_owner.get());
    group.AddCtrl(&kept);
    {
        // This label is destroyed at the end of the block while the group still lists it, so the
        // later move has to cope with a member that no longer exists.
        QLabel gone(m_owner.get());
        gone.setGeometry(30, 30, 40, 20);
        group.AddCtrl(&gone);
    }
    group.MoveTo(0, 100);
    EXPECT_EQ(kept.pos(), QPoint(0, 100));
    // A destroyed member leaves a null entry in its place instead of being removed, so the indexes
    // of the others stay as they were. Code that walks GetCtrls() has to expect null.
    EXPECT_EQ(group.GetCtrls().at(1), nullptr);
}

TEST_F(CtrlGroupTest, ShowsHidesAndEnablesTogether) {
    // isVisible() is true only when the ancestors are shown too. Without this call the labels
    // would still report false after ShowWindow(true).
    m_owner->show();
    QLabel label(m_owner.get());
    QLineEdit edit(m_owner.get());
    CCtrlGroup group(m_owner.get());
    group.AddCtrl(&label);
    group.AddCtrl(&edit);
    group.ShowWindow(false);
    EXPECT_FALSE(label.isVisible());
    EXPECT_FALSE(edit.isVisible());
    group.ShowWindow(true);
    EXPECT_TRUE(label.isVisible());
    EXPECT_TRUE(edit.isVisible());
    group.EnableWindow(false);
    EXPECT_FALSE(label.isEnabled());
    EXPECT_FALSE(edit.isEnabled());
}

// ------------------------------------------------------------------------- column chooser

class NewCtrlTest : public QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        SetAppDirA(QUORVELIN_PROGRAM_DIR);
        // The language is a global shared by the tests of the process, so its value is kept here
        // and put back in TearDown. It is set before Create because the "all" box gets its text
        // from the language file.
        m_savedLang = g_nLangType;
        g_nLangType = 1;  // English
        m_dialog = std::make_unique<QWidget>();
        m_dialog->resize(400, 400);
        m_chooser = std::make_unique<CNewCtrl>();
        // A fatal failure in SetUp skips the test body but still runs TearDown, so the tests can
        // use m_chooser without checking whether it was created.
        ASSERT_TRUE(m_chooser->Create(998, QRect(10, 20, 200, 300), m_dialog.get()));
        m_dialog->show();
    }
    void TearDown() override {
        // The chooser is released before the dialog it was created in, for the same reason as the
        // panel and its owner above.
        m_chooser.reset();
        m_dialog.reset();
        g_nLangType = m_savedLang;
        SetAppDirA("");
        QtAppTest::TearDown();
    }

    // Entries "A".."E" with their letter index as data; checks as given.
    void Fill(const std::vector<bool>& checks) {
        // Tests call Fill once for each row of their tables, so entries left and reordered by the
        // row before are dropped first.
        m_chooser->ResetContent();
        for (size_t i = 0; i < checks.size(); ++i) {
            m_chooser->AddEntry(QString(QChar('A' + static_cast<int>(i))), static_cast<int>(i),
                                checks[i]);
        }
        // Brings the "all" box in line with the entries just added. The tests read its state, or
        // click it, straight after Fill.
        m_chooser->UpdateAllCheck();
    }
    // Reads the list from top to bottom as letters made from the item data: data 0, 2, 1 gives
    // "ACB". A move that carried the text but not the data, or the reverse, fails inside the loop.
    std::string Order() {
        std::string order;
        for (int i = 0; i < m_chooser->GetCount(); ++i) {
            const int data = m_chooser->GetItemData(i);
            EXPECT_EQ(m_chooser->GetText(i), QString(QChar('A' + data)));  // text travels with data
            order += static_cast<char>('A' + data);
        }
        return order;
    }
    std::vector<bool> Checks() {
        std::vector<bool> checks;
        for (int i = 0; i < m_chooser->GetCount(); ++i) {
            checks.push_back(m_chooser->GetCheck(i));
        }
        return checks;
    }
    // Children are found by object name, which is a number as text: "1" is the up button, "2" the
    // down button, "3" the "all" box and "4" the list. findChild returns null when either the name
    // or the type does not match. The chooser keeps ownership.
    template <typename T>
    T* Child(const char* id) {
        return m_chooser->findChild<T*>(id);
    }

    std::unique_ptr<QWidget> m_dialog;
    // Declared after the dialog, so that member destruction, which runs in reverse order, would
    // also release the chooser first.
    std::unique_ptr<CNewCtrl> m_chooser;
    uint8_t m_savedLang = 0;
};

TEST_F(NewCtrlTest, CreatesItsChildrenAtTheirPlaces) {
    EXPECT_EQ(m_chooser->objectName(), "998");
    EXPECT_EQ(m_chooser->geometry(), QRect(10, 20, 200, 300));
    ASSERT_NE(Child<QCheckBox>("3"), nullptr);
    ASSERT_NE(Child<QToolButton>("1"), nullptr);
    ASSERT_NE(Child<QToolButton>("2"), nullptr);
    ASSERT_NE(Child<QListWidget>("4"), nullptr);
    EXPECT_EQ(Child<QCheckBox>("3")->geometry(), QRect(5, 5, 115, 15));
    EXPECT_EQ(Child<QCheckBox>("3")->text(), "All");  // "all" of SetColumn.xml
    EXPECT_TRUE(Child<QCheckBox>("3")->isTristate());
    // The two buttons sit against the right edge of the 200 wide control: 160 + 20 = 180, then 180
    // + 20 = 200. The list below leaves one pixel at the left, right and bottom: 1 + 198 + 1 = 200
    // and 28 + 271 + 1 = 300.
    EXPECT_EQ(Child<QToolButton>("1")->geometry(), QRect(160, 1, 20, 22));
    EXPECT_EQ(Child<QToolButton>("2")->geometry(), QRect(180, 1, 20, 22));
    EXPECT_EQ(Child<QListWidget>("4")->geometry(), QRect(1, 28, 198, 271));
    EXPECT_EQ(m_chooser->HeaderRect(), QRect(0, 0, 200, 23));
    // A chooser can be created only once; a second call is refused even with another id and
    // rectangle.
    EXPECT_FALSE(m_chooser->Create(999, QRect(0, 0, 10, 10), m_dialog.get()));
}

TEST_F(NewCtrlTest, UpAndDownMoveTheSelectedEntry) {
    struct Case {
        const char* name;
        int selected;  // -1: none
        const char* button;
        const char* order;
        int selectedAfter;
    };
    // A move swaps the selected entry with its neighbour, and the selection follows the entry.
    // With C selected at index 2, "up" gives ACBDE and selection 1. At either end, or with no
    // selection, both order and selection stay.
    const Case cases[] = {
        {"up from the middle", 2, "1", "ACBDE", 1},
        {"up from the second", 1, "1", "BACDE", 0},
        {"up on the first", 0, "1", "ABCDE", 0},
        {"down from the middle", 2, "2", "ABDCE", 3},
        {"down to the last", 3, "2", "ABCED", 4},
        {"down on the last", 4, "2", "ABCDE", 4},
        {"up without selection", -1, "1", "ABCDE", -1},
        {"down without selection", -1, "2", "ABCDE", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill({true, false, true, false, true});
        m_chooser->SetCurSel(c.selected);
        QTest::mouseClick(Child<QToolButton>(c.button), Qt::LeftButton);
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(m_chooser->GetCurSel(), c.selectedAfter);
        // Checks travel with their entries: A, C and E stay checked.
        for (int i = 0; i < m_chooser->GetCount(); ++i) {
            // The data is the letter's index, so the entries filled as checked are those with even
            // data (A 0, C 2, E 4), wherever they now stand.
            EXPECT_EQ(m_chooser->GetCheck(i), m_chooser->GetItemData(i) % 2 == 0);
        }
    }
}

TEST_F(NewCtrlTest, RepeatedUpWalksAnEntryToTheTop) {
    Fill({true, true, true, true, true});
    m_chooser->SetCurSel(4);
    // Four clicks take E from index 4 to 0; the remaining two find it at the top and must change
    // nothing. The other entries keep their order among themselves.
    for (int i = 0; i < 6; ++i) {
        QTest::mouseClick(Child<QToolButton>("1"), Qt::LeftButton);
    }
    EXPECT_EQ(Order(), "EABCD");
    EXPECT_EQ(m_chooser->GetCurSel(), 0);
}

TEST_F(NewCtrlTest, AllBoxFollowsTheEntries) {
    struct Case {
        const char* name;
        std::vector<bool> checks;
        Qt::CheckState state;
    };
    // An empty list counts as unchecked, although "every entry is checked" would hold for it as
    // well.
    const Case cases[] = {
        {"all", {true, true, true}, Qt::Checked},
        {"some", {true, false, true}, Qt::PartiallyChecked},
        {"none", {false, false, false}, Qt::Unchecked},
        {"empty list", {}, Qt::Unchecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.checks);
        EXPECT_EQ(Child<QCheckBox>("3")->checkState(), c.state);
    }
}

TEST_F(NewCtrlTest, ClickingTheAllBox) {
    struct Case {
        const char* name;
        std::vector<bool> checks;  // the box starts as these make it
        bool allChecked;           // every entry after the click
        Qt::CheckState after;
    };
    // A tristate QCheckBox by itself steps from unchecked to indeterminate, then to checked, then
    // back. The chooser must override that: a click on an unchecked box has to end at checked, and
    // one on an indeterminate box at unchecked. None of these clicks leaves the box indeterminate,
    // since all entries end up alike.
    const Case cases[] = {
        {"unchecked checks all", {false, false, false}, true, Qt::Checked},
        {"indeterminate clears all", {true, false, true}, false, Qt::Unchecked},
        {"checked passes to indeterminate and clears all",
         {true, true, true},
         false,
         Qt::Unchecked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fill(c.checks);
        QTest::mouseClick(Child<QCheckBox>("3"), Qt::LeftButton);
        EXPECT_EQ(Checks(), std::vector<bool>(c.checks.size(), c.allChecked));
        EXPECT_EQ(Child<QCheckBox>("3")->checkState(), c.after);
    }
}

TEST_F(NewCtrlTest, TickingAnEntryUpdatesTheAllBox) {
    Fill({true, true, false});
    QListWidget* list = Child<QListWidget>("4");
    // Setting the state on the item makes the list emit itemChanged, so the "all" box has to
    // follow without a call to UpdateAllCheck.
    list->item(2)->setCheckState(Qt::Checked);  // as a click on its box does
    EXPECT_EQ(Child<QCheckBox>("3")->checkState(), Qt::Checked);
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Child<QCheckBox>("3")->checkState(), Qt::PartiallyChecked);
    list->item(1)->setCheckState(Qt::Unchecked);
    list->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(Child<QCheckBox>("3")->checkState(), Qt::Unchecked);
}

// ------------------------------------------------------------------------- check combo box

class CheckComboTest : public QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        // The joined text depends on the default locale, so it is fixed before the combo box is
        // made. The expected "A,B" texts below need a locale whose separator is a comma.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_owner = std::make_unique<QWidget>();
        m_owner->resize(300, 200);
        combo = std::make_unique<CCheckComboBox>(m_owner.get(), 1014);
        combo->setGeometry(10, 10, 200, 24);
        combo->addItems({"A", "B", "C"});
        // Records each index the handler receives, in order of arrival, so tests can check both
        // the number of notifications and their sequence.
        combo->SetSelChangeHandler([this](int index) { changes.push_back(index); });
        m_owner->show();
    }
    void TearDown() override {
        combo.reset();
        m_owner.reset();
        // The default locale is process-wide; without this, the last one set would reach the tests
        // that follow.
        QLocale::setDefault(QLocale::c());
        QtAppTest::TearDown();
    }

    std::vector<int> Checks() const {
        std::vector<int> checks;
        for (int i = 0; i < combo->count(); ++i) {
            checks.push_back(combo->GetCheck(i));
        }
        return checks;
    }
    // visualRect gives viewport coordinates, so the click goes to the viewport and not to the view
    // itself. Callers open the list with showPopup first, so that the entries are laid out and
    // visible.
    void ClickEntry(int index) {
        QAbstractItemView* list = combo->view();
        const QRect rc = list->visualRect(combo->model()->index(index, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rc.center());
    }

    std::unique_ptr<QWidget> m_owner;
    std::unique_ptr<CCheckComboBox> combo;
    std::vector<int> changes;
};

TEST_F(CheckComboTest, TextJoinsTheCheckedEntriesWithTheListSeparator) {
    struct Case {
        const char* name;
        QLocale locale;
        const char* text;
    };
    const Case cases[] = {
        {"English (United States)", QLocale(QLocale::English, QLocale::UnitedStates), "A,C"},
        {"German", QLocale(QLocale::German, QLocale::Germany), "A;C"},
        {"Chinese", QLocale(QLocale::Chinese, QLocale::China), "A,C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the box is constructed, so each row gets a new box under its own locale.
        // German uses the comma as its decimal mark, and there the entries are joined with a
        // semicolon.
        QLocale::setDefault(c.locale);
        CCheckComboBox box(m_owner.get(), 1014);
        box.addItems({"A", "B", "C"});
        EXPECT_EQ(box.GetWindowText(), "");
        EXPECT_TRUE(box.SetCheck(0, 1));
        EXPECT_TRUE(box.SetCheck(2, 1));
        EXPECT_EQ(box.GetWindowText(), c.text);
        EXPECT_TRUE(box.SetCheck(0, 0));
        // With A cleared only C is left, and no separator may remain in front of it.
        EXPECT_EQ(box.GetWindowText(), "C");
    }
}

TEST_F(CheckComboTest, InvalidIndexStoresNothing) {
    ASSERT_TRUE(combo->SetCheck(1, 1));
    // Three entries make 0 to 2 the valid range; 3 is the first index past the end. Reading such
    // an index gives 0, the same as an unchecked entry.
    EXPECT_FALSE(combo->SetCheck(3, 1));
    EXPECT_FALSE(combo->SetCheck(-1, 1));
    EXPECT_EQ(combo->GetCheck(3), 0);
    EXPECT_EQ(combo->GetWindowText(), "B");
}

TEST_F(CheckComboTest, TextFollowsEntriesRemovedAndAdded) {
    combo->SetCheck(0, 1);
    combo->SetCheck(1, 1);
    EXPECT_EQ(combo->GetWindowText(), "A,B");
    combo->removeItem(0);
    // B has moved from index 1 to index 0 and its tick has moved with it. The text is updated by
    // the removal itself, with no SetCheck call in between.
    EXPECT_EQ(combo->GetWindowText(), "B");
    combo->clear();
    EXPECT_EQ(combo->GetWindowText(), "");
}

TEST_F(CheckComboTest, ClickingAnEntryTogglesItAndKeepsTheListOpen) {
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    ClickEntry(0);
    EXPECT_EQ(Checks(), (std::vector<int>{1, 0, 0}));
    EXPECT_TRUE(combo->view()->isVisible());
    ClickEntry(1);
    EXPECT_EQ(Checks(), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(combo->GetWindowText(), "A,B");
    ClickEntry(0);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(combo->view()->isVisible());
    // One index for each click, whether it ticked or cleared the entry.
    EXPECT_EQ(changes, (std::vector<int>{0, 1, 0}));
}

TEST_F(CheckComboTest, ClickingTheLastEntryChecksOrClearsAll) {
    combo->SetCheck(1, 1);
    combo->showPopup();
    ClickEntry(2);
    EXPECT_EQ(Checks(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(combo->GetWindowText(), "A,B,C");
    // The clicked entry comes first, then the others in order. Entry 1 is reported although it was
    // checked already, so a notification does not prove a change. The SetCheck call above added
    // nothing: setting a tick from code does not reach the handler.
    EXPECT_EQ(changes, (std::vector<int>{2, 0, 1}));  // one notification per entry
    ClickEntry(2);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(combo->view()->isVisible());
}

TEST_F(CheckComboTest, SpaceTogglesTheCurrentEntryAlone) {
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    // The key acts on the current entry, so that is set first. Choosing the last one shows that
    // its "all" effect belongs to the mouse click and not to the space key.
    list->setCurrentIndex(combo->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(Checks(), (std::vector<int>{0, 0, 1}));  // the last entry does not tick the rest
    list->setCurrentIndex(combo->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(Checks(), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(changes, (std::vector<int>{2, 0}));
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(combo->GetWindowText(), "A,C");
}

TEST_F(CheckComboTest, EnterClosesTheListAndKeepsTheText) {
    combo->SetCheck(1, 1);
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    list->setCurrentIndex(combo->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isVisible());
    // Enter closes the list without ticking or choosing the current entry: C was current, yet the
    // text is still made from the ticks, which are B alone.
    EXPECT_EQ(combo->GetWindowText(), "B");
    EXPECT_EQ(Checks(), (std::vector<int>{0, 1, 0}));
}

TEST_F(CheckComboTest, EntriesAreAsHighAsTheFontNeeds) {
    const QFontMetrics fm = combo->fontMetrics();
    // A negative leading counts as zero, so it cannot make the entries lower than the font: a
    // height of 15 with a leading of -1 gives 15 + 0 + 2 = 17.
    EXPECT_EQ(combo->EntryHeight(), fm.height() + std::max(0, fm.leading()) + 2);
    combo->showPopup();
    const QRect rc = combo->view()->visualRect(combo->model()->index(0, 0));
    EXPECT_EQ(rc.height(), combo->EntryHeight());
    EXPECT_EQ(combo->objectName(), "1014");
}

}  // namespace
