// The batch page base: its controls, texts, list columns, control groups and layout.
#include "dlgbatpro.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QResizeEvent>

#include <compat/message_box.h>
#include <compat/msg_target.h>

#include <algorithm>

#include "batpro_rules.h"
#include "checkcombobox.h"
#include "dialog_units.h"
#include "devmap.h"
#include "ipaddressedit.h"
#include "langxml.h"
#include "listctrlex.h"
#include "program_globals.h"
#include "quorvelinapp.h"
#include "quorvelindlg.h"
#include "window_helpers.h"

// Runs the numbered messages of the registry and of direct sends on the page.
class CBatProTarget : public compat::CMsgTarget {
public:
    // Keeps a plain pointer to the page. The page owns this target and deletes it in its own
    // destructor, so the pointer stays valid for the target's whole life.
    explicit CBatProTarget(CDlgBatPro* page) : m_pPage(page) {}

    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        return m_pPage->OnMessage(msg, wParam, lParam);
    }
    void OnTimer(uint32_t id) override {
        // The two timers of the base page are handled here; every other id goes to OnPageTimer, so
        // a page with its own timer must pick an id different from these two.
        if (id == CDlgBatPro::kTimerAckTimeout) {
            m_pPage->CheckAckTimeouts();
        } else if (id == CDlgBatPro::kTimerRemovals) {
            m_pPage->FlushRemovals();
        } else {
            m_pPage->OnPageTimer(id);
        }
    }

private:
    CDlgBatPro* m_pPage;
};

namespace {

constexpr const char* kLangFile = "BatchPro.xml";

// A check box whose click from any state but unchecked clears it, as a three-state box of the
// page does: checked -> (indeterminate ->) unchecked, unchecked -> checked. The indeterminate
// state is only ever set by the page.
class CSelectAllBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void nextCheckState() override {
        // Qt calls this on a click before it emits clicked, so OnCheckAll already sees the new
        // state.
        setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
    }
};

// The kind selects the widget class in CreateControls and the sizing rules in PlaceControls and
// FitTexts; a new kind has to be handled in all three.
enum class Kind {
    List,
    Label,
    WrapLabel,
    CheckCombo,
    Combo,
    Button,
    SelectAll,
    Check,
    Edit,
    PwdEdit,
    ReadOnlyEdit,
    DigitsEdit,
    IpEdit,
};

// The controls of the page: id, kind, position and size in dialog units, language key.
struct TCtrlDef {
    int id;
    Kind kind;
    int x, y, w, h;
    // Null for controls that LoadLanguage must leave alone, either because they hold input or
    // because their text is set elsewhere.
    const char* key;
};

