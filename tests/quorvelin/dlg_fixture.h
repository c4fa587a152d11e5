#pragma once
// A dialog of the program on the offscreen platform: settings in a temporary configuration
// folder, the language files of the source tree in English, and message boxes answered with OK
// and recorded.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QSettings>
#include <QString>
#include <QWidget>

#include <compat/message_box.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "langxml.h"
#include "public.h"
#include "qt_app_fixture.h"
#include "quorvelinapp.h"
#include "support/temp_dir.h"

class DlgTest : public QtAppTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_config.Path().empty());
        setenv("XDG_CONFIG_HOME", m_config.Path().c_str(), 1);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(m_config.Path()));
        QtAppTest::SetUp();
        SetAppDirA(QUORVELIN_PROGRAM_DIR);
        m_savedLang = g_nLangType;
        g_nLangType = 1;  // English
        g_langPublic.Load("public.xml", g_nLangType);
        compat::SetMessageBoxAnswerer([this](const compat::MessageBoxCall& call) {
            m_boxes.push_back(call);
            return compat::IDOK;
        });
    }
    void TearDown() override {
        compat::SetMessageBoxAnswerer({});
        g_nLangType = m_savedLang;
        g_langPublic.Load("public.xml", g_nLangType);
        SetAppDirA("");
        QtAppTest::TearDown();
    }

    // The control with this id in the window; a failure when there is none.
    template <typename T = QWidget>
    static T* Ctrl(QWidget* window, int id) {
        T* ctrl = window->findChild<T*>(QString::number(id));
        EXPECT_NE(ctrl, nullptr) << "control " << id;
        return ctrl;
    }
    static void Click(QWidget* window, int id) { Ctrl<QAbstractButton>(window, id)->click(); }
    // Removes every setting of the section "Settings".
    static void ClearSettings() {
        QSettings(theApp.SettingsFilePath(), QSettings::IniFormat)
            .remove(QStringLiteral("Settings"));
    }

    testsupport::TempDir m_config;
    uint8_t m_savedLang = 0;
    std::vector<compat::MessageBoxCall> m_boxes;
};
