#pragma once
// The main window against a few simulated devices, with the skin dialog opened on it, and the
// program's look put back to a fresh start's before and after each test.
#include <QApplication>
#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>

#include <memory>

#include "colorbutton.h"
#include "dlgskin.h"
#include "mainwnd_fixture.h"
#include "visual_manager.h"

class SkinTest : public MainWndTest {
protected:
    static constexpr size_t kSkinDevices = 5;

    void SetUp() override {
        MainWndTest::SetUp();
        saved_ = {g_bSkinImage, g_strSkinImage, g_bSkinBkColor, g_clrSkinBk, g_clrAccent};
        CVisualManager::Instance().Reset();
        CVisualManager::Instance().ApplyToApplication();
    }

    void TearDown() override {
        skin_.reset();
        MainWndTest::TearDown();
        g_bSkinImage = saved_.image;
        g_strSkinImage = saved_.path;
        g_bSkinBkColor = saved_.useColor;
        g_clrSkinBk = saved_.color;
        g_clrAccent = saved_.accent;
        CVisualManager::Instance().Reset();
    }

    // The main window with its devices listed and the first row selected.
    void OpenMainWindow() {
        StartDevices(20000, kSkinDevices, 10);
        OpenWindow();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return Rows() == static_cast<int>(kSkinDevices); }, kWaitMs));
        dlg_->DeviceList().selectRow(0);
    }

    // The look of a fresh start on the application and the main window.
    void ResetLook() {
        g_bSkinImage = 0;
        g_strSkinImage.clear();
        g_bSkinBkColor = 0;
        g_clrSkinBk = 0;
        g_clrAccent = CQuorvelinApp::kAccentColor;
        CVisualManager::Instance().Reset();
        CVisualManager::Instance().ApplyToApplication();
        if (dlg_) {
            dlg_->EnableVisualManagerStyle(true);
            dlg_->SetSkinBackground();
        }
    }

    // A skin dialog on the main window, shown beside it (not modal, so the test drives it).
    CDlgSkin& OpenSkin() {
        skin_ = std::make_unique<CDlgSkin>(dlg_.get(), dlg_.get());
        skin_->show();
        QApplication::processEvents();
        return *skin_;
    }

    template <typename T>
    static T* Find(QWidget& dlg, int id) {
        return dlg.findChild<T*>(QString::number(id));
    }

    // Picks a theme in the list as the user does.
    static void ChooseTheme(CDlgSkin& dlg, int number) {
        auto* combo = Find<QComboBox>(dlg, CDlgSkin::IDC_THEME);
        const int index = combo->findData(number);
        ASSERT_GE(index, 0) << number;
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Picks a colour from a colour button's drop-down.
    static void ChooseColor(CDlgSkin& dlg, int id, COLORREF color) {
        Find<CColorButton>(dlg, id)->ChooseColor(color);
    }

    // Clicks a check box as the user does.
    static void Tick(CDlgSkin& dlg, int id) { Find<QAbstractButton>(dlg, id)->click(); }

    static QString EditText(CDlgSkin& dlg, int id) { return Find<QLineEdit>(dlg, id)->text(); }

    struct Saved {
        int image;
        QString path;
        int useColor;
        COLORREF color;
        COLORREF accent;
    };
    Saved saved_{};
    std::unique_ptr<CDlgSkin> skin_;
};