// One table serves every batch page. Controls that share a place, such as the IPv4 and IPv6
// address fields at (313, 233), are alternatives. The order of entries is also the order of
// creation, which Qt uses as the default tab order.
constexpr TCtrlDef kControls[] = {
    {CDlgBatPro::IDC_LIST, Kind::List, 7, 37, 401, 165, nullptr},
    {CDlgBatPro::IDC_INFO, Kind::Label, 9, 7, 256, 11, "info"},
    {CDlgBatPro::IDC_TYPE_LABEL, Kind::Label, 9, 24, 53, 8, "devicetype"},
    {CDlgBatPro::IDC_TYPE_CHECK, Kind::CheckCombo, 65, 20, 195, 14, nullptr},
    {CDlgBatPro::IDC_TYPE, Kind::Combo, 65, 20, 195, 14, nullptr},
    {CDlgBatPro::IDC_REFRESH, Kind::Button, 264, 20, 112, 14, "freshdev"},
    {CDlgBatPro::IDC_CHECKALL, Kind::SelectAll, 7, 205, 120, 8, "checkall"},
    {CDlgBatPro::IDC_USER_LABEL, Kind::Label, 7, 236, 77, 8, "username"},
    {CDlgBatPro::IDC_USER, Kind::Edit, 91, 233, 136, 14, nullptr},
    {CDlgBatPro::IDC_NEWPWD_LABEL, Kind::Label, 7, 251, 77, 8, "newpwd"},
    {CDlgBatPro::IDC_NEWPWD, Kind::PwdEdit, 91, 249, 136, 14, nullptr},
    {CDlgBatPro::IDC_PWD_LABEL, Kind::Label, 7, 269, 77, 8, "pwd"},
    {CDlgBatPro::IDC_PWD, Kind::PwdEdit, 91, 266, 136, 14, nullptr},
    {CDlgBatPro::IDC_NEWPWDCONF_LABEL, Kind::Label, 7, 284, 84, 8, "newpwdconf"},
    {CDlgBatPro::IDC_NEWPWDCONF, Kind::PwdEdit, 91, 282, 136, 14, nullptr},
    {CDlgBatPro::IDC_MAIL_LABEL, Kind::Label, 7, 299, 77, 8, "mail"},
    {CDlgBatPro::IDC_MAIL, Kind::Edit, 91, 298, 136, 14, nullptr},
    {CDlgBatPro::IDC_FILE_LABEL, Kind::Label, 7, 222, 83, 8, "filepath"},
    {CDlgBatPro::IDC_FILE, Kind::ReadOnlyEdit, 91, 217, 281, 14, nullptr},
    {CDlgBatPro::IDC_FILE_BROWSE, Kind::Button, 377, 218, 50, 14, "selfile"},
    {CDlgBatPro::IDC_WARNING, Kind::WrapLabel, 7, 315, 320, 18, "warning"},
    {CDlgBatPro::IDC_ADDR_LABEL, Kind::Label, 229, 236, 79, 8, "beginIP"},
    {CDlgBatPro::IDC_IPV4_ADDR, Kind::IpEdit, 313, 233, 136, 14, nullptr},
    {CDlgBatPro::IDC_MASK_LABEL, Kind::Label, 229, 269, 81, 8, "submask"},
    {CDlgBatPro::IDC_IPV4_MASK, Kind::IpEdit, 313, 266, 136, 14, nullptr},
    {CDlgBatPro::IDC_GATEWAY_LABEL, Kind::Label, 229, 285, 84, 8, "gateway"},
    {CDlgBatPro::IDC_IPV4_GATEWAY, Kind::IpEdit, 313, 283, 136, 14, nullptr},
    {CDlgBatPro::IDC_IPV6_ADDR, Kind::Edit, 313, 233, 136, 14, nullptr},
    {CDlgBatPro::IDC_IPV6_PREFIX, Kind::Edit, 314, 266, 136, 14, nullptr},
    {CDlgBatPro::IDC_IPV6_GATEWAY, Kind::Edit, 314, 283, 136, 14, nullptr},
    {CDlgBatPro::IDC_PORT_LABEL, Kind::Label, 7, 337, 82, 8, "regport"},
    {CDlgBatPro::IDC_PORT, Kind::DigitsEdit, 91, 334, 136, 14, nullptr},
    {CDlgBatPro::IDC_ENABLE, Kind::Check, 7, 353, 76, 8, "checkenable"},
    {CDlgBatPro::IDC_SEND, Kind::Button, 363, 305, 50, 14, "idok"},
    {CDlgBatPro::IDC_LANGPACK, Kind::Button, 310, 305, 50, 14, nullptr},
    {CDlgBatPro::IDC_UNLOCK, Kind::Button, 315, 333, 50, 14, nullptr},
};

// A label and the controls right of it: the label grows to its text and pushes them right.
struct TLabelRow {
    int label;
    // Slots not listed in the table are filled with 0, which FitTexts skips; a row can hold at
    // most three controls.
    int controls[3];
};

// Address, mask and gateway rows list both the IPv4 and the IPv6 field, so the two stay in step
// whichever of them is shown.
constexpr TLabelRow kLabelRows[] = {
    {CDlgBatPro::IDC_TYPE_LABEL,
     {CDlgBatPro::IDC_TYPE_CHECK, CDlgBatPro::IDC_TYPE, CDlgBatPro::IDC_REFRESH}},
    {CDlgBatPro::IDC_USER_LABEL, {CDlgBatPro::IDC_USER}},
    {CDlgBatPro::IDC_NEWPWD_LABEL, {CDlgBatPro::IDC_NEWPWD}},
    {CDlgBatPro::IDC_PWD_LABEL, {CDlgBatPro::IDC_PWD}},
    {CDlgBatPro::IDC_NEWPWDCONF_LABEL, {CDlgBatPro::IDC_NEWPWDCONF}},
    {CDlgBatPro::IDC_MAIL_LABEL, {CDlgBatPro::IDC_MAIL}},
    {CDlgBatPro::IDC_FILE_LABEL, {CDlgBatPro::IDC_FILE, CDlgBatPro::IDC_FILE_BROWSE}},
    {CDlgBatPro::IDC_ADDR_LABEL, {CDlgBatPro::IDC_IPV4_ADDR, CDlgBatPro::IDC_IPV6_ADDR}},
    {CDlgBatPro::IDC_MASK_LABEL, {CDlgBatPro::IDC_IPV4_MASK, CDlgBatPro::IDC_IPV6_PREFIX}},
    {CDlgBatPro::IDC_GATEWAY_LABEL, {CDlgBatPro::IDC_IPV4_GATEWAY, CDlgBatPro::IDC_IPV6_GATEWAY}},
    {CDlgBatPro::IDC_PORT_LABEL, {CDlgBatPro::IDC_PORT}},
};

