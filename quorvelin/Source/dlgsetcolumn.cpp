// The column settings dialog.
#include "dlgsetcolumn.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <compat/message_box.h>

#include <array>
#include <utility>

#include "control_texts.h"
#include "quorvelinapp.h"

namespace {

// Lets the user order and tick columns in two choosers and stores each as a string of letters plus
// a bit mask. A letter names a logical column, while a mask bit belongs to a display position, so
// the two must be read and written together. OnInitDialog creates the choosers over hidden
// placeholder lists and fills them from the settings, falling back to the defaults. Edits stay in
// the choosers until OnOK has checked both and writes the four entries.
constexpr const char* kLangFile = "SetColumn.xml";

// Size of each chooser.
constexpr int kChooserWidth = 240;
constexpr int kChooserHeight = 300;

// A place that keeps its room in the layout while hidden.
QListWidget* MakePlace(QWidget* parent, int id) {
    auto* place = Named(new QListWidget(parent), id);
    place->setFixedSize(kChooserWidth, kChooserHeight);
    QSizePolicy policy = place->sizePolicy();
    // A hidden widget normally gives up its layout cell; keeping the room gives OnInitDialog a
    // usable rectangle for the real chooser.
    policy.setRetainSizeWhenHidden(true);
    place->setSizePolicy(policy);
    place->hide();
    return place;
}

// The chooser's order as letters ("A" + the column index of each entry) and its ticks as a mask
// (bit i for entry i).
std::pair<QString, int> ReadChooser(const CNewCtrl& chooser) {
    // Entries holding columns 2, 0, 1 with the first and third ticked give "CAB" and the mask 1 +
    // 4 = 5.
    QString order;
    int shown = 0;
    for (int i = 0; i < chooser.GetCount(); ++i) {
        order += QChar(u'A' + chooser.GetItemData(i));
        if (chooser.GetCheck(i)) {
            // The bit follows the entry's position, not its letter, so moving an entry moves its
            // bit too.
            shown |= 1 << i;
        }
    }
    return {order, shown};
}

// Guards OnOK against a mask of 0, which FillChooser would read back as every column shown.
bool AnyTicked(const CNewCtrl& chooser) {
    for (int i = 0; i < chooser.GetCount(); ++i) {
        if (chooser.GetCheck(i)) {
            return true;
        }
    }
    return false;
}

}  // namespace

CDlgSetColumn::CDlgSetColumn(std::span<const QString, kMainColumns> mainCaptions,
                             std::span<const QString, kBatColumns> batCaptions, QWidget* parent)
    : CDlgParent(IDD, parent), m_mainCaptions(mainCaptions), m_batCaptions(batCaptions) {
    CreateControls();
}

CDlgSetColumn::~CDlgSetColumn() = default;

void CDlgSetColumn::CreateControls() {
    auto* mainCaption = Named(new QLabel(this), IDC_MAIN_CAPTION);
    auto* batCaption = Named(new QLabel(this), IDC_BAT_CAPTION);
    for (QLabel* label : {mainCaption, batCaption}) {
        label->setWordWrap(true);
        label->setFixedWidth(kChooserWidth);
    }
    m_pMainPlace = MakePlace(this, IDC_MAIN_PLACE);
    m_pBatPlace = MakePlace(this, IDC_BAT_PLACE);

    auto* buttonReset = Named(new QPushButton(this), IDC_RESET);
    auto* buttonOk = Named(new QPushButton(this), 1);
    auto* buttonCancel = Named(new QPushButton(this), 2);
    buttonOk->setDefault(true);

    auto* lists = new QGridLayout;
    lists->addWidget(mainCaption, 0, 0, Qt::AlignBottom);
    lists->addWidget(batCaption, 0, 1, Qt::AlignBottom);
    lists->addWidget(m_pMainPlace, 1, 0);
    lists->addWidget(m_pBatPlace, 1, 1);
    lists->setHorizontalSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(buttonReset);
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);

    auto* main = new QVBoxLayout(this);
    main->addLayout(lists);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    QObject::connect(buttonReset, &QPushButton::clicked, this, [this] { OnRestoreDefaults(); });
    QObject::connect(buttonOk, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(buttonCancel, &QPushButton::clicked, this, [this] { reject(); });
}

