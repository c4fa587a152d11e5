// Dragging devices out of the main list.
#include <QDrag>
#include <QMimeData>
#include <QPointer>

#include <memory>

#include "devlist_drag.h"
#include "program_globals.h"
#include "quorvelindlg.h"
#include "text_conversions.h"

void CQuorvelinDlg::OnDevBeginDrag() {
    const std::vector<int> rows = m_listDev.GetSelectedRows();
    if (rows.empty()) {
        return;
    }
    std::vector<TDevDragRow> dragged;
    dragged.reserve(rows.size());
    for (int row : rows) {
        TDevDragRow entry;
        entry.name = CStringToAnsi(m_listDev.GetCellText(DEVCOL_NAME, row));
        entry.address = CStringToAnsi(m_listDev.GetCellText(DEVCOL_ADDRESS, row));
        entry.type = CStringToAnsi(m_listDev.GetCellText(DEVCOL_TYPE, row));
        if (const TDevItem* item = m_devMap.GetItemOfRow(row)) {
            entry.byPlatFlag = item->byPlatFlag;
            entry.byModelKind = item->byModelKind;
        }
        dragged.push_back(std::move(entry));
    }
    const std::vector<uint8_t> block = BuildDevDragData(dragged);
    auto mime = std::make_unique<QMimeData>();
    mime->setData(g_cfDevList, QByteArray(reinterpret_cast<const char*>(block.data()),
                                          static_cast<qsizetype>(block.size())));

    // Qt deletes a drag it carried out itself; the guard covers a runner that did not.
    QPointer<QDrag> drag = new QDrag(&m_listDev);  // owned by the list until deleted
    drag->setMimeData(mime.release());             // the drag owns its data
    if (m_fnRunDrag) {
        m_fnRunDrag(*drag, Qt::CopyAction);
    } else {
        drag->exec(Qt::CopyAction);
    }
    if (drag != nullptr) {
        drag->deleteLater();
    }
}
