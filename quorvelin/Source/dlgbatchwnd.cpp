// The batch window.
#include "dlgbatchwnd.h"

#include <QApplication>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <compat/message_box.h>

#include <algorithm>

#include "devitem.h"
#include "dialog_units.h"
#include "dlgbatpro.h"
#include "langxml.h"
#include "program_globals.h"
#include "quorvelinapp.h"
#include "window_helpers.h"

namespace {

constexpr const char* kLangFile = "BatchPro.xml";

QString BatText(const char* key) {
    return QString::fromStdString(g_langBatch.GetText(key));
}

}  // namespace

CDlgBatNull::CDlgBatNull(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::number(IDD));
    auto* layout = new QVBoxLayout(this);
    // Without margins the real page, added to this layout later, fills the tab area to its edges.
    layout->setContentsMargins(0, 0, 0, 0);
}

CDlgBatchWnd::CDlgBatchWnd(int initTab, CDevMap* devMap, QWidget* parent, BatPageMakers makers)
    : CDlgParent(IDD, parent), m_makers(std::move(makers)), m_pDevMap(devMap), m_nInitTab(initTab) {
    m_wndTab = new QTabWidget(this);
    m_wndTab->setObjectName(QString::number(IDC_TAB));
    for (int tab = 0; tab < BATTAB_COUNT; ++tab) {
        // The placeholders exist from construction on, but they become tabs only in InitTabWnd,
        // once the captions are loaded. Qt owns them through their parent.
        m_dlgNull[tab] = new CDlgBatNull(m_wndTab);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_wndTab);
    // Resizing only; no minimize or maximize box.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
}

CDlgBatchWnd::~CDlgBatchWnd() {
    // A page is owned by m_pPages and is also a Qt child of its placeholder. Deleting it here
    // takes it off the placeholder's child list, so Qt does not delete it a second time.
    DestroyPages();
}

bool CDlgBatchWnd::OnInitDialog() {
    CDlgParent::OnInitDialog();
    InitTabWnd();
    return true;
}

// Fills the shared caption table g_strBatTabName as well as the title, so it has to run before
// InitTabWnd adds the tabs.
void CDlgBatchWnd::LoadLanguage() {
    g_langBatch.Load(kLangFile, g_nLangType);
    setWindowTitle(BatText("title"));
    for (int tab = 0; tab < BATTAB_COUNT; ++tab) {
        g_strBatTabName[tab] = BatText(kBatchTabs[tab].captionKey);
    }
}

void CDlgBatchWnd::InitTabWnd() {
    LoadLanguage();

    // The template: a window of 571 x 293 dialog units, the tab area from (7, 7) to 10 pixels
    // from the right and bottom edges.
    const TDluScale dlu = DialogUnits(font());
    layout()->setContentsMargins(dlu.X(7), dlu.Y(7), 10, 10);
    setMinimumSize(kMinWidth, kMinHeight);
    // At the default scale of 1.5 by 1.625, 571 units give 857 pixels and 293 units give 476, so
    // the height is raised to the minimum of 500.
    resize(std::max(kMinWidth, dlu.X(571)), std::max(kMinHeight, dlu.Y(293)));

    for (int tab = 0; tab < BATTAB_COUNT; ++tab) {
        m_wndTab->addTab(m_dlgNull[tab], g_strBatTabName[tab]);
    }
    // Wide enough for every tab's caption when the screen has room for it.
    const QMargins margins = layout()->contentsMargins();
    int wanted = m_wndTab->tabBar()->sizeHint().width() + margins.left() + margins.right() + 8;
    if (const QScreen* screen = this->screen()) {
        wanted = std::min(wanted, screen->availableGeometry().width());
    }
    if (wanted > width()) {
        resize(wanted, height());
    }
    // Adding the first tab made it the active one: the reboot page is always created.
    OnChangeActiveTab(0);
    // Connected only after the tabs are added and page 0 is made, so the change signal of the
    // first addTab goes unheard. The setCurrentIndex below does arrive through this connection.
    connect(m_wndTab, &QTabWidget::currentChanged, this,
            [this](int index) { OnChangeActiveTab(index); });
    // Tab 0 is already active, and a number out of range leaves it so. With 3, the pages of tab 0
    // and tab 3 are both created during start-up.
    if (m_nInitTab > 0 && m_nInitTab < BATTAB_COUNT) {
        m_wndTab->setCurrentIndex(m_nInitTab);
    }

    // Read last, so a saved size replaces the width computed from the captions. A zero in either
    // entry counts as no saved size; a saved 600 x 700 becomes 750 x 700.
    const int width = theApp.GetInt(kWidthEntry, 0);
    const int height = theApp.GetInt(kHeightEntry, 0);
    if (width != 0 && height != 0) {
        resize(std::max(width, kMinWidth), std::max(height, kMinHeight));
    }
}

