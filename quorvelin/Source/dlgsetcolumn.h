#pragma once
// The column settings dialog: which columns the main device list and the batch pages' device
// lists show, and in which order. Each list has a column chooser; the choice is stored in the
// settings section "Settings" on OK:
//   ColMainSz  11 letters, a permutation of A to K: the display order, first = leftmost
//   ColMainInt bit i set = the column at display position i is shown
//   ColBatSz   8 letters, a permutation of A to H
//   ColBatInt  the same for the batch lists
// The default layout is every letter in alphabetical order, every column shown.
#include <QString>

#include <span>

#include "dlgparent.h"
#include "langxml.h"
#include "newctrl.h"

class QLabel;
class QListWidget;

class CDlgSetColumn : public CDlgParent {
public:
    static constexpr int IDD = 137;

    // Control ids (object names).
    static constexpr int IDC_MAIN_CAPTION = 1085;
    static constexpr int IDC_BAT_CAPTION = 1086;
    static constexpr int IDC_RESET = 1074;
    static constexpr int IDC_MAIN_PLACE = 1071;  // where the main chooser is made
    static constexpr int IDC_BAT_PLACE = 1072;   // where the batch chooser is made
    static constexpr int IDC_MAIN_CHOOSER = 998;
    static constexpr int IDC_BAT_CHOOSER = 999;

    static constexpr int kMainColumns = 11;  // A to K
    static constexpr int kBatColumns = 8;    // A to H

    // Settings entries (section "Settings").
    static constexpr const char* kMainOrderEntry = "ColMainSz";
    static constexpr const char* kMainShownEntry = "ColMainInt";
    static constexpr const char* kBatOrderEntry = "ColBatSz";
    static constexpr const char* kBatShownEntry = "ColBatInt";

    // The captions of the logical columns, by letter from A: 11 for the main list and 8 for the
    // batch lists (the program's localized column captions). Both must outlive the dialog.
    CDlgSetColumn(std::span<const QString, kMainColumns> mainCaptions,
                  std::span<const QString, kBatColumns> batCaptions, QWidget* parent = nullptr);
    ~CDlgSetColumn() override;
    CDlgSetColumn(const CDlgSetColumn&) = delete;
    CDlgSetColumn& operator=(const CDlgSetColumn&) = delete;

    // Texts, the two choosers over their places, and their entries from the stored layout (the
    // default layout in both when either stored order is not a valid one).
    bool OnInitDialog() override;

    // Button 1074: both choosers back to the default layout; nothing is stored until OK.
    void OnRestoreDefaults();

    // Button 1: with at least one ticked column in each chooser, stores both layouts and ends
    // with OK; otherwise shows "msgbox" and stays open.
    void OnOK();

    CNewCtrl& MainChooser() { return m_ctrlMain; }
    CNewCtrl& BatChooser() { return m_ctrlBat; }

protected:
    void accept() override;

private:
    void CreateControls();
    // Fills a chooser from a stored order and mask; false (nothing added) when the order is not
    // a permutation of the chooser's letters.
    bool FillChooser(CNewCtrl& chooser, std::span<const QString> captions, const QString& order,
                     int shown);
    void FillDefault(CNewCtrl& chooser, std::span<const QString> captions);

    CNewCtrl m_ctrlMain;  // 998
    CNewCtrl m_ctrlBat;   // 999
    CLangXml m_lang;      // "SetColumn.xml"
    std::span<const QString, kMainColumns> m_mainCaptions;
    std::span<const QString, kBatColumns> m_batCaptions;
    QListWidget* m_pMainPlace = nullptr;  // 1071, hidden
    QListWidget* m_pBatPlace = nullptr;   // 1072, hidden
};
