#pragma once
// The firmware upgrade page (tab 2 of the batch window). The user ticks devices, chooses one or
// more package files and presses the send button: the page matches the packages against the
// ticked devices by the upgrade id in each package's header (the first device of a type that a
// package fits decides the type's package), copies the packages into the upgrade folder, starts
// one FTP update service per local address facing the devices, and tells each device with
// SendUpgradeMsgS where to fetch its package (TFtpUpgradeInfo: the service's address and port,
// the built-in account and "/VTL Update Files/<package name>"). Each device decides its own
// address family: a record whose IPv6 mode byte is 1 with an address set is an IPv6 device,
// told the IPv6 service on the discovery library's local IPv6 address (GetLocalIPV6); every
// other device is told the IPv4 service on the local address that faces it (GetLocalIP).
//
// Every device is checked on its own: a device that no package fits keeps the batch from
// starting whatever the other devices are, and a device that does not take part in the check
// (no upgrade flag) lets only itself through. The version check asks the user before a package
// older than a device's firmware goes out. Each device is told the file type of its own type's
// package. A copy into the upgrade folder that fails stops the batch with a message.
//
// The batch runs one device type after the other, in the order of the type check combo; a type
// with a package above 100 MiB or more than 10 devices runs in rounds. Each device gets a state
// object (upgrade_states.h) that the page's 5000 ms timer steps; the page hands it the device's
// answer, its FTP progress (WM_FTP_PROGRESS for an IPv4 client, WM_FTP_PROGRESS_V6 for an IPv6
// client, through the services' progress queues), its own state reports and its return after
// the reboot. A type counts as done once, so the walk over the types never starts a finished
// type again; the FTP services stop when the batch ends. The batch window asks
// WM_QUERY_UPLOADING before it closes and is refused while a device's transfer is between 0 and
// 99 %.
#include <QString>

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dlgbatpro.h"
#include "sdk_upload_run.h"
#include "upgrade_states.h"

class CQelSetupMainFtpUpdate;
struct TFtpUpgradeInfo;

// Set at the page's set-up when config.ini switches the page to the client-library upload.
extern int g_bSdkUpload;

class CDlgBatProUpgrade : public CDlgBatPro, public IUpgradeStateHost, public ISdkUploadPage {
public:
    // The setting that holds the built-in FTP account's password, and its default.
    static constexpr const char* kFtpPasswordEntry = "ftpAccountPassword";
    static constexpr const char* kDefaultFtpPassword = "vetro";
    // The timer that steps every device's state.
    static constexpr uint32_t kTimerUpgrade = 3;
    static constexpr int kUpgradeTickMs = 5000;

    explicit CDlgBatProUpgrade(QWidget* parent = nullptr);
    // Stops the FTP services and drops the progress receivers that point at the page.
    ~CDlgBatProUpgrade() override;

    // Base set-up, the send button's text (client-library road from config.ini), the cancel
    // button and the page's control groups.
    bool OnInitDialog() override;
    unsigned GetAckMsgId() const override { return WM_DEV_UPGRADE_ACK; }
    // The base rule, and only while the chosen packages fit every ticked device.
    void UpdateSendState() override;
    // The file group under the list, user and password below it, the warning below them.
    void RelayoutControls() override;
    // Button 1027, and the state machine when the next type or round is due: a new batch
    // matches the packages, checks versions, collects the types and fills the upgrade folder;
    // then the first unfinished type is started (or its next round).
    void SendToChecked() override;
    // Button 1080: the ticked devices not started yet show "idnoupgrade"; running devices go on.
    // On the client-library road the run starts no further device and ends after the one under
    // way.
    void CancelRemaining() override;
    // An answer to the upgrade command goes to the device's state.
    intptr_t OnAck(uintptr_t wParam, intptr_t lParam) override;
    // A device listed anew after its reboot: its state sees it come back.
    intptr_t OnDevNewAck(uintptr_t wParam, intptr_t lParam) override;
    // FTP progress (2028, 2042), the devices' state reports (2038) and the batch window's
    // upload query (2039).
    intptr_t OnPageMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    // Timer kTimerUpgrade: steps every state; ends with the last one.
    void OnPageTimer(uint32_t id) override;
    // The period of timer kTimerUpgrade for the next sends (kUpgradeTickMs by default). A test
    // that steps the states itself (OnPageTimer) sets a period that never elapses.
    void SetUpgradeTickMs(int ms) { m_nUpgradeTickMs = ms; }
    // The base reload, and the page no longer takes answers and reports of the last send (it
    // still sees devices come back).
    void ReloadDevices() override;
    // The base refresh, then every state shows its text again.
    void OnRefreshDevices() override;

