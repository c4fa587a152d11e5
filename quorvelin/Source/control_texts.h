#pragma once
// Controls named by their ids, and their captions from a dialog's language table: each control,
// found by its id (its object name), gets the text of its key. Labels, buttons (check boxes,
// links) and group boxes take the text as their caption; a missing control is skipped.
#include <QString>
#include <QWidget>

#include <span>

class CLangXml;

// The control with its id as object name, for building a dialog's controls.
template <typename T>
T* Named(T* control, int id) {
    control->setObjectName(QString::number(id));
    return control;
}

struct TControlText {
    int id;
    const char* key;
};

void SetControlTexts(QWidget* dialog, const CLangXml& lang, std::span<const TControlText> texts);

// Loads the dialog's language file of the current language (g_nLangType) into lang, then sets
// the window title from the key "title" and the controls' captions.
void LoadDialogTexts(QWidget* dialog, CLangXml& lang, const char* fileName,
                     std::span<const TControlText> texts);
