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
