#pragma once
// The import percent of the configuration import page (m_mapImportPercent): a device's entry is
// 0 once its import command is sent, -1 after an error answer, and from its first transfer
// progress climbs by 10 every 100 ms tick to 100 %, shown as "importpercent" in its row; at
// 100 % its state waits for the device's reboot.
//
// Only real transfer progress (a percent of 0 or more) starts the climb: a block that could not
// be sent does not. A device that answered with an error never shows a percent. A device whose
// state has ended leaves the table, so the page's 100 ms timer stops when every device of the
// run has reached 100 % or ended.
#include <map>
#include <string>

class CUpgradeStates;
class IUpgradeStateHost;

class CImportProgress {
public:
    // The import command was sent to the device: its entry is 0.
    void Begin(const std::string& key) { m_mapImportPercent[key] = 0; }
    // The device answered with an error code: its entry is -1 and stays so.
    void OnErrorAnswer(const std::string& key);
    // Transfer progress for the device: the entry counts one up (not for -1 entries, and not
    // for a negative percent).
    void OnFtpProgress(const std::string& key, int percent);
    // The 100 ms tick: every climbing entry grows by 10 (at most 100) and shows in its row; an
    // entry at 100 leaves the table and its state changes to the reboot wait. Entries of devices
    // without a state in states leave the table.
    void Tick(IUpgradeStateHost& page, CUpgradeStates& states);

    bool Empty() const { return m_mapImportPercent.empty(); }
    void Clear() { m_mapImportPercent.clear(); }
    // The entry of a device; -2 when it has none.
    int Percent(const std::string& key) const;

private:
    std::map<std::string, int> m_mapImportPercent;
};