    // ---- IUpgradeStateHost ----
    const TDevItem* FindDevice(const uint8_t mac[6], int ipv6) override;
    void RemoveDevice(const uint8_t mac[6], int ipv6) override;
    bool HasRow(const uint8_t mac[6], int ipv6) override;
    void ShowRowText(const uint8_t mac[6], int ipv6, const char* key,
                     const std::string& text) override;
    // The page's clock (SetClock), which times the reboot wait.
    uint32_t TickCount() override;
    TUpgradeBatch* Batch() override { return &m_batch; }
    // The page follows its devices by their transfers and reports, not by an answer time-out.
    int AckTimeoutMs() const override { return 0; }

    // ---- ISdkUploadPage (the client-library road) ----
    // The checked rows' devices in row order, each with the full path of its type's package.
    std::vector<TSdkUploadDevice> SdkDevices() override;
    QString SdkUser() const override;
    QString SdkPassword() const override;
    void SdkSetRowText(int row, const QString& text) override;
    void SdkRunDone() override;

    // The client-library road's port and poll interval for the next send's run (tests point it
    // at simulated cameras and move the polls themselves).
    void SetSdkUploadOptions(const TSdkUploadOptions& options) { m_sdkOptions = options; }
    // The client-library run of the last send; null before the first.
    CSdkUploadRun* SdkRun() const { return m_pSdkRun.get(); }

    // Button 1030: the open-file dialog for packages, then MarkPackageMatch.
    virtual void OnPickFile();
    // Matches the chosen packages against the ticked devices: sets m_bPkgFits and
    // m_mapTypePkgName, writes "upnopack" into the rows no package fits.
    void MarkPackageMatch();
    // Whether the package at path fits the device.
    static bool MatchPackageInfo(const TDevItem& item, const std::string& path);
    // Whether every ticked device's package is at least as new as its firmware.
    bool CheckPackageVersion();
    // Whether the package at path is at least as new as the device version text.
    static bool ReadPackageVersion(const std::string& deviceVersion, const std::string& path);
    // Fills the upgrade folder with the chosen packages; false (and logged) when it failed.
    bool CopyPackageToUpgradeDir();
    // Makes sure an FTP update service runs for the local address facing the device.
    bool StartFtpServerFor(const TDevItem& item);
    // Stops and deletes every FTP update service of the page.
    int StopFtpServers();
    // Fills the command record for the device; false when it cannot be filled (a package name
    // too long for its field, say).
    bool BuildFtpInfo(int import, TFtpUpgradeInfo* info, const TDevItem& item);
    // Sends the upgrade command to the listed device with this MAC; false when the device is
    // not listed, its record cannot be built or the command did not go out.
    bool SendUpgradeCmd(const uint8_t mac[6]) override;
    // The command for the listed device with this MAC: the upgrade command, or with import 1
    // the configuration import command (SendImporCfgMsgS) naming m_strImpFileName.
    bool SendPackageCmd(const uint8_t mac[6], int import);

    // Progress receivers handed to the FTP services; page is the page's message target.
    static void FtpPercentToWnd(uint32_t clientIpv4, int percent, void* page);
    static void FtpPercentToWndIPV6(const char* clientIpv6, int percent, void* page);