void CDlgBatchWnd::OnChangeActiveTab(int newTab) {
    // QTabWidget reports -1 when no tab is left, and hiding pages during the close may still cause
    // signals; neither may create a page or subscribe one.
    if (newTab < 0 || newTab >= BATTAB_COUNT || m_bPagesDestroyed) {
        return;
    }
    const int previous = m_nActiveTab;
    m_nActiveTab = newTab;
    if (!m_bVisited[newTab]) {
        // Marked before the maker is tried, so a tab without a maker, or whose maker returns null,
        // is not tried again on later visits.
        m_bVisited[newTab] = true;
        if (m_makers[newTab]) {
            std::unique_ptr<CDlgBatPro> page = m_makers[newTab]();
            if (page != nullptr) {
                if (kBatchTabs[newTab].atCreation != nullptr) {
                    // The tab's own set-up runs before InitDialog, so choices made here are in
                    // place when the page initialises.
                    kBatchTabs[newTab].atCreation(*page);
                }
                page->SetDevMap(m_pDevMap);
                CDlgBatNull* holder = m_dlgNull[newTab];
                page->setParent(holder);
                // A dialog would otherwise open as a window of its own. Changing the flags also
                // hides the widget, which is why show() is called after the page is in the layout.
                page->setWindowFlags(Qt::Widget);
                page->InitDialog();
                holder->layout()->addWidget(page.get());
                page->show();
                page->ReloadDevices();
                // Stored as the last step: until then Page(newTab) is still null, even for code
                // that runs inside InitDialog or ReloadDevices.
                m_pPages[newTab] = std::move(page);
            }
        }
    }
    // The test for 1 and above keeps tab 0 subscribed. Going from 0 to 3 only adds page 3; going
    // from 3 to 5 drops page 3 and adds page 5. On the first call previous is -1 and nothing is
    // dropped.
    if (previous >= 1 && previous < BATTAB_COUNT && previous != newTab && m_pPages[previous]) {
        m_pPages[previous]->UnsubscribeMsg(static_cast<uint16_t>(WM_DEV_UPDATED));
    }
    if (m_pPages[newTab]) {
        m_pPages[newTab]->SubscribeMsg(static_cast<uint16_t>(WM_DEV_UPDATED));
    }
}

CDlgBatPro* CDlgBatchWnd::Page(int tab) const {
    return tab >= 0 && tab < BATTAB_COUNT ? m_pPages[tab].get() : nullptr;
}

CDlgBatNull* CDlgBatchWnd::Placeholder(int tab) const {
    return tab >= 0 && tab < BATTAB_COUNT ? m_dlgNull[tab] : nullptr;
}

bool CDlgBatchWnd::TabVisited(int tab) const {
    return tab >= 0 && tab < BATTAB_COUNT && m_bVisited[tab];
}

// Asks the upgrade page by a direct call and passes the address of a local number for the answer,
// which must be written before the call returns. If the page does not exist or leaves the number
// at 0, nothing is taken to be running.
bool CDlgBatchWnd::IsUploading() const {
    CDlgBatPro* upgrade = m_pPages[BATTAB_UPGRADE].get();
    if (upgrade == nullptr) {
        return false;
    }
    int32_t uploading = 0;
    upgrade->OnMessage(WM_QUERY_UPLOADING, 0, reinterpret_cast<intptr_t>(&uploading));
    return uploading != 0;
}

void CDlgBatchWnd::done(int result) {
    // Once the pages are gone a further call goes straight to the base class, so the size is not
    // written again.
    if (m_bPagesDestroyed) {
        CDlgParent::done(result);
        return;
    }
    if (IsUploading()) {
        compat::MessageBoxText(this, BatText("isuploading"), QApplication::applicationDisplayName(),
                               compat::MB_OK);
        return;
    }
    theApp.WriteInt(kWidthEntry, width());
    theApp.WriteInt(kHeightEntry, height());
    DestroyPages();
    // The selected keys are global and would otherwise carry over into the next batch window; they
    // are cleared after the pages are destroyed.
    g_arrBatchSelKeys.clear();
    CDlgParent::done(result);
}

void CDlgBatchWnd::DestroyPages() {
    // Set first, so a tab change raised while the pages go is ignored by OnChangeActiveTab. The
    // destructor runs this again after done(), when resetting the empty pointers does nothing.
    m_bPagesDestroyed = true;
    for (int tab = 0; tab < BATTAB_COUNT; ++tab) {
        if (m_dlgNull[tab] != nullptr) {
            m_dlgNull[tab]->hide();
        }
        // The page drops its subscriptions as it goes.
        m_pPages[tab].reset();
    }
}
