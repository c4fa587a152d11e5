// Window helpers: the clipboard copy and its confirmation, the stretched bitmap copy, and the
// message box entry point with and without an answerer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QTimer>

#include <compat/message_box.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "langxml.h"
#include "public.h"
#include "qt_app_fixture.h"
#include "support/temp_dir.h"
#include "window_helpers.h"

namespace {

// Records every message box and answers it with a fixed button.
class MessageBoxRecorder {
public:
    // Setting an answerer hands back the one installed before it, which is kept for the
    // destructor. The lambda holds this recorder's address, so the recorder has to stay where it
    // is for as long as its answerer is installed.
    explicit MessageBoxRecorder(int answer) {
        m_previous = compat::SetMessageBoxAnswerer([this, answer](const compat::MessageBoxCall& c) {
            calls.push_back(c);
            return answer;
        });
    }
    // Puts back whatever was installed before, so recorders must end in the reverse order of their
    // creation, as nested scopes make them do.
    ~MessageBoxRecorder() { compat::SetMessageBoxAnswerer(m_previous); }
    // A copy would restore the earlier answerer a second time, while the installed lambda went on
    // filling the list of the first object.
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<compat::MessageBoxCall> calls;

private:
    compat::MessageBoxAnswerer m_previous;
};

class GuiTest : public QtAppTest {};

// The confirmation text comes from the shared language table, so the test first builds a language
// folder of its own and loads it. The application folder is set before the load, because Load is
// given only a bare file name.
TEST_F(GuiTest, CopyToClipboardConfirmsWithSharedText) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.Add("language/en"));
    dir.Write("language/en/public.xml",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<languagelist><clip>Copied to the clipboard</clip></languagelist>\n");
    SetAppDirA(dir.Path());
    g_langPublic.Load("public.xml", 1);
    // Checked before the copy, so that a language file that did not load is not mistaken for a
    // wrong confirmation.
    ASSERT_EQ(g_langPublic.GetText("clip"), "Copied to the clipboard");

    // Installed before the copy: the confirmation is then answered at once instead of waiting for
    // a user.
    MessageBoxRecorder boxes(compat::IDOK);
    // Mixes ASCII with Chinese characters, so a conversion through a narrow encoding would change
    // the text and fail the comparison.
    const QString text = QString::fromUtf8("00-1A-2B-3C-4D-5E 前端摄像机");
    CopyTextToClipboard(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, "Copied to the clipboard");
    EXPECT_EQ(boxes.calls[0].type, compat::MB_OK);
}

TEST(ClipboardWithoutGuiTest, NothingHappens) {
    MessageBoxRecorder boxes(compat::IDOK);
    CopyTextToClipboard("text");
    EXPECT_TRUE(boxes.calls.empty());
}

TEST_F(GuiTest, StretchBitmapFillsRectangleWithSourcePixels) {
    // A 2x2 bitmap with one half-transparent pixel: a source copy puts it in unchanged instead
    // of blending it with the white background.
    QImage source(2, 2, QImage::Format_ARGB32);
    const QRgb topLeft = qRgba(255, 0, 0, 255);
    const QRgb topRight = qRgba(0, 255, 0, 255);
    const QRgb bottomLeft = qRgba(0, 0, 255, 255);
    // Blended over white, this pixel would come out near (132, 137, 142) and opaque: red is 10 *
    // 128/255 + 255 * 127/255, about 132. Its colours also survive premultiplied alpha: 10 becomes
    // 5 at alpha 128, and 5 * 255/128 rounds back to 10.
    const QRgb bottomRight = qRgba(10, 20, 30, 128);
    source.setPixel(0, 0, topLeft);
    source.setPixel(1, 0, topRight);
    source.setPixel(0, 1, bottomLeft);
    source.setPixel(1, 1, bottomRight);
    const QRect rect(10, 10, 40, 20);

    struct Probe {
        int x;
        int y;
        QRgb expected;
    };
    const QRgb white = qRgba(255, 255, 255, 255);
    // The rectangle covers x 10 to 49 and y 10 to 29, so each source pixel becomes a block 20 wide
    // and 10 high. The probes sit on both sides of the seams at x 29/30 and y 19/20, which would
    // show smoothing, and one pixel outside each edge, which must stay white.
    const Probe probes[] = {
        {10, 10, topLeft},    {29, 19, topLeft},    {30, 10, topRight},    {49, 19, topRight},
        {10, 20, bottomLeft}, {29, 29, bottomLeft}, {30, 20, bottomRight}, {49, 29, bottomRight},
        {9, 10, white},       {10, 9, white},       {50, 29, white},       {49, 30, white},
    };
    // Both overloads must give identical pixels, each on a fresh white target.
    for (const bool asPixmap : {false, true}) {
        SCOPED_TRACE(asPixmap ? "pixmap" : "image");
        QImage target(64, 48, QImage::Format_ARGB32);
        target.fill(white);
        QPainter painter(&target);
        const int result = asPixmap ? StretchBitmap(QPixmap::fromImage(source), rect, painter)
                                    : StretchBitmap(source, rect, painter);
        EXPECT_EQ(result, 1);
        // The painter is left as it was.
        EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_SourceOver);
        painter.end();
        for (const Probe& p : probes) {
            EXPECT_EQ(target.pixel(p.x, p.y), p.expected) << p.x << "," << p.y;
        }
    }
}