// Gap between a label and its control, in pixels.
constexpr int kLabelGap = 6;

QString Id(int id) {
    return QString::number(id);
}

// The batch column layout from the settings: which letters are shown, in display order. The
// pair is replaced by all eight columns in the order A to H when any of the first eight letters
// lies outside A to I (a shorter text fails at its end).
std::vector<int> BatchColumnsFromSettings() {
    int colInt = theApp.GetInt("ColBatInt", 0);
    QString colSz = theApp.GetString("ColBatSz", QString());
    // The length is tested first so the loop below cannot read past the end. Letters after the
    // first eight are ignored.
    bool valid = colSz.size() >= BATCOL_COUNT;
    for (int i = 0; valid && i < BATCOL_COUNT; ++i) {
        valid = colSz[i] >= QLatin1Char('A') && colSz[i] <= QLatin1Char('I');
    }
    if (!valid) {
        colSz = QStringLiteral("ABCDEFGH");
        colInt = 0xFF;
        // Both defaults are written back, so the next page that reads the settings finds a valid
        // pair.
        theApp.WriteString("ColBatSz", colSz);
        theApp.WriteInt("ColBatInt", colInt);
    }
    std::vector<int> columns;
    // The mask bits count display positions, not letters. With "BACDEFGH" and a mask of 5,
    // positions 0 and 2 are shown, which gives the logical columns 1 and 2.
    for (int pos = 0; pos < BATCOL_COUNT; ++pos) {
        // A mask of 0 shows every column, as the column settings dialog shows it.
        if (colInt != 0 && ((colInt >> pos) & 1) == 0) {
            continue;
        }
        const int logical = colSz[pos].unicode() - 'A';
        if (logical >= 0 && logical < BATCOL_COUNT) {
            columns.push_back(logical);
        }
    }
    return columns;
}

}  // namespace

// ---------------------------------------------------------------- construction

CDlgBatPro::CDlgBatPro(QWidget* parent)
    : CDlgParent(IDD, parent),
      m_strTypeFilter(g_strBatchDevType),
      m_bIpv6(g_bBatchIpv6),
      m_pTarget(std::make_unique<CBatProTarget>(this)) {
    // A child page inside the batch window's tab, not a window of its own.
    setWindowFlags(Qt::Widget);
    // The controls exist as soon as the page is constructed, so code may reach them before
    // OnInitDialog, but their texts, places and groups come only with InitDeviceList.
    CreateControls();
}

CDlgBatPro::~CDlgBatPro() {
    // Removals still waiting for kTimerRemovals are carried out now, while the page is complete,
    // since no later timer tick will reach it.
    FlushRemovals();
    // First of all, so no answer still on its way reaches a page being taken apart.
    for (const uint16_t msg : m_subscribed) {
        // The registry is given the target's address, so every subscription has to be withdrawn
        // before the target is deleted below.
        theApp.UnsubscribeMsg(msg, m_pTarget.get());
    }
    m_subscribed.clear();
    m_pTarget.reset();
}

void CDlgBatPro::SetDevMap(CDevMap* devMap) {
    m_pDevMap = devMap;
}

