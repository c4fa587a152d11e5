// The firmware upgrade page: set-up, package choice and check, the upgrade folder, the FTP
// update services and the upgrade command.
#include "dlgbatproupgrade.h"

#include <arpa/inet.h>

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <compat/file_dialog.h>
#include <compat/ini_reader.h>
#include <compat/message_box.h>
#include <compat/msg_target.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "devitem_sendcopy.h"
#include "devmap.h"
#include "ftp/ftp_progress_receivers.h"
#include "ftp/qelsetupmainftpupdate.h"
#include "ftp_upgrade_info.h"
#include "langxml.h"
#include "listctrlex.h"
#include "ostrawick_binding.h"
#include "program_globals.h"
#include "public.h"
#include "quorvelinapp.h"
#include "text_conversions.h"
#include "upgrade_folder.h"
#include "upgrade_package.h"

// Decides which package each device gets and gives the device what it needs to fetch it.
// OnPickFile fills two parallel lists of paths and names, MarkPackageMatch reads the package
// headers against the ticked devices and fills the map from type to package, and the version check
// and the command record look their package up through PackageNameFor. StartFtpServerFor has to
// run for a device before SendPackageCmd does, because the command record takes its port from the
// service kept in the page's address maps. The send button follows the result of the match, except
// on the client-library road.
int g_bSdkUpload = 0;

namespace {

constexpr int kClassFisheye = 0x20;

// The value of a key in a section of an INI file; empty when the file, section or key is
// missing.
std::string IniValue(const std::string& path, std::string_view section, std::string_view key) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    std::stringstream text;
    text << file.rdbuf();
    const std::string content = text.str();
    compat::IniReader reader(content);
    compat::IniLine line;
    bool inSection = false;
    while (reader.Next(&line)) {
        if (line.kind == compat::IniLine::Kind::Section) {
            inSection = line.name == section;
        } else if (inSection && line.kind == compat::IniLine::Kind::Entry && line.name == key) {
            // The first match wins. An entry with an empty value gives the same result as a
            // missing key, so callers cannot tell the two apart.
            return std::string(line.value);
        }
    }
    return {};
}

}  // namespace

std::string CDlgBatProUpgrade::ConfigValue(std::string_view section, std::string_view key) {
    return IniValue(g_strConfigIni.Path(), section, key);
}

CDlgBatProUpgrade::CDlgBatProUpgrade(QWidget* parent)
    : CDlgBatPro(parent), m_strUpgradeDir(ftp::DefaultUpgradeFolder()) {
    g_nUpgradeRoundLeft = g_nUpgradeRoundMax;
    // Or-ed in, so the classes the base page has put into the mask stay there.
    m_devView.m_filter.dwClassMask |= kClassFisheye;
}

CDlgBatProUpgrade::~CDlgBatProUpgrade() {
    m_pSdkRun.reset();  // its worker reads the page's list: it ends before anything else goes
    // Dropped before the services stop, so that progress they still report does not go to a page
    // that is being destroyed.
    ftp::ClearFtpProgressPage(MsgTarget());
    UnsubscribeMsg(static_cast<uint16_t>(WM_DEV_UPGRADE_ACK));
    UnsubscribeMsg(static_cast<uint16_t>(WM_DEV_UPGRADE_STATE));
    StopFtpServers();
    // The states call the page back as their host, so they are cleared while the page's members
    // still exist.
    m_states.Clear();
}

// ---------------------------------------------------------------- set-up and layout

