#pragma once
// The About box: the program icon, the name with build date and version, and an OK button.
#include <QString>

#include "dlgparent.h"

class QLabel;

class CAboutDlg : public CDlgParent {
public:
    enum { IDD = 100 };
    // Control ids (object names).
    static constexpr int kIdVersion = 1100;
    static constexpr int kIdIcon = 128;

    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;
    CAboutDlg(const CAboutDlg&) = delete;
    CAboutDlg& operator=(const CAboutDlg&) = delete;

    // Background, font, the title ("About Quorvelin", in Russian on a Russian user interface) and
    // the version line "Quorvelin(<build date>-3.0.441020)".
    bool OnInitDialog() override;

    // The version line for a build date written as the compiler writes it ("Mmm dd yyyy").
    static QString VersionLine(const char* buildDate);
    // The title for the user's interface language.
    static QString TitleFor(bool russianUi);

private:
    QLabel* m_pVersion = nullptr;
};