// Works in three steps that depend on each other: create every control of the table under its id,
// find the typed pointers by those names, then connect the signals through these pointers.
void CDlgBatPro::CreateControls() {
    for (const TCtrlDef& def : kControls) {
        QWidget* control = nullptr;
        switch (def.kind) {
            case Kind::List:
                control = m_list = new CListCtrlEx(this);
                break;
            case Kind::Label:
                control = new QLabel(this);
                break;
            case Kind::WrapLabel: {
                auto* label = new QLabel(this);
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                control = label;
                break;
            }
            case Kind::CheckCombo:
                control = m_cmbTypeCheck = new CCheckComboBox(this, def.id);
                break;
            case Kind::Combo:
                control = new QComboBox(this);
                break;
            case Kind::Button:
                control = new QPushButton(this);
                break;
            case Kind::SelectAll:
                control = m_chkCheckAll = new CSelectAllBox(this);
                break;
            case Kind::Check:
                control = new QCheckBox(this);
                break;
            case Kind::Edit:
            case Kind::PwdEdit:
            case Kind::ReadOnlyEdit:
            case Kind::DigitsEdit: {
                auto* edit = new QLineEdit(this);
                if (def.kind == Kind::PwdEdit) {
                    edit->setEchoMode(QLineEdit::Password);
                } else if (def.kind == Kind::ReadOnlyEdit) {
                    edit->setReadOnly(true);
                } else if (def.kind == Kind::DigitsEdit) {
                    // Restricts typing to digits and allows an empty field. It sets no upper limit
                    // on the number, and text set by code is not filtered. The edit owns the
                    // validator.
                    edit->setValidator(new QRegularExpressionValidator(
                        QRegularExpression(QStringLiteral("[0-9]*")), edit));
                }
                control = edit;
                break;
            }
            case Kind::IpEdit:
                control = new CIpAddressEdit(this);
                break;
        }
        // The name is the key for Control() and for the look-ups below, so each id may appear only
        // once in kControls.
        control->setObjectName(Id(def.id));
    }
    // Limited to direct children, so a combo box nested inside another control cannot be picked up
    // instead.
    m_cmbType = findChild<QComboBox*>(Id(IDC_TYPE), Qt::FindDirectChildrenOnly);
    m_editUser = findChild<QLineEdit*>(Id(IDC_USER));
    m_editPwd = findChild<QLineEdit*>(Id(IDC_PWD));
    m_editNewPwd = findChild<QLineEdit*>(Id(IDC_NEWPWD));
    m_editNewPwdConf = findChild<QLineEdit*>(Id(IDC_NEWPWDCONF));
    m_editMail = findChild<QLineEdit*>(Id(IDC_MAIL));
    m_editPath = findChild<QLineEdit*>(Id(IDC_FILE));
    m_editPort = findChild<QLineEdit*>(Id(IDC_PORT));
    m_editAddr6 = findChild<QLineEdit*>(Id(IDC_IPV6_ADDR));
    m_editPrefix6 = findChild<QLineEdit*>(Id(IDC_IPV6_PREFIX));
    m_editGateway6 = findChild<QLineEdit*>(Id(IDC_IPV6_GATEWAY));
    m_editAddr4 = findChild<CIpAddressEdit*>(Id(IDC_IPV4_ADDR));
    m_editMask4 = findChild<CIpAddressEdit*>(Id(IDC_IPV4_MASK));
    m_editGateway4 = findChild<CIpAddressEdit*>(Id(IDC_IPV4_GATEWAY));
    m_chkEnable = findChild<QCheckBox*>(Id(IDC_ENABLE));
    m_btnSend = findChild<QPushButton*>(Id(IDC_SEND));

    auto* refresh = findChild<QPushButton*>(Id(IDC_REFRESH));
    connect(refresh, &QPushButton::clicked, this, [this] { OnRefreshDevices(); });
    connect(m_btnSend, &QPushButton::clicked, this, [this] { SendToChecked(); });
    // clicked comes only from the user. When the page itself sets the box to match the rows,
    // OnCheckAll does not run and the rows are not changed in return.
    connect(m_chkCheckAll, &QCheckBox::clicked, this, [this] { OnCheckAll(); });
    // textChanged, unlike clicked, also fires when code sets the password text, so
    // OnPasswordChanged runs in that case too.
    connect(m_editPwd, &QLineEdit::textChanged, this, [this] { OnPasswordChanged(); });
    // activated reports a choice by the user only; filling the combo box or setting its index from
    // code does not trigger the filter.
    connect(m_cmbType, &QComboBox::activated, this, [this] { OnTypeFilterChanged(); });
    m_cmbTypeCheck->SetCloseUpHandler([this] { OnTypeComboCloseUp(); });

    QAbstractItemModel* rows = m_list->model();
    // Only check-mark changes matter here. Plain text updates of a cell, such as progress in the
    // operation column, carry other roles and do not trigger the handler.
    connect(rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                if (roles.contains(Qt::CheckStateRole)) {
                    OnListItemChanged();
                }
            });
    // Rows that come or go, and a model reset, change what is checked without any check-mark
    // change being signalled, so they are connected separately.
    connect(rows, &QAbstractItemModel::rowsInserted, this, [this] { OnListItemChanged(); });
    connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] { OnListItemChanged(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { OnListItemChanged(); });
}