bool CDlgSetColumn::OnInitDialog() {
    CDlgParent::OnInitDialog();

    const TControlText captions[] = {
        {IDC_MAIN_CAPTION, "main"},
        {IDC_BAT_CAPTION, "bat"},
        {IDC_RESET, "reset"},
        {1, "idok"},
        {2, "idcancel"},
    };
    LoadDialogTexts(this, m_lang, kLangFile, captions);

    // The choosers take the places once the layout has placed them.
    layout()->activate();
    m_ctrlMain.Create(IDC_MAIN_CHOOSER, m_pMainPlace->geometry(), this);
    m_ctrlBat.Create(IDC_BAT_CHOOSER, m_pBatPlace->geometry(), this);

    // A stored order that is not a permutation of the list's letters (a wrong length, a letter
    // out of range or twice) counts as no stored layout: both choosers show the default.
    const bool valid = FillChooser(m_ctrlMain, m_mainCaptions, theApp.GetString(kMainOrderEntry),
                                   theApp.GetInt(kMainShownEntry, 0)) &&
                       FillChooser(m_ctrlBat, m_batCaptions, theApp.GetString(kBatOrderEntry),
                                   theApp.GetInt(kBatShownEntry, 0));
    // When only the batch order fails, the main chooser has already been filled from its stored
    // layout; the restore empties and refills it as well.
    if (!valid) {
        OnRestoreDefaults();
    }
    return true;
}

bool CDlgSetColumn::FillChooser(CNewCtrl& chooser, std::span<const QString> captions,
                                const QString& order, int shown) {
    // All checks come before ResetContent, so a rejected order leaves the chooser as it was.
    const int count = static_cast<int>(captions.size());
    if (order.size() != count) {
        return false;
    }
    // Sized for the longer list; the batch list uses the first 8 places. The right length with no
    // repeat and no letter out of range means each letter occurs exactly once.
    std::array<bool, kMainColumns> seen{};
    for (const QChar letter : order) {
        // Characters below 'A' give a negative index, such as -17 for '0', and a lower-case 'a'
        // gives 32; both are rejected.
        const int index = letter.unicode() - u'A';
        if (index < 0 || index >= count || seen[static_cast<size_t>(index)]) {
            return false;
        }
        seen[static_cast<size_t>(index)] = true;
    }
    chooser.ResetContent();
    for (int i = 0; i < count; ++i) {
        // The caption is chosen by letter but the tick by position: with an order starting "CA"
        // and a mask of 1, the entry for C is ticked and the one for A is not.
        const int index = order[i].unicode() - u'A';
        // A mask of 0 shows every column.
        const bool ticked = shown == 0 || ((shown >> i) & 1) != 0;
        chooser.AddEntry(captions[static_cast<size_t>(index)], index, ticked);
    }
    chooser.UpdateAllCheck();
    chooser.SetCurSel(0);
    return true;
}

// The item data equals the position here, so an unchanged batch chooser is read back as "ABCDEFGH"
// with the mask 255.
void CDlgSetColumn::FillDefault(CNewCtrl& chooser, std::span<const QString> captions) {
    chooser.ResetContent();
    for (size_t i = 0; i < captions.size(); ++i) {
        chooser.AddEntry(captions[i], static_cast<int>(i), true);
    }
    chooser.UpdateAllCheck();
}

void CDlgSetColumn::OnRestoreDefaults() {
    FillDefault(m_ctrlMain, m_mainCaptions);
    FillDefault(m_ctrlBat, m_batCaptions);
}

void CDlgSetColumn::OnOK() {
    // One chooser without a tick blocks the saving of both, so no half of the layout is stored.
    if (!AnyTicked(m_ctrlMain) || !AnyTicked(m_ctrlBat)) {
        compat::MessageBoxText(this, QString::fromStdString(m_lang.GetText("msgbox")),
                               QApplication::applicationDisplayName());
        return;
    }
    const auto [mainOrder, mainShown] = ReadChooser(m_ctrlMain);
    const auto [batOrder, batShown] = ReadChooser(m_ctrlBat);
    theApp.WriteString(kMainOrderEntry, mainOrder);
    theApp.WriteInt(kMainShownEntry, mainShown);
    theApp.WriteString(kBatOrderEntry, batOrder);
    theApp.WriteInt(kBatShownEntry, batShown);
    // Calling accept of this class instead would lead back into OnOK without end.
    QDialog::accept();
}

void CDlgSetColumn::accept() {
    // Enter goes through the checks of OK too.
    OnOK();
}
