#pragma once
// A picture of a dialog for a person to look at: the dialog is shown, every caption of a shown
// label or button must fit its control, and the picture, at the dialog's size and drawn (not a
// handful of colours), is saved as <build>/screenshots/<name>.png. Needs SCREENSHOT_DIR.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>

#include "support/save_picture.h"

inline void ExpectCaptionsFit(QWidget& dlg) {
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        if (!w->isVisible()) {
            continue;
        }
        const auto* label = qobject_cast<QLabel*>(w);
        if ((label != nullptr && !label->wordWrap()) || qobject_cast<QAbstractButton*>(w)) {
            EXPECT_GE(w->width(), w->sizeHint().width())
                << w->objectName().toStdString() << " is cut";
        }
        if (label != nullptr && label->wordWrap()) {
            EXPECT_GE(w->height(), label->heightForWidth(w->width()))
                << w->objectName().toStdString() << " is cut";
        }
    }
}

inline void ShootDialog(QWidget& dlg, const std::string& name) {
    SCOPED_TRACE(name);
    dlg.show();
    QApplication::processEvents();
    ExpectCaptionsFit(dlg);
    const QString dir = QStringLiteral(SCREENSHOT_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + u'/' + QString::fromStdString(name) + QStringLiteral(".png");
    ASSERT_TRUE(testsupport::SavePicture(dlg.grab().toImage(), path)) << path.toStdString();
    const QImage image(path);
    EXPECT_EQ(image.size(), dlg.size());
    EXPECT_GT(testsupport::SampledColourCount(image), 10);
}
