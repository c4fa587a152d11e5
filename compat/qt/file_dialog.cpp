// File dialogs on QFileDialog, with an answerer hook for tests.
#include "compat/file_dialog.h"

#include <QFileDialog>

#include <mutex>
#include <utility>

namespace compat {
namespace {

// Chooses files to open or save, through an installed answerer or else a modal QFileDialog. Both
// entry points copy the shared answerer under the lock and only build a dialog when the copy is
// empty. The pipe filter then goes through QtFileFilter on its way to Qt.
std::mutex g_answererLock;
FileDialogAnswerer g_answerer;

}  // namespace

QString QtFileFilter(const QString& pipeFilter) {
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Parts are read in pairs, so a last part without a partner is ignored. "Text|*.a||" splits
    // into "Text", "*.a", "" and "": one filter is made, then the empty text ends the loop.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& text = parts[i];
        if (text.isEmpty()) {
            break;
        }
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // The shown text often repeats its patterns in brackets; Qt reads the last bracket.
        QString shown = text;
        // "Text (*.a)" is cut to "Text". A text that starts with its only bracket stays whole,
        // since cutting it would leave nothing to show.
        if (const qsizetype open = shown.lastIndexOf(QLatin1Char('('));
            open > 0 && shown.endsWith(QLatin1Char(')'))) {
            shown = shown.left(open).trimmed();
        }
        filters << QStringLiteral("%1 (%2)").arg(shown, patterns.join(QLatin1Char(' ')));
    }
    return filters.join(QStringLiteral(";;"));
}

QStringList GetOpenFileNames(const FileDialogCall& call) {
    FileDialogAnswerer answerer;
    {
        // The lock covers only the copy, so an answerer may itself call SetFileDialogAnswerer
        // without deadlock.
        std::lock_guard lock(g_answererLock);
        answerer = g_answerer;
    }
    if (answerer) {
        return answerer(call);
    }
    QFileDialog dialog(call.parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(call.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(QtFileFilter(call.filter));
    dialog.setDefaultSuffix(call.defaultSuffix);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles();
}

QString GetSaveFileName(FileDialogCall call) {
    // The call was taken by value, so the caller's own request keeps its flag.
    call.save = true;
    FileDialogAnswerer answerer;
    {
        std::lock_guard lock(g_answererLock);
        answerer = g_answerer;
    }
    if (answerer) {
        const QStringList chosen = answerer(call);
        return chosen.isEmpty() ? QString() : chosen.front();
    }
    QFileDialog dialog(call.parent, call.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QtFileFilter(call.filter));
    dialog.setDefaultSuffix(call.defaultSuffix);
    // Qt's option is the negative one, hence the inversion.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !call.overwritePrompt);
    dialog.selectFile(call.defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front();
}

FileDialogAnswerer SetFileDialogAnswerer(FileDialogAnswerer answerer) {
    std::lock_guard lock(g_answererLock);
    return std::exchange(g_answerer, std::move(answerer));
}

}  // namespace compat