bool CDlgBatProUpgrade::OnInitDialog() {
    CDlgBatPro::OnInitDialog();
    // Only the number 1 switches the client-library road on. atoi gives 0 for an empty value or
    // for text that is no number, which leaves the page on the FTP road. It is read first because
    // the button text depends on it.
    g_bSdkUpload = std::atoi(ConfigValue("SdkUpload", "SdkUpload").c_str()) == 1 ? 1 : 0;
    SetSendText(g_bSdkUpload != 0 ? "idsdkupgrade" : "idupgrade");
    if (g_nLangType == 5 || g_nLangType == 6 || g_nLangType == 7) {
        WidenSendButton(15);
    }
    auto* cancel = qobject_cast<QPushButton*>(Control(IDC_UNLOCK));
    cancel->setText(BatText("idcancel"));
    // Nothing runs yet that could be cancelled; SendToChecked enables the button once a batch is
    // under way.
    cancel->setEnabled(false);
    HideUnusedControls();
    connect(qobject_cast<QPushButton*>(Control(IDC_FILE_BROWSE)), &QPushButton::clicked, this,
            [this] { OnPickFile(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelRemaining(); });
    RelayoutControls();
    return true;
}

void CDlgBatProUpgrade::HideUnusedControls() {
    m_cmbType->hide();
    m_grpUser.ShowWindow(true);
    m_grpPwd.ShowWindow(true);
    m_grpFile.ShowWindow(true);
    m_grpWarning.ShowWindow(true);
    m_grpUnlock.ShowWindow(true);
}

void CDlgBatProUpgrade::RelayoutControls() {
    CDlgBatPro::RelayoutControls();
    const QRect list = ListRect();
    // y plus height is the first pixel below the list, while QRect::bottom() would give one less.
    // A list at y 40 with height 300 ends at 340, so the file group goes to 363.
    const int listBottom = list.y() + list.height();
    const int listRight = list.x() + list.width();
    m_grpFile.MoveTo(list.left(), listBottom + 23);
    m_grpUser.MoveTo(list.left(), m_grpFile.Bottom() + 5);
    // The group is aligned with the list's right edge but starts at x 500 at the latest. With a
    // width of 300, a right edge of 700 gives 400, and a right edge of 900 gives 500 instead of
    // 600.
    m_grpPwd.MoveTo(std::min(listRight - m_grpUser.Width(), 500), m_grpUser.Top());
    m_grpWarning.MoveTo(list.left(), m_grpUser.Bottom() + 15);
}

// The base rule runs first and this override can only switch the button off, so a refusal by the
// base stands.
void CDlgBatProUpgrade::UpdateSendState() {
    CDlgBatPro::UpdateSendState();
    // The client-library road does not check the packages' headers, it needs a package.
    const bool ready = g_bSdkUpload != 0 ? !m_arrPkgPath.empty() : m_bPkgFits == 1;
    if (m_btnSend != nullptr && !ready) {
        m_btnSend->setEnabled(false);
    }
}

// ---------------------------------------------------------------- packages

void CDlgBatProUpgrade::OnPickFile() {
    compat::FileDialogCall call;
    call.parent = this;
    call.filter = BatText("upfile");
    call.defaultSuffix = QStringLiteral("tar");
    call.multiple = true;
    const QStringList files = compat::GetOpenFileNames(call);
    // A cancelled dialog keeps the earlier choice together with its match.
    if (files.isEmpty()) {
        return;
    }
    // The old map has to go with the old files: MarkPackageMatch fills only empty entries, so a
    // name left here would win over the new packages.
    m_mapTypePkgName.clear();
    m_arrPkgPath.clear();
    m_arrPkgName.clear();
    // Makes the next send match again, against the ticks as they are then.
    m_bPkgChecked = 0;
    for (const QString& file : files) {
        m_arrPkgPath.push_back(file);
        m_arrPkgName.push_back(QFileInfo(file).fileName());
    }
    m_editPath->setText(files.join(QLatin1Char(',')));
    MarkPackageMatch();
}

// This text is the key of m_mapTypePkgName. CountDevicesOfType looks the same key up with the type
// text from the combo, so both spellings have to stay equal.
QString CDlgBatProUpgrade::DevTypeOf(const TDevItem& item) {
    return QString::fromStdString(GetDevTypeName(item, g_langPublic.GetText("unknowdev")));
}

void CDlgBatProUpgrade::MarkPackageMatch() {
    bool someMissing = false;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        // Rows without a tick are passed over and keep the text they show.
        const TDevItem* item = m_list->GetCheck(row) ? m_devView.GetItemOfRow(row) : nullptr;
        if (item == nullptr) {
            continue;
        }
        const QString type = DevTypeOf(*item);
        // A device outside the check takes its type's package, whatever fits the others.
        bool fits = !SupportsPackageCheck(*item, type.toStdString());
        // Packages are tried in dialog order up to the first that fits. A device that starts out
        // as fitting skips the loop, so no header is read for it and it adds nothing to the map.
        // Entries from an earlier match of the same files stay, as only OnPickFile clears the map.
        for (size_t i = 0; !fits && i < m_arrPkgPath.size(); ++i) {
            if (MatchPackageInfo(*item, m_arrPkgPath[i].toStdString())) {
                fits = true;
                // The first fitting device of a type decides the type's package.
                if (m_mapTypePkgName[type].isEmpty()) {
                    m_mapTypePkgName[type] = m_arrPkgName[i];
                }
            }
        }
        if (fits) {
            m_list->SetCellText(BATCOL_OPERA, row, QString());
        } else {
            m_list->SetCellText(BATCOL_OPERA, row, BatText("upnopack"));
            someMissing = true;
        }
    }
    // One ticked device without a package is enough for 0. With no ticked row nothing is missing,
    // and a chosen package alone gives 1.
    m_bPkgFits = !someMissing && !m_arrPkgPath.empty() ? 1 : 0;
    UpdateSendState();
}

