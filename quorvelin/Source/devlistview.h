#pragma once
// A batch page's own, filtered copy of the device list. The view copies the main device map's
// array, keeps the devices that pass the page's filters (address family, the device types chosen
// in the page's type combo boxes, activation state, extended marker, device class) in an array
// of its own, writes one row per device into the page's checkable list, keeps rows current when
// the device map announces a change, and answers the look-ups of the page's send loop and answer
// handlers. Every row carries as item data the index of its device in the view's array.
//
// The view is part of its page, not a window; it works on controls the page owns and runs on the
// UI thread only.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "devitem.h"

class CCheckComboBox;
class CListCtrlEx;
class QComboBox;

// Logical columns of a batch list (A to H).
enum BatListColumn : int {
    BATCOL_ADDRESS = 0,
    BATCOL_NAME = 1,
    BATCOL_TYPE = 2,
    BATCOL_OPERA = 3,  // the page's per-device result; not written by the view
    BATCOL_MAC = 4,
    BATCOL_VERSION = 5,
    BATCOL_RUNTIME = 6,
    BATCOL_STATE = 7,
    BATCOL_COUNT = 8,
};

// The marker of an extended device (TDevItem::wExtMark).
constexpr uint16_t kExtDeviceMark = 0xF7F8;

// The filters of one page. A device passes when all of them hold.
struct TDevViewFilter {
    uint16_t wStateFilter = 1;  // wActState a device must have; 0xFFFF devices always pass
    int bExtOnly = 0;           // only devices whose wExtMark is 0xF7F8
    int dwClassMask = 11;       // device classes shown (classes 1, 2 and 8)
};

// Whether a device passes the filters for the type filter text (the types joined by sep, or the
// "all" text as a whole) and the address family (ipv6 nonzero: IPv6 records only). An empty
// filter text lets nothing pass. unknownText is the display type of a device without a known
// model.
bool DevPassesViewFilter(const TDevItem& item, const TDevViewFilter& filter,
                         const QStringList& typeNames, bool bAllTypes, int ipv6,
                         std::string_view unknownText);

class CDevListView {
public:
    // The devices of the main device map at the moment of the call.
    using DeviceSource = std::function<std::vector<TDevItem>()>;

    CDevListView() = default;
    CDevListView(const CDevListView&) = delete;
    CDevListView& operator=(const CDevListView&) = delete;

    // Links set by the page before the first fill.
    CListCtrlEx* m_pList = nullptr;               // the page's list 1008
    CCheckComboBox* m_pTypeCheckCombo = nullptr;  // type filter with check boxes, 1014
    QComboBox* m_pTypeCombo = nullptr;            // single-choice type filter, 1115
    DeviceSource m_fnMainDevices;                 // source of every refill
    // Filters, changed by the pages before the first fill.
    TDevViewFilter m_filter;
    int m_bOfferAll = 1;  // add the "all" entry to both type combo boxes

    // Rebuilds both type combo boxes from the main array's types and then the list, preselecting
    // the plain combo box's type (or the main window's, g_strBatchDevType). A remembered type
    // that neither box contains leaves the list as it is. ipv6 is the page's address family.
    void FillTypeCombos(int ipv6);

    // Rebuilds the array and the rows from the main array for a type filter text: the plain
    // combo box's selected text, or the check combo box's text (the ticked types joined by its
    // separator). The text and family are kept for AddOrUpdate. Rows are not re-sorted.
    void Refill(const QString& filterText, int ipv6);

    // Appends a row and the element.
    void InsertRow(const TDevItem& item);
    // Rewrites the cells of one row whose text differs from the record's.
    void RefreshRow(const TDevItem& item, int row);

    // A device the main map announced as changed: a listed device (same key) is replaced and its
    // row refreshed; any other device is added, and the list re-sorted, only when it passes the
    // filters of the last Refill.
    void AddOrUpdate(const TDevItem& item);

    // Ticks every row whose device has this key.
    void CheckRowByKey(const QString& key);

    // Look-ups. Pointers stay valid until the array next changes.
    TDevItem* GetItemOfRow(int row);
    const TDevItem* GetItemOfIndex(int index) const;
    int FindRowByIndex(int index) const;
    // The first row whose device has the key of this MAC and family.
    int FindRow(const uint8_t mac[6], int ipv6) const;
    // The device of the first such row whose record is also of that family (byIpv6Mode).
    TDevItem* FindDevice(const uint8_t mac[6], int ipv6);
    int IndexOfIpv4(uint32_t ip) const;
    int IndexOfIpv6(const char* text) const;

    std::span<const TDevItem> Devices() const { return m_arrDevices; }
    // The filter text and family of the last Refill.
    const QString& FilterText() const { return m_strFilter; }

private:
    bool HasList() const;
    bool Passes(const TDevItem& item) const;

    std::vector<TDevItem> m_arrDevices;
    QString m_strFilter;
    int m_bFilterIpv6 = 0;
    bool m_bFiltered = false;  // a Refill has run
};
