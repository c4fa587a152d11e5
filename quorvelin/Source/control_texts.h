#pragma once
// Captions of a dialog's controls from its language table: each control, found by its id (its
// object name), gets the text of its key. Labels, buttons (check boxes, links) and group boxes
// take the text as their caption; a missing control is skipped.
#include <span>

class CLangXml;
class QWidget;

struct TControlText {
    int id;
    const char* key;
};

void SetControlTexts(QWidget* dialog, const CLangXml& lang, std::span<const TControlText> texts);

// Loads the dialog's language file of the current language (g_nLangType) into lang, then sets
// the window title from the key "title" and the controls' captions.
void LoadDialogTexts(QWidget* dialog, CLangXml& lang, const char* fileName,
                     std::span<const TControlText> texts);
