// Window helpers on Qt Widgets.
#include "window_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <type_traits>

#include <compat/message_box.h>

#include "langxml.h"
#include "public.h"

namespace {

// Handles the windows' small GUI chores through Qt. One template draws both kinds of bitmap for
// the StretchBitmap overloads, while the message boxes go through compat::MessageBoxText.
// MessageBoxLater queues its box on the application object, whereas CopyTextToClipboard calls for
// its box directly. The wording of that confirmation comes from g_langPublic.
template <typename Bitmap>
int StretchInto(const Bitmap& bitmap, const QRect& rect, QPainter& dc) {
    // The result is 1 here as well, so it does not tell a caller whether anything was drawn.
    if (!dc.isActive() || bitmap.isNull()) {
        return 1;
    }
    dc.save();
    dc.setCompositionMode(QPainter::CompositionMode_Source);
    // Without smoothing, enlarged pixels keep hard edges instead of being blended.
    dc.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if constexpr (std::is_same_v<Bitmap, QPixmap>) {
        dc.drawPixmap(rect, bitmap, bitmap.rect());
    } else {
        dc.drawImage(rect, bitmap, bitmap.rect());
    }
    dc.restore();
    return 1;
}

}  // namespace

QString GetAppDir() {
    return QString::fromStdString(GetAppDirA());
}

void SetDefaultGuiFont(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    window->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    window->update();
}

int StretchBitmap(const QPixmap& bitmap, const QRect& rect, QPainter& dc) {
    return StretchInto(bitmap, rect, dc);
}

int StretchBitmap(const QImage& bitmap, const QRect& rect, QPainter& dc) {
    return StretchInto(bitmap, rect, dc);
}

void MessageBoxLater(QWidget* parent, const QString& text) {
    // The QPointer turns null if the parent is destroyed before the queued call runs, and the text
    // is captured by value because the caller's string may be gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [owner = QPointer<QWidget>(parent), text] {
            compat::MessageBoxText(owner.data(), text, QApplication::applicationDisplayName(),
                                   compat::MB_OK);
        },
        Qt::QueuedConnection);
}

void CopyTextToClipboard(const QString& text) {
    // The cast fails both without an application object and with a console-only one.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        return;
    }
    clipboard->setText(text, QClipboard::Clipboard);
    compat::MessageBoxText(QApplication::activeWindow(),
                           QString::fromStdString(g_langPublic.GetText("clip")),
                           QApplication::applicationDisplayName());
}
