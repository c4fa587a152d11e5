// Captions of a dialog's controls from its language table.
#include "control_texts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "langxml.h"

// Gives the controls of a dialog their captions by looking up each one by object name and its text
// by key. LoadDialogTexts loads the table first, because the title and all captions are read from
// it.
void SetControlTexts(QWidget* dialog, const CLangXml& lang, std::span<const TControlText> texts) {
    if (dialog == nullptr) {
        return;
    }
    for (const TControlText& entry : texts) {
        QWidget* control = dialog->findChild<QWidget*>(QString::number(entry.id));
        const QString text = QString::fromStdString(lang.GetText(entry.key));
        // qobject_cast of a null pointer is null, so a control that was not found passes through
        // all three tests untouched.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            label->setText(text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setText(text);
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            group->setTitle(text);
        }
    }
}

void LoadDialogTexts(QWidget* dialog, CLangXml& lang, const char* fileName,
                     std::span<const TControlText> texts) {
    // Loaded even without a dialog, so the caller can still use the table for other texts.
    lang.Load(fileName, g_nLangType);
    if (dialog != nullptr) {
        dialog->setWindowTitle(QString::fromStdString(lang.GetText("title")));
    }
    SetControlTexts(dialog, lang, texts);
}