QWidget* CDlgBatPro::Control(int id) const {
    // Searches by the id's decimal name and returns null for an id without a control. Callers that
    // use the result directly rely on the id being in kControls.
    return findChild<QWidget*>(Id(id));
}

compat::CMsgTarget* CDlgBatPro::MsgTarget() const {
    return m_pTarget.get();
}

QString CDlgBatPro::BatText(const char* key) {
    return QString::fromStdString(g_langBatch.GetText(key));
}

// ---------------------------------------------------------------- initialisation

bool CDlgBatPro::OnInitDialog() {
    CDlgParent::OnInitDialog();
    InitDeviceList();

    // Longer captions of some languages.
    auto widenRight = [this](int id, int px) {
        // Adds to the width FitTexts has already given, with the left edge fixed, so it has to
        // follow InitDeviceList.
        if (QWidget* w = Control(id); w != nullptr && px > 0) {
            w->resize(w->width() + px, w->height());
        }
    };
    const int lang = g_nLangType;
    // With language number 7 the refresh button grows by 65 pixels and the browse button by 50;
    // with 4 only the browse button grows, by 35.
    widenRight(IDC_REFRESH, lang == 3 || lang == 5 ? 35 : (lang == 7 ? 65 : 0));
    widenRight(IDC_FILE_BROWSE, lang == 7 ? 50 : (lang >= 3 && lang <= 8 ? 35 : 0));
    Control(IDC_LANGPACK)->hide();

    m_devView.m_pList = m_list;
    m_devView.m_pTypeCheckCombo = m_cmbTypeCheck;
    m_devView.m_pTypeCombo = m_cmbType;
    // The function reads m_pDevMap when it is called, so the map may be set later. It hands over a
    // copy, so later changes to the map's array do not move records under the page; without a map
    // the page sees no devices.
    m_devView.m_fnMainDevices = [this] {
        return m_pDevMap != nullptr ? m_pDevMap->CopyDevices() : std::vector<TDevItem>();
    };
    // Resize events before this point were ignored because the groups were not built, so one
    // layout run follows at once to catch up with the page's present size.
    m_bControlsReady = true;
    RelayoutControls();
    return true;
}

void CDlgBatPro::LoadLanguage() {
    g_langBatch.Load(kLangFile, g_nLangType);
    for (const TCtrlDef& def : kControls) {
        if (def.key == nullptr) {
            continue;
        }
        QWidget* control = Control(def.id);
        // The widget class decides how the text is set. Push buttons and check boxes share
        // QAbstractButton, so the second branch covers both.
        if (auto* label = qobject_cast<QLabel*>(control)) {
            label->setText(BatText(def.key));
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            button->setText(BatText(def.key));
        }
    }
}

// Resets every control to its place and size in the table, which undoes earlier widening; FitTexts
// has to run after it.
void CDlgBatPro::PlaceControls() {
    const TDluScale dlu = DialogUnits(font());
    for (const TCtrlDef& def : kControls) {
        QWidget* control = Control(def.id);
        const int x = dlu.X(def.x);
        const int y = dlu.Y(def.y);
        const int w = dlu.X(def.w);
        int h = dlu.Y(def.h);
        int top = y;
        if (def.kind != Kind::List && def.kind != Kind::WrapLabel) {
            // Never lower than the control needs; a taller control keeps its centre.
            const int needed = control->sizeHint().height();
            // For a refresh button at y 20, height 14 and a scale of 1.625, the box is at 33 and
            // 23 high. If it needs 29, it moves up by 3 to 30 and becomes 29 high.
            if (needed > h) {
                top = y - (needed - h) / 2;
                h = needed;
            }
        }
        control->setGeometry(x, std::max(0, top), w, h);
    }
}

