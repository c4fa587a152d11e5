#pragma once
// The configuration import page (tab 4 of the batch window). It reuses the upgrade page's FTP
// delivery: the one chosen file (a configuration file "*.conf", or the language package
// "language.tar" behind its own button) is copied into the upgrade folder, one FTP update
// service per local address serves it, and each ticked device is told with SendImporCfgMsgS to
// fetch it. Every device is followed by the upgrade state objects; there are no device types,
// rounds or cancel.
//
// From a device's first transfer progress its row shows an import percent that climbs by 10 on
// every 100 ms tick; at 100 % the device's state waits for its reboot. Only real progress starts
// the climb, a device that answered with an error never shows a percent, the states of an
// earlier run are freed at the next send, and both timers stop when the run has ended.
#include "dlgbatproupgrade.h"
#include "import_progress.h"

class CDlgBatProImport : public CDlgBatProUpgrade {
public:
    // The timer of the import percent.
    static constexpr uint32_t kTimerImportPercent = 4;
    static constexpr int kImportTickMs = 100;
    static constexpr uint8_t kImportFileType = 8;

    explicit CDlgBatProImport(QWidget* parent = nullptr);

    // The upgrade page's set-up, then the import texts, the type list in place of the type
    // check, no cancel, and the language-package button when config.ini's "Ability" is 1.
    bool OnInitDialog() override;
    unsigned GetAckMsgId() const override { return WM_DEV_IMPORTCFG_ACK; }
    // Button 1030: one file; a "conf" file (or one without extension) enables the send button,
    // "language.tar" the language-package button.
    void OnPickFile() override;
    // Button 1027: the chosen file to every ticked device.
    void SendToChecked() override;
    // Button 1105: the same run for the language package.
    void OnImportLanguage();
    bool SendUpgradeCmd(const uint8_t mac[6]) override;
    // An answer to the import command; an error code keeps the device from showing a percent.
    intptr_t OnAck(uintptr_t wParam, intptr_t lParam) override;
    // A device listed anew after its reboot: its state sees 100 % and steps.
    intptr_t OnDevNewAck(uintptr_t wParam, intptr_t lParam) override;
    // FTP progress (2028, 2042) counts for the import percent; the rest as on the upgrade page.
    intptr_t OnPageMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    // The 100 ms percent timer, then the upgrade page's state timer.
    void OnPageTimer(uint32_t id) override;

    // The rows show the states' texts, except their upgrade percent: this page's progress is
    // the import percent, which the upgrade percent would overwrite at every state tick.
    void ShowRowText(const uint8_t mac[6], int ipv6, const char* key,
                     const std::string& text) override;
    // The import runs no types and no rounds: its devices are followed, not counted.
    TUpgradeBatch* Batch() override { return nullptr; }

    // For tests.
    const CImportProgress& ImportProgress() const { return m_importPercent; }
    bool PercentTimerRunning() const { return m_bPercentTimer; }

private:
    // Copies the file, starts the services and the states of the ticked devices; false when a
    // service could not start (no timers are started then).
    bool StartImport();
    void StopPercentTimer();

    CImportProgress m_importPercent;  // m_mapImportPercent
    QString m_strImpFilePath;
    bool m_bPercentTimer = false;
};
