// The main window's device-list workbooks: the export of the list, the import template and the
// import of addresses with passwords. Files are written and read on the workbook worker's
// thread; the list is read and the device map changed on the UI thread.
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>

#include <compat/file_dialog.h>
#include <compat/message_box.h>
#include "jov/jovlog.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <system_error>

#include "devlist_workbook.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "quorvelindlg.h"
#include "text_conversions.h"
#include "ui_worker.h"
#include "workbook_reader.h"
#include "workbook_writer.h"

namespace {

// Skipped rows listed by name in the import's message; the rest are counted.
constexpr size_t kSkippedLinesShown = 10;

std::string PathBytes(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

void CQuorvelinDlg::ConnectWorkbookCommands() {
    if (auto* button = qobject_cast<QPushButton*>(Control(IDC_EXPORT))) {
        connect(button, &QPushButton::clicked, this, [this] { OnExport(); });
    }
    if (auto* button = qobject_cast<QPushButton*>(Control(IDC_IMPORT))) {
        connect(button, &QPushButton::clicked, this, [this] { OnImport(); });
    }
}

QString CQuorvelinDlg::WorkbookText(const char* key) const {
    return QString::fromStdString(m_lang.GetText(key));
}

void CQuorvelinDlg::ShowWorkbookMessage(const QString& text, unsigned type) {
    compat::MessageBoxText(this, text, QApplication::applicationDisplayName(), type);
}

bool CQuorvelinDlg::IsWorkbookBusy() const {
    return m_pWorkbookWorker->IsBusy();
}

// ---------------------------------------------------------------- export and template

QString CQuorvelinDlg::AskWorkbookSaveName(const QString& defaultName, const QString& suffix) {
    compat::FileDialogCall call;
    call.parent = this;
    call.filter = QStringLiteral("(*.%1)|*.%1||").arg(suffix);
    call.defaultSuffix = suffix;
    call.defaultName = defaultName;
    call.title = QString::fromStdString(g_langPublic.GetText("savefile"));
    call.overwritePrompt = true;
    return compat::GetSaveFileName(call);
}

void CQuorvelinDlg::OnExport() {
    m_lang.Load("QuorvelinDlg.xml", g_nLangType);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const QString chosen = AskWorkbookSaveName(QString::fromStdString(DefaultExportName(local)),
                                               QStringLiteral("xls"));
    if (chosen.isEmpty()) {
        RedrawButton(IDC_EXPORT);
        return;
    }
    // The captions in the order the columns are shown, then every row's cells as shown.
    auto book = std::make_shared<CWorkbookWriter>();
    const QAbstractItemModel* model = m_listDev.model();
    const QHeaderView* header = m_listDev.horizontalHeader();
    const int columns = m_listDev.GetColumnCount();
    for (int visual = 0; visual < columns; ++visual) {
        const int col = header->logicalIndex(visual);
        JovPrintf(1, 0, "export caption %d\n", visual + 1);
        book->PutText(1, visual + 1,
                      CStringToAnsi(model->headerData(col, Qt::Horizontal).toString()));
    }
    const int rows = m_listDev.GetItemCount();
    for (int row = 0; row < rows; ++row) {
        for (int visual = 0; visual < columns; ++visual) {
            JovPrintf(1, 0, "export cell %d,%d\n", row + 2, visual + 1);
            book->PutText(row + 2, visual + 1,
                          CStringToAnsi(m_listDev.GetItemText(row, header->logicalIndex(visual))));
        }
    }
    book->AutoFitColumns();
    SaveWorkbook(std::move(book), chosen);
    RedrawButton(IDC_EXPORT);
}

void CQuorvelinDlg::OnMenuImportTemplate() {
    m_lang.Load("QuorvelinDlg.xml", g_nLangType);
    const QString chosen =
        AskWorkbookSaveName(QStringLiteral("Import.xlsx"), QStringLiteral("xlsx"));
    if (chosen.isEmpty()) {
        return;
    }
    auto book = std::make_shared<CWorkbookWriter>();
    book->PutText(1, 1, kTemplateIpCaption);
    book->PutText(1, 2, kTemplatePwdCaption);
    book->PutText(2, 1, kTemplateSampleIp);
    book->PutText(2, 2, kTemplateSamplePwd);
    book->AutoFitColumns();
    SaveWorkbook(std::move(book), chosen);
}

void CQuorvelinDlg::SaveWorkbook(std::shared_ptr<const CWorkbookWriter> book,
                                 const QString& chosen) {
    // The workbook goes where the user pointed, with the workbook extension in place of the one
    // chosen. The save dialog asked about the name it showed; a different file that would be
    // replaced is asked about here.
    const QString target =
        QFile::decodeName(QByteArray::fromStdString(WorkbookSaveName(PathBytes(chosen))));
    std::error_code ec;
    if (target != chosen && std::filesystem::exists(PathBytes(target), ec)) {
        const QString question = QString::fromStdString(
            FormatWithArg(m_lang.GetText("exptover"), 's', PathBytes(target)));
        if (compat::MessageBoxText(this, question, QApplication::applicationDisplayName(),
                                   compat::MB_YESNO | compat::MB_ICONWARNING) != compat::IDYES) {
            return;
        }
    }
    JovPrintf(1, 0, "export save %s\n", PathBytes(target).c_str());
    m_pWorkbookWorker->Run([this, book, target]() -> CUiWorker::Finish {
        std::string error;
        const bool saved = book->SaveAs(PathBytes(target), &error);
        JovPrintf(1, 0, "export quit\n");
        return [this, saved, target, error] {
            if (saved) {
                ShowWorkbookMessage(WorkbookText("exptsuce"), compat::MB_OK);
                return;
            }
            MainLogInfo("workbook %s not saved: %s", PathBytes(target).c_str(), error.c_str());
            ShowWorkbookMessage(QString::fromStdString(FormatWithArg(m_lang.GetText("exptfail"),
                                                                     's', PathBytes(target))),
                                compat::MB_OK | compat::MB_ICONERROR);
        };
    });
}

// ---------------------------------------------------------------- import

void CQuorvelinDlg::OnImport() {
    compat::FileDialogCall call;
    call.parent = this;
    call.filter = QStringLiteral("(*.xlsx)|*.xlsx||");
    call.defaultSuffix = QStringLiteral("xls");
    const QStringList chosen = compat::GetOpenFileNames(call);
    if (chosen.isEmpty()) {
        return;
    }
    m_strImportAsked = chosen.front();
    m_bImportAsked = true;
    m_pTarget->SetTimer(kTimerImport, kImportMs);
    if (QWidget* button = Control(IDC_IMPORT)) {
        button->setEnabled(false);
    }
}

void CQuorvelinDlg::OnImportTimer() {
    // A workbook still being written or read finishes first; the timer comes again.
    if (m_pWorkbookWorker->IsBusy()) {
        return;
    }
    m_pTarget->KillTimer(kTimerImport);
    if (!m_bImportAsked && m_bSilentImport == 0) {
        return;  // nothing asked for a reading
    }
    // A reading the user asked for shows its message even when a search asked for a silent one
    // meanwhile.
    const bool silent = !m_bImportAsked;
    const QString path = silent ? m_strImportPath : m_strImportAsked;
    m_bImportAsked = false;
    m_bSilentImport = 0;
    if (path.isEmpty()) {
        return;
    }
    m_lang.Load("QuorvelinDlg.xml", g_nLangType);
    m_pWorkbookWorker->Run([this, path, silent, hook = m_fnImportReadHook]() -> CUiWorker::Finish {
        if (hook) {
            hook();
        }
        CWorkbookReader sheet;
        if (!sheet.Open(PathBytes(path), 2)) {
            const std::string reason(sheet.LastErrorText());
            return [this, path, silent, reason] { OnImportUnreadable(path, silent, reason); };
        }
        auto plan = std::make_shared<TImportPlan>(PlanImport(sheet));
        return [this, path, silent, plan] { ApplyImport(path, silent, *plan); };
    });
}

void CQuorvelinDlg::OnImportUnreadable(const QString& path, bool silent,
                                       const std::string& reason) {
    // Nothing changes: the addresses and the workbook of the last good reading stay.
    MainLogInfo("import of %s refused: %s", PathBytes(path).c_str(), reason.c_str());
    if (!silent) {
        ShowWorkbookMessage(
            QString::fromStdString(FormatWithArg(m_lang.GetText("imptfail"), 's', PathBytes(path))),
            compat::MB_OK | compat::MB_ICONERROR);
        if (QWidget* button = Control(IDC_IMPORT)) {
            button->setEnabled(true);
        }
    }
}

void CQuorvelinDlg::ApplyImport(const QString& path, bool silent, TImportPlan& plan) {
    m_devMap.SetDeferred(false);
    m_strImportPath = path;
    m_vecImportIp = plan.addresses;
    // One pass over every placeholder: an address a search already listed gets none, the rest
    // show as offline rows until their devices answer.
    for (const TDevItem& item : plan.placeholders) {
        m_devMap.Enqueue(item);
    }
    m_devMap.TakeQueued();
    for (const TImportSkipped& s : plan.skipped) {
        MainLogInfo("import row %d skipped (%d): %s", s.row, static_cast<int>(s.why),
                    s.text.c_str());
    }
    // The unicast probes go out from the worker's thread.
    if (g_hOstrawick.load() != nullptr && !plan.placeholders.empty()) {
        std::vector<uint32_t> ips;
        ips.reserve(plan.placeholders.size());
        for (const TDevItem& item : plan.placeholders) {
            ips.push_back(item.dwIp);
        }
        m_pWorkbookWorker->Run([ips = std::move(ips)]() -> CUiWorker::Finish {
            for (const uint32_t ip : ips) {
                ostrawick::SendDevDetectUniMsg(0, ip, 0);
            }
            return {};
        });
    }
    if (silent) {
        return;
    }
    QString text = WorkbookText("imptsuce");
    if (!plan.skipped.empty()) {
        TSkipTexts texts;
        texts.rowFormat = m_lang.GetText("imptrow");
        texts.noAddress = m_lang.GetText("imptnoip");
        texts.badAddress = m_lang.GetText("imptbadip");
        texts.duplicate = m_lang.GetText("imptdupip");
        texts.moreFormat = m_lang.GetText("imptmore");
        text += QStringLiteral("\n\n") + WorkbookText("imptskip") + QLatin1Char('\n') +
                QString::fromStdString(DescribeSkipped(plan.skipped, kSkippedLinesShown, texts));
    }
    ShowWorkbookMessage(text.trimmed(), compat::MB_OK);
    if (QWidget* button = Control(IDC_IMPORT)) {
        button->setEnabled(true);
    }
}