    // For tests and the batch run.
    const std::vector<QString>& PackagePaths() const { return m_arrPkgPath; }
    const std::map<QString, QString>& TypePackages() const { return m_mapTypePkgName; }
    int PackagesFit() const { return m_bPkgFits; }
    size_t FtpServiceCount() const { return m_mapFtpIpv4.size() + m_mapFtpIpv6.size(); }
    CQelSetupMainFtpUpdate* FtpServiceIpv4(uint32_t localIp) const;
    const std::string& UpgradeFolder() const { return m_strUpgradeDir; }
    bool IsUploading() const { return m_states.AnyTransferRunning(); }
    CUpgradeStates& States() { return m_states; }
    const TUpgradeBatch& BatchCounters() const { return m_batch; }
    const std::vector<std::string>& BatchTypes() const { return m_vCmbDevType; }
    bool IsBatchStarted() const { return m_bBatchStarted != 0; }

protected:
    // The value of a key in a section of config.ini in the program folder; empty when the file,
    // section or key is missing.
    static std::string ConfigValue(std::string_view section, std::string_view key);
    // Shows and hides the control groups of this page.
    void HideUnusedControls();
    // The display type of a device, as the type column shows it.
    static QString DevTypeOf(const TDevItem& item);
    // The package name for the device's type, the type's first package when none is stored.
    QString PackageNameFor(const TDevItem& item) const;
    // The device types of the batch in the check combo's order (the "all" entry: every type).
    std::vector<std::string> ChosenTypes() const;
    // Counts the ticked rows into m_nCheckedCount and stores the type's total and package.
    void CountDevicesOfType(const std::string& type);
    // Starts the current type (or its next round); false when a device stopped it.
    bool StartCurrentType();
    // A device's own state report, filtered and de-duplicated.
    void OnUpgradeState(const TDevUpgradeState& report);
    // Hands the device's state the last percentage its FTP service reported, when the queue has
    // not delivered it yet: a device that reports its success has had its whole package, and
    // the service's 100 % may still be on its way to the page.
    void TakeQueuedFtpProgress(const std::string& key, const uint8_t mac[6]);
    // The batch is over: its FTP services stop and the next send collects a new one.
    void EndBatch();
    // The send on the client-library road: one device after the other over its HTTP interface.
    void SendThroughSdk();

    std::map<uint32_t, std::unique_ptr<CQelSetupMainFtpUpdate>> m_mapFtpIpv4;  // host order
    std::map<QString, std::unique_ptr<CQelSetupMainFtpUpdate>> m_mapFtpIpv6;
    std::map<QString, QString> m_mapTypePkgName;  // device type -> package file name
    std::vector<QString> m_arrPkgPath;            // chosen packages, full paths, dialog order
    std::vector<QString> m_arrPkgName;            // their file names, same order
    std::string m_strUpgradeDir;                  // the folder the services serve
    CUpgradeStates m_states{*this};               // m_mapState: the state of each device
    TUpgradeBatch m_batch;                        // the batch's types, counters and rounds
    std::vector<std::string> m_vCmbDevType;       // the batch's types, in the combo's order
    std::set<std::string> m_setTypesDone;         // types of the batch that have finished
    std::map<std::string, int> m_mapDevDone;      // MAC text -> 1 once it reported completion
    std::string m_strLastRptMac;                  // the last state report accepted
    uint32_t m_nLastRptStatus = 0;
    uint32_t m_nLastRptValue = 0;
    int m_bBatchStarted = 0;
    int m_nCheckedCount = 0;
    QString m_strImpFileName;  // the import page's file name
    uint8_t m_byFileType = 0;  // file type forced for every record (8 on the import page)
    int m_bPkgFits = 0;
    int m_bPkgChecked = 0;
    int m_bImport = 0;
    int m_nUpgradeTickMs = kUpgradeTickMs;
    TSdkUploadOptions m_sdkOptions;
    // Declared last, so it also goes before the page's other members; the destructor ends it
    // first of all.
    std::unique_ptr<CSdkUploadRun> m_pSdkRun;
};