// The painter was never begun on a device, so there is nothing to draw on; the call still has to
// return 1.
TEST_F(GuiTest, StretchBitmapWithoutDeviceReportsSuccess) {
    QPainter inactive;
    QImage source(2, 2, QImage::Format_ARGB32);
    source.fill(Qt::red);
    EXPECT_EQ(StretchBitmap(source, QRect(0, 0, 4, 4), inactive), 1);
}

TEST_F(GuiTest, MessageBoxShowsButtonsAndReturnsChoice) {
    struct Case {
        unsigned type;
        QMessageBox::StandardButton click;  // NoButton: Escape closes the box
        int expected;
        QMessageBox::Icon icon;
        int buttonCount;
    };
    // The Escape rows fix what closing without a choice means: OK when it is the sole button, No
    // for Yes/No, and Cancel wherever there is a Cancel button.
    const Case cases[] = {
        {compat::MB_OK, QMessageBox::NoButton, compat::IDOK, QMessageBox::NoIcon, 1},
        {compat::MB_OKCANCEL | compat::MB_ICONWARNING, QMessageBox::Ok, compat::IDOK,
         QMessageBox::Warning, 2},
        {compat::MB_OKCANCEL, QMessageBox::NoButton, compat::IDCANCEL, QMessageBox::NoIcon, 2},
        {compat::MB_YESNO | compat::MB_ICONQUESTION, QMessageBox::No, compat::IDNO,
         QMessageBox::Question, 2},
        {compat::MB_YESNO, QMessageBox::NoButton, compat::IDNO, QMessageBox::NoIcon, 2},
        {compat::MB_YESNOCANCEL | compat::MB_ICONERROR, QMessageBox::Yes, compat::IDYES,
         QMessageBox::Critical, 3},
        {compat::MB_YESNOCANCEL, QMessageBox::NoButton, compat::IDCANCEL, QMessageBox::NoIcon, 3},
        {compat::MB_RETRYCANCEL | compat::MB_ICONINFORMATION, QMessageBox::Retry, compat::IDRETRY,
         QMessageBox::Information, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        QString text;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        // MessageBoxText blocks until the box ends, so the work on the box is queued first and
        // runs inside the box's own event loop. The findings go into locals of the loop body and
        // are compared after the call has returned.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            if (c.click == QMessageBox::NoButton) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->button(c.click)->click();
            }
        });
        EXPECT_EQ(compat::MessageBoxText(nullptr, "Reboot the device?", "Quorvelin", c.type),
                  c.expected);
        EXPECT_EQ(text, "Reboot the device?");
        EXPECT_EQ(caption, "Quorvelin");
        EXPECT_EQ(icon, c.icon);
        EXPECT_EQ(buttons, c.buttonCount);
    }
}

// The inner recorder takes the place of the outer one only for its own scope. The outer list ends
// with one call, the "c" box, which shows both that the inner call did not reach it and that it
// was put back.
TEST(MessageBoxAnswererTest, AnswersInPlaceOfUserAndRestores) {
    // No application object at all: an answered box never touches the screen.
    {
        MessageBoxRecorder outer(compat::IDYES);
        {
            MessageBoxRecorder inner(compat::IDNO);
            EXPECT_EQ(compat::MessageBoxText(nullptr, "a", "b", compat::MB_YESNO), compat::IDNO);
            ASSERT_EQ(inner.calls.size(), 1u);
            EXPECT_EQ(inner.calls[0].text, "a");
            EXPECT_EQ(inner.calls[0].caption, "b");
            EXPECT_EQ(inner.calls[0].type, compat::MB_YESNO);
        }
        EXPECT_EQ(compat::MessageBoxText(nullptr, "c"), compat::IDYES);
        EXPECT_EQ(outer.calls.size(), 1u);
    }
}

}  // namespace
