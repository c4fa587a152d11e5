#pragma once
// Drives a modal dialog from a test: the dialog that a click opens runs its own event loop, so
// the test's work on it is queued before the click and runs inside that loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <functional>

// How long a dialog may take to end after the work on it.
inline constexpr int kModalWaitMs = 20000;

// Runs work on the modal dialog of type Dialog that trigger opens, while it is open, and returns
// when it has ended. A dialog that stays open fails the test and is closed.
template <typename Dialog>
void RunWhileModal(const std::function<void()>& trigger, const std::function<void(Dialog&)>& work) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        ran = true;
        work(*dialog);
        if (!QTest::qWaitFor([&] { return !dialog->isVisible(); }, kModalWaitMs)) {
            ADD_FAILURE() << "the dialog is still open";
            dialog->reject();
        }
    });
    trigger();
    EXPECT_TRUE(ran);
}
