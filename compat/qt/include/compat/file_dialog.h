#pragma once
// File dialogs through one entry point. A program asks for files to open with GetOpenFileNames
// and for a file to save with GetSaveFileName; tests install an answerer that records the call
// and returns the files it chooses, so no dialog reaches a screen.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace compat {

// One request to choose files to open, or a file to save.
struct FileDialogCall {
    QWidget* parent = nullptr;
    // Filter in the pipe form "Text|*.a;*.b|Text|*.*||": pairs of a shown text and its
    // patterns separated by ";".
    QString filter;
    QString defaultSuffix;  // added to a typed name without one
    bool multiple = false;  // several files may be chosen
    // Saving only: the dialog's title, the file name it starts with, and whether choosing an
    // existing file asks first.
    bool save = false;
    QString title;
    QString defaultName;
    bool overwritePrompt = true;
};

// Answers a file dialog in place of the user: the full paths chosen, empty for Cancel.
using FileDialogAnswerer = std::function<QStringList(const FileDialogCall&)>;

// Shows a modal open-file dialog and returns the full paths of the existing files chosen, in
// the order chosen; empty when it was cancelled. With an answerer installed, the answerer is
// asked instead. Call on the UI thread.
QStringList GetOpenFileNames(const FileDialogCall& call);

// Shows a modal save-file dialog and returns the full path chosen; empty when it was cancelled.
// With an answerer installed, the answerer is asked instead (with call.save set) and its first
// path is the answer. Call on the UI thread.
QString GetSaveFileName(FileDialogCall call);

// The filter of the pipe form as Qt's dialog takes it: "Text (*.a *.b);;Text (*.*)".
QString QtFileFilter(const QString& pipeFilter);

// Installs an answerer (an empty one shows real dialogs again) and returns the one before.
FileDialogAnswerer SetFileDialogAnswerer(FileDialogAnswerer answerer);

}  // namespace compat