void CDlgBatPro::FitTexts() {
    // Labels, buttons and check boxes as wide as their texts need.
    for (const TCtrlDef& def : kControls) {
        QWidget* control = Control(def.id);
        int needed = 0;
        if (def.kind == Kind::Label) {
            needed = control->sizeHint().width() + 2;
        } else if (def.kind == Kind::Button || def.kind == Kind::Check ||
                   def.kind == Kind::SelectAll) {
            needed = control->sizeHint().width();
        }
        // Controls only grow. Edits, lists and combo boxes keep the table's width because needed
        // stays 0 for them.
        if (needed > control->width()) {
            control->resize(needed, control->height());
        }
    }
    // A label whose text reaches into the controls right of it pushes them right. Its text, not
    // its box: labels of one column whose boxes differ keep their controls aligned.
    for (const TLabelRow& row : kLabelRows) {
        const QWidget* label = Control(row.label);
        // For a label at 10 with a text 100 wide, the text ends at 110 and the controls must start
        // at 116 or later. A control at 100 then gives a shift of 16.
        const int textRight = label->x() + label->sizeHint().width();
        int shift = 0;
        for (const int id : row.controls) {
            if (const QWidget* control = id != 0 ? Control(id) : nullptr) {
                shift = std::max(shift, textRight + kLabelGap - control->x());
            }
        }
        if (shift <= 0) {
            continue;
        }
        // The whole row moves by the same amount, so the gaps between its controls stay and
        // alternatives at one place remain on top of each other.
        for (const int id : row.controls) {
            if (QWidget* control = id != 0 ? Control(id) : nullptr) {
                control->move(control->x() + shift, control->y());
            }
        }
    }
}

// Builds the columns from nothing, deleting all rows as well, so devices have to be loaded again
// after it. The captions come from g_strBatColName.
void CDlgBatPro::ApplyColumns() {
    SetDefaultGuiFont(m_list);
    m_list->DeleteAllItems();
    m_list->ResetColumns();
    // One entry for each logical column, all starting at -1, because only the columns chosen in
    // the settings are added below.
    m_list->m_arrColMap.assign(BATCOL_COUNT, -1);
    m_list->SetCheckBoxes(true);
    m_list->EnableMarkSortedColumn(true);
    m_list->m_bToolTip = 0;
    // The list's own background, where no row is; rows and their check boxes keep theirs.
    QPalette pal = m_list->viewport()->palette();
    pal.setColor(QPalette::Base, ColorFromRef(RGB(244, 255, 0)));
    m_list->viewport()->setPalette(pal);
    // The compare function is static, so the page is passed along as the user pointer and comes
    // back as its last argument.
    m_list->SetCompareFunc(&CDlgBatPro::CompareDevices, this);
    m_list->m_nStateCol = BATCOL_STATE;
    for (const int logical : BatchColumnsFromSettings()) {
        const int shown =
            m_list->AddShownColumn(logical, g_strBatColName[logical], m_nColWidth[logical]);
        // A caption longer than the default width widens its column instead of being cut.
        if (shown >= 0) {
            // The header measures the caption with its own font and margins, which is why this is
            // asked only after the column exists.
            const int needed = m_list->horizontalHeader()->sectionSizeHint(shown);
            m_list->setColumnWidth(shown, std::max(m_nColWidth[logical], needed));
        }
    }
}

// Gathers the controls into groups that a page shows, hides and moves as one. Several groups share
// a label: IDC_ADDR_LABEL belongs to the IPv4, IPv6 and server groups. A page that switches
// between them should hide the unwanted group first, or the shared label goes with it.
void CDlgBatPro::BuildGroups() {
    const struct {
        CCtrlGroup* group;
        std::vector<int> ids;
    } groups[] = {
        {&m_grpCheckAll, {IDC_CHECKALL}},
        {&m_grpUser, {IDC_USER_LABEL, IDC_USER}},
        {&m_grpPwd, {IDC_PWD_LABEL, IDC_PWD}},
        {&m_grpNewPwd, {IDC_NEWPWD_LABEL, IDC_NEWPWD}},
        {&m_grpNewPwdConf, {IDC_NEWPWDCONF_LABEL, IDC_NEWPWDCONF}},
        {&m_grpMail, {IDC_MAIL_LABEL, IDC_MAIL}},
        {&m_grpFile, {IDC_FILE_LABEL, IDC_FILE, IDC_FILE_BROWSE}},
        {&m_grpIpv4Addr, {IDC_ADDR_LABEL, IDC_IPV4_ADDR}},
        {&m_grpIpv4Mask, {IDC_MASK_LABEL, IDC_IPV4_MASK}},
        {&m_grpIpv4Gateway, {IDC_GATEWAY_LABEL, IDC_IPV4_GATEWAY}},
        {&m_grpIpv6Addr, {IDC_ADDR_LABEL, IDC_IPV6_ADDR}},
        {&m_grpIpv6Prefix, {IDC_MASK_LABEL, IDC_IPV6_PREFIX}},
        {&m_grpIpv6Gateway, {IDC_GATEWAY_LABEL, IDC_IPV6_GATEWAY}},
        {&m_grpWarning, {IDC_WARNING}},
        {&m_grpSend, {IDC_SEND, IDC_LANGPACK}},
        {&m_grpPort, {IDC_PORT_LABEL, IDC_PORT}},
        {&m_grpUnlock, {IDC_UNLOCK}},
        {&m_grpEnable, {IDC_ENABLE}},
        {&m_grpServer, {IDC_ADDR_LABEL, IDC_IPV6_ADDR}},
    };
    for (const auto& entry : groups) {
        entry.group->SetOwner(this);
        for (const int id : entry.ids) {
            entry.group->AddCtrl(Control(id));
        }
        // The select-all box and the send button belong to every page and stay visible. All other
        // groups start hidden, so a page has to show those it needs.
        if (entry.group != &m_grpCheckAll && entry.group != &m_grpSend) {
            entry.group->ShowWindow(false);
        }
    }
    // The user name is fixed, so its group is shown disabled with the text filled in.
    m_grpUser.EnableWindow(false);
    m_editUser->setText(QStringLiteral("admin"));
    // Sending starts out disabled, since at this point the list has no rows and nothing can be
    // checked.
    m_btnSend->setEnabled(false);
    Control(IDC_LANGPACK)->setEnabled(false);
    Control(IDC_UNLOCK)->setEnabled(false);
}

