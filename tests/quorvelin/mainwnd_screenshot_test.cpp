// Pictures of the main window, the About box and the dialogs in every language, written as
// <build>/screenshots/mainwnd_<folder>.png, about_<folder>.png and so on for a person to look at.
// Each picture must show the window at its size, not blank, and the main window the red rows of
// the devices that are not activated.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QImage>
#include <QLocale>
#include <QSet>
#include <QTest>

#include <string>

#include "support/save_picture.h"
#include "dlgabout.h"
#include "dlgpwdrecover.h"
#include "dlgpwdrecoverbat.h"
#include "dlgsetcolumn.h"
#include "langxml.h"
#include "mainwnd_fixture.h"

namespace {

class MainWndScreenshotTest : public MainWndTest {
protected:
    static constexpr int kPictureHeight = 1100;

    // Saves the widget's picture and reads it back.
    static QImage Save(QWidget& widget, const std::string& name) {
        const QString dir = QStringLiteral(SCREENSHOT_DIR "/screenshots");
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString path = dir + u'/' + QString::fromStdString(name) + QStringLiteral(".png");
        EXPECT_TRUE(testsupport::SavePicture(widget.grab().toImage(), path)) << path.toStdString();
        return QImage(path);
    }

    // Distinct colours, and pixels of the red text of a row that is not activated.
    static void Count(const QImage& image, int* colours, int* red) {
        QSet<QRgb> seen;
        *red = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                seen.insert(c.rgb());
                if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                    ++*red;
                }
            }
        }
        *colours = static_cast<int>(seen.size());
    }

    // Lists the devices in the current language and takes the picture, tall enough to show
    // every row.
    void ShootMainWindow(const char* folder) {
        SCOPED_TRACE(folder);
        dlg_->resize(dlg_->width(), kPictureHeight);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Rows() == static_cast<int>(kDevices) && !dlg_->DeviceMap().IsDeferred() &&
                       SearchButton()->isEnabled() && dlg_->width() >= dlg_->minimumWidth() &&
                       dlg_->height() == kPictureHeight;
            },
            kWaitMs));
        QApplication::processEvents();
        const QImage image = Save(*dlg_, std::string("mainwnd_") + folder);
        EXPECT_EQ(image.size(), dlg_->size());
        int colours = 0;
        int red = 0;
        Count(image, &colours, &red);
        EXPECT_GT(colours, 20);
        EXPECT_GT(red, 20);
    }
};

TEST_F(MainWndScreenshotTest, MainWindowInEveryLanguage) {
    StartDevices();
    OpenWindow();
    for (int index = 0; index <= 9; ++index) {
        dlg_->OnLanguage(CQuorvelinDlg::ID_LANG_FIRST + index);
        ShootMainWindow(LangFolderCode(index));
    }
}

TEST_F(MainWndScreenshotTest, MainWindowOnARussianUi) {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    StartDevices();
    OpenWindow();
    ShootMainWindow(LangFolderCode(10));
}

TEST_F(MainWndScreenshotTest, AboutBoxInEveryLanguage) {
    const QLocale locales[] = {
        QLocale(QLocale::Chinese, QLocale::China),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::Chinese, QLocale::Taiwan),
        QLocale(QLocale::French, QLocale::France),
        QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Italian, QLocale::Italy),
        QLocale(QLocale::Polish, QLocale::Poland),
        QLocale(QLocale::Spanish, QLocale::Spain),
        QLocale(QLocale::Czech, QLocale::CzechRepublic),
        QLocale(QLocale::Turkish, QLocale::Turkey),
        QLocale(QLocale::Russian, QLocale::Russia),
    };
    for (unsigned index = 0; index < std::size(locales); ++index) {
        SCOPED_TRACE(LangFolderCode(index));
        QLocale::setDefault(locales[index]);
        g_nLangType = static_cast<uint8_t>(index);
        CAboutDlg about;
        about.show();
        QApplication::processEvents();
        const QImage image = Save(about, std::string("about_") + LangFolderCode(index));
        EXPECT_EQ(image.size(), about.size());
        int colours = 0;
        int red = 0;
        Count(image, &colours, &red);
        EXPECT_GT(colours, 20);  // the icon's shades and the text
    }
}

// The column settings dialog, the password recovery dialog (with its QR Code) and the batch
// recovery codes dialog in every language, with the devices of the list:
// setcolumn_<folder>.png, pwdrecover_<folder>.png, pwdrecoverbat_<folder>.png.
TEST_F(MainWndScreenshotTest, SingleDeviceDialogsInEveryLanguage) {
    class Page : public CPwdRecoverBatOwner {
    public:
        std::vector<TDevItem> GetTickedDevices() const override { return ticked; }
        void SetCodesText(const QString&) override {}
        std::vector<TDevItem> ticked;
    };
    StartDevices(20000, 5);
    OpenWindow();
    for (int index = 0; index <= 10; ++index) {
        SCOPED_TRACE(LangFolderCode(index));
        dlg_->OnLanguage(index == 10 ? CQuorvelinDlg::ID_LANG_RU_RUSSIAN
                                     : CQuorvelinDlg::ID_LANG_FIRST + index);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == 5 && !dlg_->DeviceMap().IsDeferred(); },
                                    kWaitMs));
        const std::string folder = LangFolderCode(index);
        auto shoot = [&](CDlgParent& dialog, const std::string& name) {
            dialog.show();
            QApplication::processEvents();
            const QImage image = Save(dialog, name + "_" + folder);
            EXPECT_EQ(image.size(), dialog.size());
            int colours = 0;
            int red = 0;
            Count(image, &colours, &red);
            EXPECT_GT(colours, 10);
        };
        {
            CDlgSetColumn columns(g_strMainColName, g_strBatColName, dlg_.get());
            shoot(columns, "setcolumn");
        }
        {
            CDlgPwdRecover recover(*dlg_->DeviceMap().GetItemOfRow(0), nullptr, dlg_.get());
            shoot(recover, "pwdrecover");
        }
        {
            Page page;
            for (int row = 0; row < 3; ++row) {
                page.ticked.push_back(*dlg_->DeviceMap().GetItemOfRow(row));
            }
            CDlgPwdRecoverBat batch(&page, dlg_.get());
            shoot(batch, "pwdrecoverbat");
        }
    }
}

}  // namespace
