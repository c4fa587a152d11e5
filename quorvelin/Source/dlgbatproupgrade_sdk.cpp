// The upgrade page's send on the client-library road (config.ini "SdkUpload" = 1): the page hands
// its checked devices, each with its type's package, and the user and password to a
// CSdkUploadRun, which uploads to one device after the other and writes the rows' texts. The
// cancel button runs while the run does: cancel lets the device under way finish and starts no
// further one.
#include <QLineEdit>
#include <QPushButton>

#include "devmap.h"
#include "dlgbatproupgrade.h"
#include "listctrlex.h"
#include "public.h"

void CDlgBatProUpgrade::SendThroughSdk() {
    if (m_pSdkRun == nullptr) {
        m_pSdkRun = std::make_unique<CSdkUploadRun>(*this, ForwarderSdkCalls(), m_sdkOptions);
    }
    if (m_pSdkRun->Start()) {
        Control(IDC_UNLOCK)->setEnabled(true);
    } else {
        MainLogInfo("SdkUpload: no device started");
    }
    m_bPwdTyped = 0;
    UpdateSendState();
}

std::vector<TSdkUploadDevice> CDlgBatProUpgrade::SdkDevices() {
    std::vector<TSdkUploadDevice> devices;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        const TDevItem* item = m_list->GetCheck(row) ? m_devView.GetItemOfRow(row) : nullptr;
        if (item == nullptr) {
            continue;
        }
        // The full path of the package chosen for the device's type.
        const QString name = PackageNameFor(*item);
        QString path;
        for (size_t i = 0; i < m_arrPkgName.size(); ++i) {
            if (m_arrPkgName[i] == name) {
                path = m_arrPkgPath[i];
                break;
            }
        }
        devices.push_back({row, item->dwIp, path});
    }
    return devices;
}

QString CDlgBatProUpgrade::SdkUser() const {
    return m_editUser != nullptr ? m_editUser->text() : QString();
}

QString CDlgBatProUpgrade::SdkPassword() const {
    return m_editPwd != nullptr ? m_editPwd->text() : QString();
}

void CDlgBatProUpgrade::SdkSetRowText(int row, const QString& text) {
    if (row >= 0 && row < m_list->GetItemCount()) {
        m_list->SetCellText(BATCOL_OPERA, row, text);
    }
}

void CDlgBatProUpgrade::SdkRunDone() {
    MainLogInfo("SdkUpload: every device has ended");
    Control(IDC_UNLOCK)->setEnabled(false);
    UpdateSendState();
}