// The order matters: texts must be set before FitTexts measures them, and FitTexts corrects what
// PlaceControls has placed. The groups are built last, from controls that already have their
// places.
void CDlgBatPro::InitDeviceList() {
    LoadLanguage();
    PlaceControls();
    FitTexts();
    ApplyColumns();
    m_list->CreateScrollBars();
    BuildGroups();
}

int CDlgBatPro::PlaceLoginRow(int gap) {
    constexpr int kRightColumnMax = 500;
    const QRect list = ListRect();
    // QRect::right() is the last pixel inside, so 1 is added to get the edge. With the list's edge
    // at 711 and a user group 320 wide, the password starts at 391; on a wide page it stops at
    // 500.
    const int right = std::min(list.right() + 1 - m_grpUser.Width(), kRightColumnMax);
    m_grpUser.MoveTo(list.left(), list.bottom() + 1 + gap);
    // Uses the top of the user group after its move, so the two groups share one line. The x is
    // returned so that a page can line up further groups with the password.
    m_grpPwd.MoveTo(right, m_grpUser.Top());
    return right;
}

void CDlgBatPro::AlignLabelledControls(std::initializer_list<std::pair<int, int>> rows) {
    int offset = 0;
    for (const auto& [label, control] : rows) {
        // The largest distance has to be known before any control moves, hence two loops. With
        // distances of 80 and 95, both controls end up 95 to the right of their own labels.
        offset = std::max(offset, Control(control)->x() - Control(label)->x());
    }
    for (const auto& [label, control] : rows) {
        QWidget* ctrl = Control(control);
        ctrl->move(Control(label)->x() + offset, ctrl->y());
    }
}

void CDlgBatPro::SetSendText(const char* key) {
    m_btnSend->setText(BatText(key));
    // Never narrower than its text; the right edge stays.
    WidenSendButton(std::max(0, m_btnSend->sizeHint().width() - m_btnSend->width()));
}

void CDlgBatPro::WidenSendButton(int px) {
    if (px <= 0) {
        return;
    }
    // A button at 500 with a width of 80, widened by 20, goes to 480 with a width of 100, so its
    // right edge remains at 580.
    const QRect r = m_btnSend->geometry();
    // The send group is placed by its right edge, which stays where it was.
    m_btnSend->setGeometry(r.x() - px, r.y(), r.width() + px, r.height());
}

// ---------------------------------------------------------------- layout

QRect CDlgBatPro::ListRect() const {
    return m_list->geometry();
}

// Places two rows of two groups: user and besideUser 23 pixels below the list, then new password
// and its confirmation 5 pixels under the user group.
void CDlgBatPro::PlaceNewPasswordRows(CCtrlGroup& besideUser) {
    const int top = ListRect().bottom() + 1 + 23;
    PlaceGroupRow(top, m_grpUser, &besideUser);
    PlaceGroupRow(top + m_grpUser.Height() + 5, m_grpNewPwd, &m_grpNewPwdConf);
}

