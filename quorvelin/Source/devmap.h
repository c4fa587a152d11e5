#pragma once
// The main window's store of every device found on the network, kept in step with the rows of
// the main device list that the window hands it (SetList): every row carries as item data the
// index of its device in the array, and outside deferred mode every device has one row.
//
// Devices arrive from the discovery callback's thread and, as placeholders, from the device-list
// import. The array and the list are changed on the UI thread only. The discovery callback
// queues its devices and returns at once; one pass on the UI thread takes everything queued,
// decides for each device as AddOrUpdate does, lets the list repaint once for the whole pass
// and then announces the new and updated devices (WM_DEV_ADDED / WM_DEV_UPDATED through the
// subscriber registry) with no lock held.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "devcell_text.h"
#include "devitem.h"
#include "devkey_index.h"

class CListCtrlEx;
class CDevMapTarget;

// Index of the first device whose IPv4 address (host order) equals ip; -1 when none.
int DevArrayIndexOfIpv4(std::span<const TDevItem> devices, uint32_t ip);

// Index of the first device whose address or link-local address matches an IPv6 text; -1 when
// none or when the text is not an IPv6 address. The text is parsed into the word form, each
// group of four bytes of it is read as a big-endian number, and the four numbers are compared
// with the host-order words of the record's address bytes (so the record's network-order bytes
// match).
int DevArrayIndexOfIpv6(std::span<const TDevItem> devices, const char* text);

// Constructed on the UI thread. The discovery callback is stopped (or the message gate closed)
// before the map is destroyed.
class CDevMap {
public:
    CDevMap();
    ~CDevMap();
    CDevMap(const CDevMap&) = delete;
    CDevMap& operator=(const CDevMap&) = delete;

    // The list whose rows the map keeps, or NULL while there is none: without a list the map
    // stores nothing and finds nothing. Set by the main window while its list is up (UI thread).
    void SetList(CListCtrlEx* list);

    // Adds a new device or updates a known one and announces it. The record may be completed
    // with a kept password; it is also the record announced. Returns the index of the matched
    // device, or -1 when the device was new, was dropped, or there is no list. Callable from
    // any thread; from another thread it waits for the UI thread.
    int AddOrUpdate(TDevItem& item);

    // Queues a found device for the next pass on the UI thread and returns at once, never
    // waiting for the UI thread or the map's lock. Callable from any thread.
    void Enqueue(const TDevItem& item);
    // The pass (UI thread; the map runs it by itself after Enqueue): every queued device, in
    // the order queued, goes through AddOrUpdate's decisions; the list repaints once and the
    // announcements follow with no lock held. Returns the number of devices for which the
    // result was -1 while deferred mode was on (a search collected them).
    size_t TakeQueued();
    // Called after each pass that ran by itself, with TakeQueued's result (UI thread).
    void SetPassHandler(std::function<void(size_t collected)> handler);
    size_t QueuedCount() const;

    // Array order in deferred mode: by the sort type of the list's current sort column,
    // reversed for a descending sort; 0 without a sort column.
    int CompareItems(const TDevItem* a, const TDevItem* b) const;

    // Ends a deferred search: the collected devices, in the order of the list's sort, each get
    // one row (rows left in the list are replaced, so no two rows show one device).
    void FlushToList();

    // Appends a row and the device when the record has a usable address.
    void InsertRow(const TDevItem& item);

    // Rewrites the cells of one row whose text differs from the record's.
    void RefreshRow(int index, int row, const TDevItem& item);

    // Deletes all rows and creates one per device again, then re-sorts the list.
    void RebuildList();

    // Deletes all rows, every device and every device still queued.
    void Clear();

    // Removes the device with this MAC and address family, then rebuilds the list.
    void RemoveDevice(const uint8_t mac[6], int ipv6);
    // Removes the listed devices with these keys (FormatDevKey texts), then rebuilds the list
    // once: a batch page that removes hundreds of devices does not rebuild it for each.
    void RemoveDevices(std::span<const std::string> keys);

    // Look-ups (UI thread). Pointers stay valid until the array next changes.
    int FindRowByIndex(int index) const;
    TDevItem* GetItemOfRow(int row);
    // The device at an array index (the item data of its row); NULL outside the array.
    const TDevItem* GetItemOfIndex(int index) const;
    TDevItem* FindDevice(const uint8_t mac[6], int ipv6);
    int FindRow(const uint8_t mac[6], int ipv6) const;
    bool IsIpv4InUse(const TDevItem& item) const;
    bool IsIpv6InUse(const TDevItem& item, const uint8_t addr[16]) const;

    // Deferred mode: set by the search command, cleared before the flush and the import.
    void SetDeferred(bool bDeferred);
    bool IsDeferred() const;

    // A copy of the array (any thread).
    std::vector<TDevItem> CopyDevices() const;
    size_t GetDeviceCount() const;

private:
    friend class CDevMapTarget;
    struct TAnnouncement {
        uint16_t msg;
        TDevItem* item;
    };

    // The decisions of AddOrUpdate for each record, in order, with the list changed once at the
    // end (UI thread). results receives each record's result; announcements what to announce
    // afterwards, pointing into items.
    void ApplyOnUi(std::span<TDevItem> items, std::vector<int>* results,
                   std::vector<TAnnouncement>* announcements);
    // Writes the cells of a row whose record fields changed from before to after and whose text
    // differs; leaves repainting to the caller.
    void WriteChangedCells(const CDevCellFormatter& formatter, int index, int row,
                           const TDevItem& before, const TDevItem& after);
    // One row per element, in array order, below the rows there are.
    void FillRows();
    void SortArrayIfNeeded();
    void RunPass();
    // Index of the element a record matches, -1 for none; *pDrop is set when the record is a
    // placeholder for an address that a found device already has.
    int MatchIndex(const TDevItem& item, bool* pDrop);
    void EnsureKeyIndex();
    void NoteAppended();
    void IndexElement(size_t i);

    CListCtrlEx* m_pList = nullptr;  // UI thread only
    std::vector<TDevItem> m_arrDevices;
    int m_bDeferred = 0;
    mutable std::recursive_mutex m_lock;  // guards m_arrDevices and m_bDeferred
    bool m_bUnsorted = false;             // devices collected since the array was last sorted
    // First index of each key among the elements that are not placeholders waiting for their
    // first answer, and the number of those; rebuilt after any change other than an append.
    CDevKeyIndex m_keyIndex;
    size_t m_nUnboundPlaceholders = 0;
    bool m_bKeyIndexValid = false;

    // Found devices waiting for the next pass. Its own lock, held only to add or take, so the
    // discovery thread never waits for a pass or for m_lock.
    mutable std::mutex m_queueLock;
    std::vector<TDevItem> m_queue;
    bool m_bPassPosted = false;
    std::function<void(size_t)> m_fnPass;
    std::unique_ptr<CDevMapTarget> m_pTarget;
};