bool CDlgBatProUpgrade::MatchPackageInfo(const TDevItem& item, const std::string& path) {
    const std::optional<std::string> header = ReadPackageHeader(path);
    // The header is read from the file for each device and package pair. A package whose header
    // cannot be read fits no device.
    if (!header) {
        return false;
    }
    const bool fits = PackageFitsId(*header, item.szUpgradeId);
    MainLogInfo("MatchPackageInfo device id %s, package header %s: %s",
                FieldText(item.szUpgradeId).c_str(), header->c_str(), fits ? "fits" : "no");
    return fits;
}

QString CDlgBatProUpgrade::PackageNameFor(const TDevItem& item) const {
    const auto it = m_mapTypePkgName.find(DevTypeOf(item));
    if (it != m_mapTypePkgName.end() && !it->second.isEmpty()) {
        return it->second;
    }
    // The fallback is the first package of the whole choice, whatever its type. It serves devices
    // outside the package check, for which MarkPackageMatch stores no name. With nothing chosen
    // the name is empty.
    return m_arrPkgName.empty() ? QString() : m_arrPkgName.front();
}

bool CDlgBatProUpgrade::CheckPackageVersion() {
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        const TDevItem* item = m_list->GetCheck(row) ? m_devView.GetItemOfRow(row) : nullptr;
        // Devices outside the package check are not compared by version either.
        if (item == nullptr || !SupportsPackageCheck(*item, DevTypeOf(*item).toStdString())) {
            continue;
        }
        const QString name = PackageNameFor(*item);
        // The name's position in one list gives the path in the other, so both lists must keep the
        // same order. If two chosen files share a name, the first is taken.
        const auto at = std::find(m_arrPkgName.begin(), m_arrPkgName.end(), name);
        const std::string path =
            at == m_arrPkgName.end()
                ? std::string()
                : m_arrPkgPath[static_cast<size_t>(at - m_arrPkgName.begin())].toStdString();
        MainLogInfo("CheckPackageVersion %s",
                    m_list->GetCellText(BATCOL_ADDRESS, row).toStdString().c_str());
        // The first device that fails settles the answer; the rows after it are not read.
        if (!ReadPackageVersion(m_list->GetCellText(BATCOL_VERSION, row).toStdString(), path)) {
            return false;
        }
    }
    return true;
}

bool CDlgBatProUpgrade::ReadPackageVersion(const std::string& deviceVersion,
                                           const std::string& path) {
    const std::optional<std::string> header = ReadPackageHeader(path);
    // An unreadable header gives the same answer as an older package, so SendToChecked puts its
    // question to the user in that case too.
    if (!header) {
        return false;
    }
    const bool newer = PackageNotOlder(*header, deviceVersion);
    MainLogInfo("ReadPackageVersion device %s, package header %s: %s", deviceVersion.c_str(),
                header->c_str(), newer ? "not older" : "older");
    return newer;
}

