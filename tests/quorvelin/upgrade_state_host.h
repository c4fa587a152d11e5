#pragma once
// A page for the upgrade state machine without a window: a main device map of records, the rows
// the page lists, the texts written into them, the commands sent, a clock the test moves, and
// the batch counters. English texts of the source tree are loaded.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "langxml.h"
#include "public.h"
#include "upgrade_states.h"

class FakeUpgradePage : public IUpgradeStateHost {
public:
    const TDevItem* FindDevice(const uint8_t mac[6], int /*ipv6*/) override {
        const auto it = mapDevices.find(MacToText(mac));
        return it == mapDevices.end() ? nullptr : &it->second;
    }
    void RemoveDevice(const uint8_t mac[6], int /*ipv6*/) override {
        ++nRemoved;
        mapDevices.erase(MacToText(mac));
    }
    bool HasRow(const uint8_t mac[6], int /*ipv6*/) override {
        return rows.count(MacToText(mac)) != 0;
    }
    void ShowRowText(const uint8_t mac[6], int ipv6, const char* key,
                     const std::string& text) override {
        if (!HasRow(mac, ipv6)) {
            return;
        }
        const std::string mac_text = MacToText(mac);
        lastKey[mac_text] = key;
        lastText[mac_text] = text;
    }
    bool SendUpgradeCmd(const uint8_t mac[6]) override {
        ++sends[MacToText(mac)];
        return true;
    }
    void SendToChecked() override {
        ++nSendToChecked;
        if (onSendToChecked) {
            onSendToChecked();
        }
    }
    uint32_t TickCount() override { return now; }
    TUpgradeBatch* Batch() override { return importPage ? nullptr : &batch; }

    // A device listed in the main map and in the page's list; marked sets the extended mark.
    void AddDevice(const uint8_t mac[6], bool marked, bool inMainMap = true, bool listed = true) {
        TDevItem item{};
        std::memcpy(item.tMac.abyMac, mac, 6);
        item.wExtMark = marked ? DEV_EXT_MARK : 0;
        if (inMainMap) {
            mapDevices[MacToText(mac)] = item;
        }
        if (listed) {
            rows.insert(MacToText(mac));
        }
    }

    std::map<std::string, TDevItem> mapDevices;
    std::set<std::string> rows;
    std::map<std::string, std::string> lastKey, lastText;
    std::map<std::string, int> sends;
    int nRemoved = 0;
    int nSendToChecked = 0;
    std::function<void()> onSendToChecked;
    uint32_t now = 1000;
    bool importPage = false;
    TUpgradeBatch batch;
};

// English texts of the source tree; the log writer records nothing.
class UpgradeTextsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppDirA(std::string(QUORVELIN_PROGRAM_DIR) + "/");
        g_langPublic.Load("public.xml", 1);
        g_langBatch.Load("BatchPro.xml", 1);
    }
    void TearDown() override { SetAppDirA(""); }
};
