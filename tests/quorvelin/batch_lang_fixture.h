#pragma once
// A Qt application with the program's English texts (public.xml and BatchPro.xml of the source
// tree's language folder) loaded as the current language.
#include <QLocale>
#include <QString>

#include <string>

#include "langxml.h"
#include "program_globals.h"
#include "public.h"
#include "qt_app_fixture.h"

class BatchEnglishTest : public QtAppTest {
protected:
    void SetUp() override {
        QtAppTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        SetAppDirA(std::string(QUORVELIN_PROGRAM_DIR) + "/");
        m_savedLang = g_nLangType;
        g_nLangType = 1;
        g_langPublic.Load("public.xml", g_nLangType);
        g_langBatch.Load("BatchPro.xml", g_nLangType);
    }

    void TearDown() override {
        g_strBatchDevType.clear();
        g_nLangType = m_savedLang;
        SetAppDirA("");
        QtAppTest::TearDown();
    }

    static QString Bat(const char* key) { return QString::fromStdString(g_langBatch.GetText(key)); }
    static QString Result(int code) { return QString::fromStdString(GetResultText(code)); }

    uint8_t m_savedLang = 0;
};
