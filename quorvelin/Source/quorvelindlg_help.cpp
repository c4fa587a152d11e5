// The main window's help menu and the user manual.
#include <filesystem>
#include <system_error>

#include "dlgabout.h"
#include "mainwnd_rules.h"
#include "public.h"
#include "quorvelinapp.h"
#include "quorvelindlg.h"
#include "shell_open.h"

// Carries out the help menu's commands and redraws the help button once the handler or dialog has
// returned; an unknown command leaves without the redraw. The manual is a file picked by
// g_nLangType.
void CQuorvelinDlg::OnHelp(int command) {
    switch (command) {
        case ID_HELP_MANUAL:
            OnUserManual();
            break;
        case ID_HELP_UPDATE:
            OnCheckUpdate();
            break;
        case ID_HELP_ABOUT: {
            CAboutDlg dlg(this);
            dlg.exec();
            break;
        }
        case ID_HELP_COLUMN:
            OnSetColumn();
            break;
        case ID_HELP_IMPORTTEMP:
            OnMenuImportTemplate();
            break;
        default:
            return;
    }
    RedrawButton(IDC_HELP);
}

void CQuorvelinDlg::OnUserManual() {
    const std::string path = GetAppDirA() + UserManualName(g_nLangType);
    std::error_code ec;
    // With the error_code overload a failed check gives false instead of throwing, and nothing is
    // opened.
    if (std::filesystem::exists(path, ec)) {
        ShellOpen(path);
    }
}