bool CDlgBatProUpgrade::CopyPackageToUpgradeDir() {
    std::vector<std::string> paths;
    // Every chosen package goes along, also one that no ticked device's type uses.
    for (const QString& path : m_arrPkgPath) {
        paths.push_back(path.toStdString());
    }
    std::string error;
    if (!FillUpgradeFolder(m_strUpgradeDir, paths, &error)) {
        MainLogInfo("CopyFile failed: %s", error.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- FTP services

bool CDlgBatProUpgrade::StartFtpServerFor(const TDevItem& item) {
    ftp::TFtpUpdateSettings settings;
    // Same entry and default as in BuildFtpInfo. The service checks the password that the command
    // tells the device, so both have to read it from one place.
    settings.accountPassword =
        theApp.GetString(kFtpPasswordEntry, kDefaultFtpPassword).toStdString();
    settings.upgradeFolder = m_strUpgradeDir;
    // Called only when a new service is about to start, and before Start, so that its first
    // progress report already finds the page and the receivers.
    auto prepare = [this] {
        ftp::SetFtpProgressPage(MsgTarget());
        ftp::SetFtpPercentReceiver(&CDlgBatProUpgrade::FtpPercentToWnd);
        ftp::SetFtpPercentIpv6Receiver(&CDlgBatProUpgrade::FtpPercentToWndIPV6);
    };
    if (IsIpv6Device(item)) {
        // The longest IPv6 text has 45 characters, plus the closing zero. The array starts zeroed
        // and strnlen stops at 45, so the key stays within the buffer.
        char local[46] = {};
        ostrawick::GetLocalIPV6(local);
        const QString key = QString::fromLatin1(local, static_cast<int>(strnlen(local, 45)));
        MainLogInfo("StartFtpServerFor local IPv6 %s", key.toStdString().c_str());
        if (m_mapFtpIpv6.contains(key)) {
            return true;
        }
        auto service = std::make_unique<CQelSetupMainFtpUpdate>(settings);
        service->SetLocalIpv6(key.toStdString());
        prepare();
        // A service that did not start is not kept: the next send tries again.
        if (service->Start(true) == 0) {
            return false;
        }
        m_mapFtpIpv6[key] = std::move(service);
        return true;
    }
    uint32_t local = 0;
    ostrawick::GetLocalIP(&local, item.dwIp, item.dwMask);
    MainLogInfo("StartFtpServerFor local IPv4 %s", Ipv4ToText(local).c_str());
    // Devices that face the same local address share one service, so only the first of them starts
    // it.
    if (m_mapFtpIpv4.contains(local)) {
        return true;
    }
    auto service = std::make_unique<CQelSetupMainFtpUpdate>(settings);
    // The map key stays in host order while the service gets network order: on a little-endian
    // machine 0x01020304 is handed over as 0x04030201.
    service->SetLocalIpv4(htonl(local));
    prepare();
    if (service->Start(false) == 0) {
        return false;
    }
    m_mapFtpIpv4[local] = std::move(service);
    return true;
}

// Each service is stopped before clearing the map deletes it. A second call finds empty maps and
// does nothing, so EndBatch and the destructor can both call it.
int CDlgBatProUpgrade::StopFtpServers() {
    for (auto& [ip, service] : m_mapFtpIpv4) {
        service->Stop();
    }
    m_mapFtpIpv4.clear();
    for (auto& [text, service] : m_mapFtpIpv6) {
        service->Stop();
    }
    m_mapFtpIpv6.clear();
    return 1;
}

// The map keeps ownership, so the pointer is good only until StopFtpServers runs.
CQelSetupMainFtpUpdate* CDlgBatProUpgrade::FtpServiceIpv4(uint32_t localIp) const {
    const auto it = m_mapFtpIpv4.find(localIp);
    return it == m_mapFtpIpv4.end() ? nullptr : it->second.get();
}

void CDlgBatProUpgrade::FtpPercentToWnd(uint32_t clientIpv4, int percent, void* page) {
    if (page != nullptr) {
        // The address travels in network order, and OnPageMessage turns it back with ntohl. A
        // negative percentage survives the cast, because the receiving side casts it back to int.
        compat::SendMessageTo(static_cast<compat::CMsgTarget*>(page), WM_FTP_PROGRESS,
                              static_cast<uintptr_t>(percent), static_cast<intptr_t>(clientIpv4));
    }
}

void CDlgBatProUpgrade::FtpPercentToWndIPV6(const char* clientIpv6, int percent, void* page) {
    if (page != nullptr && clientIpv6 != nullptr) {
        // Only the text's address is sent, so the text has to stay valid until the page has
        // handled the message.
        compat::SendMessageTo(static_cast<compat::CMsgTarget*>(page), WM_FTP_PROGRESS_V6,
                              static_cast<uintptr_t>(percent),
                              reinterpret_cast<intptr_t>(clientIpv6));
    }
}

// ---------------------------------------------------------------- the command

bool CDlgBatProUpgrade::BuildFtpInfo(int import, TFtpUpgradeInfo* info, const TDevItem& item) {
    m_bImport = import;
    const QString name = import != 0 ? m_strImpFileName : PackageNameFor(item);
    TFtpInfoSource source;
    // Each type's own package decides its file type, unless the page forces one.
    source.fileType = m_byFileType != 0 ? m_byFileType : PackageFileType(name.toStdString());
    source.password = theApp.GetString(kFtpPasswordEntry, kDefaultFtpPassword).toStdString();
    source.fileName = CStringToAnsi(name);
    // Used for the log line alone; the record takes the address from source.
    std::string server;
    source.ipv6 = IsIpv6Device(item);
    if (source.ipv6) {
        char local[46] = {};
        ostrawick::GetLocalIPV6(local);
        source.localIpv6.assign(local, strnlen(local, 45));
        // The first IPv6 service gives the port. With none running, the port stays as
        // TFtpInfoSource sets it.
        if (!m_mapFtpIpv6.empty()) {
            source.portIpv6 = m_mapFtpIpv6.begin()->second->GetFreePortIPV6();
        }
        server = source.localIpv6;
    } else {
        ostrawick::GetLocalIP(&source.localIpv4, item.dwIp, item.dwMask);
        // Found only if StartFtpServerFor has run for this device or another one facing the same
        // address: both methods derive the key from the device's address and mask.
        if (CQelSetupMainFtpUpdate* service = FtpServiceIpv4(source.localIpv4)) {
            source.portIpv4 = service->GetFreePort();
        }
        server = Ipv4ToText(source.localIpv4);
    }
    const bool built = MakeFtpUpgradeInfo(item, source, info);
    MainLogInfo("BuildFtpInfo server %s, user %s, path %s%s%s", server.c_str(), kFtpUpgradeUser,
                kFtpUpgradeFolder.c_str(), source.fileName.c_str(), built ? "" : ": does not fit");
    return built;
}

bool CDlgBatProUpgrade::SendUpgradeCmd(const uint8_t mac[6]) {
    return SendPackageCmd(mac, 0);
}

bool CDlgBatProUpgrade::SendPackageCmd(const uint8_t mac[6], int import) {
    // Looked up in the device map and not in the page's rows, so a device without a row can still
    // be told.
    const TDevItem* listed = m_pDevMap != nullptr ? m_pDevMap->FindDevice(mac, m_bIpv6) : nullptr;
    if (listed == nullptr) {
        return false;
    }
    TFtpUpgradeInfo info{};
    if (!BuildFtpInfo(import, &info, *listed)) {
        return false;
    }
    // The command takes a copy in the word form; the map's record stays as it is.
    const TDevItem item = DevItemForSend(*listed);
    // The device's saved password is used only when it is marked as saved and is not empty;
    // otherwise the page's password goes out. The user name comes from the page in either case.
    const QString password = item.dwPwdSaved != 0 && item.szPwd[0] != '\0'
                                 ? QString::fromStdString(FieldText(item.szPwd))
                                 : m_strPwd;
    const std::string user = CStringToAnsi(m_strUser);
    const std::string pwd = CStringToAnsi(password);
    if (import != 0) {
        return ostrawick::SendImporCfgMsgS(&item, user.c_str(), pwd.c_str(), &info) != 0;
    }
    return ostrawick::SendUpgradeMsgS(&item, user.c_str(), pwd.c_str(), &info) != 0;
}