void CDlgBatPro::PlaceGroupRow(int y, CCtrlGroup& left, CCtrlGroup* right) {
    const QRect list = ListRect();
    left.MoveTo(list.left(), y);
    if (right != nullptr) {
        // The width of the user group is used whatever group stands on the right, so the right
        // column starts at the same x in every row, with the same limit of 500 as in
        // PlaceLoginRow.
        right->MoveTo(std::min(list.right() + 1 - m_grpUser.Width(), 500), y);
    }
}

void CDlgBatPro::resizeEvent(QResizeEvent* event) {
    CDlgParent::resizeEvent(event);
    // Qt can send resize events before OnInitDialog has built the list columns and groups; those
    // are skipped.
    if (m_bControlsReady) {
        RelayoutControls();
    }
}

void CDlgBatPro::RelayoutControls() {
    if (!m_bControlsReady) {
        return;
    }
    const QRect list = m_list->geometry();
    // The list keeps its top left corner and ends 15 pixels before the page's right edge: at a
    // width of 900 the edge is 885. The lower limit keeps the list at least one pixel wide on a
    // very small page.
    const int right = std::max(list.left() + 1, width() - 15);
    const int bottom = std::max(list.top() + 1, height() - m_nListBottomMargin);
    m_list->setGeometry(list.left(), list.top(), right - list.left(), bottom - list.top());
    // Read back because Qt may enforce a minimum size, so the groups follow the list's real edges
    // and not the computed ones.
    const QRect placed = m_list->geometry();
    if (!m_grpCheckAll.IsEmpty()) {
        m_grpCheckAll.MoveTo(placed.left(), placed.bottom() + 1 + 5);
    }
    if (!m_grpSend.IsEmpty()) {
        // The send group ends at the list's right edge and 5 pixels above the bottom of the page,
        // so it follows both when the window is resized.
        m_grpSend.MoveTo(placed.right() + 1 - m_grpSend.Width(), height() - 5 - m_grpSend.Height());
    }
    if (!m_grpUnlock.IsEmpty()) {
        // Takes its left edge and its bottom from the send group, so it must be moved after that
        // group.
        m_grpUnlock.MoveTo(m_grpSend.Left(), m_grpSend.Bottom() - m_grpUnlock.Height());
    }
    // Comes last, when the list has its new size, from which the scroll bars are worked out.
    m_list->RefreshScrollBars();
}

// ---------------------------------------------------------------- messages

void CDlgBatPro::ShowMessage(const char* key, unsigned type) {
    compat::MessageBoxText(this, BatText(key), QApplication::applicationDisplayName(), type);
}

// Called by the list while sorting. a and b are device indices, not row numbers, and shownCol is
// the column as displayed. Whatever cannot be resolved returns 0, so such rows count as equal.
int CDlgBatPro::CompareDevices(intptr_t a, intptr_t b, int shownCol, void* user) {
    auto* page = static_cast<CDlgBatPro*>(user);
    if (page == nullptr) {
        return 0;
    }
    const TDevItem* itemA = page->m_devView.GetItemOfIndex(static_cast<int>(a));
    const TDevItem* itemB = page->m_devView.GetItemOfIndex(static_cast<int>(b));
    const auto& sortTypes = page->m_list->m_arrSortType;
    if (itemA == nullptr || itemB == nullptr || shownCol < 0 ||
        shownCol >= static_cast<int>(sortTypes.size())) {
        return 0;
    }
    // Turns the displayed column into the logical one. If the settings show the columns as B, A,
    // C, displayed column 0 is logical column 1.
    const int logical = sortTypes[shownCol];
    QString operaA;
    QString operaB;
    // The operation text stands in the list's cell and not in the device record, so each device's
    // row has to be found first. This is done only for this column, because the search would slow
    // down every other sort.
    if (logical == BATCOL_OPERA) {
        operaA = page->OperaText(page->m_devView.FindRowByIndex(static_cast<int>(a)));
        operaB = page->OperaText(page->m_devView.FindRowByIndex(static_cast<int>(b)));
    }
    // The text for unknown devices is looked up only when sorting by type; the comparison gets an
    // empty one for other columns.
    const std::string unknown =
        logical == BATCOL_TYPE ? g_langPublic.GetText("unknowdev") : std::string();
    return CompareBatchRecords(*itemA, *itemB, logical, operaA, operaB, unknown);
}

QString CDlgBatPro::OperaText(int row) const {
    // Also covers a device that has no row, whose look-up gives a row number out of range: its
    // text is empty and is compared as such.
    if (row < 0 || row >= m_list->GetItemCount()) {
        return QString();
    }
    return m_list->GetCellText(BATCOL_OPERA, row);
}
