#pragma once
// Helpers the program's windows share: the program folder as a Qt text, the default dialog
// font, a stretched bitmap copy and a clipboard copy with its confirmation.
#include <QString>

class QImage;
class QPainter;
class QPixmap;
class QRect;
class QWidget;

// The program folder with a trailing "/" (see GetAppDirA).
QString GetAppDir();

// Gives a window the system's default GUI font and repaints it. Every dialog calls it while it
// sets itself up. A null window is ignored.
void SetDefaultGuiFont(QWidget* window);

// Draws the bitmap stretched from its full size onto rect of the painter's device, replacing
// what was there (source copy). The painter's state is restored afterwards. Always 1.
int StretchBitmap(const QPixmap& bitmap, const QRect& rect, QPainter& dc);
int StretchBitmap(const QImage& bitmap, const QRect& rect, QPainter& dc);

// Shows the text in a plain message box once the event loop runs again, so a thread that sent
// the message being handled (the discovery library delivering an answer) does not wait while
// the user reads it. The box has no owner when parent is gone by then.
void MessageBoxLater(QWidget* parent, const QString& text);

// Puts the text on the clipboard and confirms it with the "clip" text of the shared language
// table in a message box. Without a GUI application there is no clipboard and nothing happens.
void CopyTextToClipboard(const QString& text);
