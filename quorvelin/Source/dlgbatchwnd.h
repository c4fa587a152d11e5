#pragma once
// The modal batch window: eleven tabs, one per batch operation. Each tab holds an empty
// placeholder page; the real page of a tab is created inside the placeholder when the tab first
// becomes active, and lives until the window closes, so switching tabs keeps a page's list,
// check marks, typed passwords and running work. The window keeps its size between sessions,
// keeps the device-update subscription (WM_DEV_UPDATED) on the page the user is looking at (the
// reboot page, always created first, keeps it for the life of the window), and refuses to close
// while the upgrade page reports a running transfer.
#include <QWidget>

#include <array>
#include <memory>

#include "batchwnd_tabs.h"
#include "dlgparent.h"

class CDevMap;
class CDlgBatPro;
class QTabWidget;

// The placeholder page of a tab: only a window that the tab shows and hides, and the parent of
// the tab's real page, which fills it.
class CDlgBatNull : public QWidget {
public:
    static constexpr int IDD = 138;
    explicit CDlgBatNull(QWidget* parent = nullptr);
};

class CDlgBatchWnd : public CDlgParent {
public:
    static constexpr int IDD = 131;
    static constexpr int IDC_TAB = 1013;
    // Smallest size of the window.
    static constexpr int kMinWidth = 750;
    static constexpr int kMinHeight = 500;
    // Settings entries (section "Settings") of the window's size.
    static constexpr const char* kWidthEntry = "BatWidth";
    static constexpr const char* kHeightEntry = "BatHeight";

    // initTab: the tab shown first. devMap: the main window's device map, which the pages list
    // and change; it must outlive the window. makers: the pages by tab.
    CDlgBatchWnd(int initTab, CDevMap* devMap, QWidget* parent = nullptr,
                 BatPageMakers makers = BatchPageMakers());
    ~CDlgBatchWnd() override;
    CDlgBatchWnd(const CDlgBatchWnd&) = delete;
    CDlgBatchWnd& operator=(const CDlgBatchWnd&) = delete;

    // Texts, the tabs with their placeholders, the first pages and the saved size.
    bool OnInitDialog() override;

    // The active tab changes to newTab: its page is created on the first activation, and the
    // device-update subscription moves from the page of the tab left (unless it is the reboot
    // page) to the page of newTab.
    void OnChangeActiveTab(int newTab);

    // Access for tests: the page of a tab (null until created, and for tabs whose page is not
    // built yet), the tab window and a tab's placeholder.
    CDlgBatPro* Page(int tab) const;
    QTabWidget* TabWnd() const { return m_wndTab; }
    CDlgBatNull* Placeholder(int tab) const;
    // Whether the tab was ever activated (its page was made, or it has none).
    bool TabVisited(int tab) const;

protected:
    // Every way of ending the window (the close box) comes here: refused while the upgrade page
    // reports a running transfer; otherwise the size is saved and the pages are destroyed.
    void done(int result) override;

private:
    void InitTabWnd();
    void LoadLanguage();
    bool IsUploading() const;
    void DestroyPages();

    QTabWidget* m_wndTab = nullptr;
    std::array<CDlgBatNull*, BATTAB_COUNT> m_dlgNull{};
    // Declared after the tab window's pointer; the pages go first when the window is destroyed.
    std::array<std::unique_ptr<CDlgBatPro>, BATTAB_COUNT> m_pPages;
    std::array<bool, BATTAB_COUNT> m_bVisited{};
    BatPageMakers m_makers;
    CDevMap* m_pDevMap;
    int m_nInitTab;
    int m_nActiveTab = -1;
    bool m_bPagesDestroyed = false;
};
