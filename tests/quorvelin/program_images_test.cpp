// The program's compiled-in images: every image a window names is there, at its size, and each
// small image also in double size for high-density screens.
#include <gtest/gtest.h>

#include <QImage>
#include <QSize>

#include "dlgparent.h"
#include "newctrl.h"
#include "program_images.h"
#include "qt_app_fixture.h"

namespace {

class ProgramImagesTest : public QtAppTest {};

TEST_F(ProgramImagesTest, EveryNamedImageIsCompiledIn) {
    InitProgramImages();
    struct Case {
        const char* path;
        QSize size;
    };
    const Case cases[] = {
        {":/res/128.png", {256, 256}},  // program icon, About box
        {":/res/139.png", {16, 16}},    // down button of the column chooser
        {":/res/140.png", {16, 16}},    // up button
        {CDlgParent::kDefaultSkinImage, {480, 320}},
        {":/res/147.png", {16, 16}},   // column button
        {":/res/148.png", {16, 16}},   // help button
        {":/res/149.png", {16, 16}},   // language button
        {":/res/151.png", {429, 76}},  // update banner
        {":/res/152.png", {16, 16}},   // export button
        {CNewCtrl::kUpImage, {16, 16}},
        {CNewCtrl::kDownImage, {16, 16}},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromLatin1(c.path);
        const QImage image(path);
        EXPECT_FALSE(image.isNull()) << c.path;
        EXPECT_EQ(image.size(), c.size) << c.path;
        if (c.size == QSize(16, 16)) {
            const QString twice = path.left(path.size() - 4) + QStringLiteral("@2x.png");
            EXPECT_EQ(QImage(twice).size(), QSize(32, 32)) << twice.toStdString();
        }
    }
}

}  // namespace
