// The main window's layout and texts: the controls in their layout, the user-interface
// language, the language and help menus, button captions and widths, the device list's columns
// from the column settings, and switching language while the window runs.
#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <span>

#include "dlgsetcolumn.h"
#include "public.h"
#include "quorvelinapp.h"
#include "quorvelindlg.h"
#include "window_helpers.h"

// Builds the main window and keeps its captions, button widths and list columns in step with
// g_nLangType. CreateControls has to run first, since the later steps look the controls up by id;
// InitMainUi then picks the language, makes both menus and loads texts and columns. OnLanguage
// repeats the second half of that path: texts through LoadLanguage, widths through
// UpdateMinimumSize, then columns, rows and a new search. The column captions live in two global
// arrays, which LoadLanguage must fill before ApplyColumnConfig and the column dialog use them.
QString g_strMainColName[DEVCOL_COUNT];
QString g_strBatColName[8];

namespace {

QString Text(const CLangXml& lang, const char* key) {
    return QString::fromStdString(lang.GetText(key));
}

// Layout of dialog 102: margins, the button row above the list and the progress bar below it.
constexpr int kMarginLeft = 10;
constexpr int kMarginTop = 11;
constexpr int kMarginRight = 10;
constexpr int kMarginBottom = 8;
constexpr int kRowSpacing = 8;
constexpr int kButtonSpacing = 5;
constexpr int kRightGroupSpacing = 2;
constexpr int kButtonHeight = 26;
constexpr int kProgressHeight = 16;
constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 600;

// Width a button gains while the buttons are widened for longer captions. The layout places the
// buttons, and each is as wide as its caption needs; these amounts only raise the narrowest
// width.
struct TButtonWiden {
    int id;
    int dw;
};

// Chosen when the program started in Russian, whatever language is picked later. An id that is not
// listed gains nothing, the same as an entry of 0.
constexpr TButtonWiden kWidenRussian[] = {
    {1001, 40}, {1002, 10}, {1003, 10}, {1005, 10}, {1006, 10},
    {1007, 30}, {1081, 0},  {1009, 0},  {1011, 40},
};
constexpr TButtonWiden kWidenOther[] = {
    {1001, 10}, {1002, 60}, {1003, 30}, {1005, 5}, {1006, 70}, {1007, 25}, {1081, 0},
};

// Keys of the language menu items 32774 to 32783 (indices 0 to 9).
constexpr const char* kLanguageKeys[] = {"chinese", "english", "taiwan",  "french", "german",
                                         "italian", "polish",  "spanish", "czech",  "Turkish"};

// Help menu items, in menu order, with their keys for the languages 3 to 9.
struct THelpItem {
    int command;
    const char* key;
};
// The position in this table also picks the text in the four built-in tables below. A new item
// needs a text at the same place in each of them, because BuildHelpMenu counts by this table and
// would read past the end of a shorter one.
constexpr THelpItem kHelpItems[] = {
    {CQuorvelinDlg::ID_HELP_MANUAL, "userhelp"}, {CQuorvelinDlg::ID_HELP_UPDATE, "updatechk"},
    {CQuorvelinDlg::ID_HELP_COLUMN, "column"},   {CQuorvelinDlg::ID_HELP_IMPORTTEMP, "importtemp"},
    {CQuorvelinDlg::ID_HELP_ABOUT, "about"},
};

// Built-in texts of the help sub-menus in the order of kHelpItems; the languages 3 to 9 carry
// placeholders that the language file replaces.
const char* const kHelpTextsChinese[] = {"用户手册", "检查更新", "列设置", "导入模板", "关于"};
const char* const kHelpTextsTaiwan[] = {"使用者手冊", "檢查更新", "欄位設定", "匯入範本", "關於"};
const char* const kHelpTextsEnglish[] = {"User Manual", "Check for Updates", "Column Settings",
                                         "Import Template", "About"};
const char* const kHelpTextsRussian[] = {"Руководство пользователя", "Проверить обновления",
                                         "Настройка столбцов", "Шаблон импорта", "О программе"};

// Languages 3 to 9 get the English texts as placeholders, together with 1. The returned pointer
// carries no length.
const char* const* HelpTextsOf(int langType) {
    switch (langType) {
        case 0:
            return kHelpTextsChinese;
        case 2:
            return kHelpTextsTaiwan;
        case 10:
            return kHelpTextsRussian;
        default:
            return kHelpTextsEnglish;
    }
}

// Covers the languages whose help texts come from the language file and whose captions call for
// widened buttons at start-up. Russian (10) is left out, as it has built-in texts and InitMainUi
// widens for it separately.
bool IsWideLanguage(int langType) {
    return langType >= 3 && langType <= 9;
}

}  // namespace

// Maps the system locale to the language the window starts in. For example, zh_CN gives bChinese
// and type 0, zh_TW fails the territory test and gives type 1, and a language without a case of
// its own also gives 1.
TUiLanguage UiLanguageOf(const QLocale& locale) {
    TUiLanguage ui;
    switch (locale.language()) {
        case QLocale::Chinese:
            // Traditional Chinese starts in English; its texts are reached through the menu.
            ui.bChinese = locale.script() != QLocale::TraditionalHanScript &&
                          locale.territory() != QLocale::Taiwan &&
                          locale.territory() != QLocale::HongKong &&
                          locale.territory() != QLocale::Macao;
            ui.nLangType = ui.bChinese ? 0 : 1;
            break;
        case QLocale::German:
            ui.nLangType = 4;
            break;
        case QLocale::French:
            ui.nLangType = 3;
            break;
        case QLocale::Italian:
            ui.nLangType = 5;
            break;
        case QLocale::Polish:
            ui.nLangType = 6;
            break;
        case QLocale::Spanish:
            ui.nLangType = 7;
            break;
        case QLocale::Czech:
            ui.nLangType = 8;
            break;
        case QLocale::Turkish:
            ui.nLangType = 9;
            break;
        case QLocale::Russian:
            // Besides the language, this flag selects the language menu with two items and the
            // Russian widening table.
            ui.bRussian = true;
            ui.nLangType = 10;
            break;
        default:
            ui.nLangType = 1;
            break;
    }
    return ui;
}

// The id in decimal becomes the object name, by which UpdateMinimumSize finds the widening entry.
// The button must stay a direct child of the dialog, since the same method searches no deeper.
QPushButton* CQuorvelinDlg::AddButton(int id) {
    auto* button = new QPushButton(this);  // owned by the dialog
    button->setObjectName(QString::number(id));
    button->setMinimumSize(kButtonWidth, kButtonHeight);
    return button;
}

void CQuorvelinDlg::CreateControls() {
    resize(kDefaultWidth, kDefaultHeight);
    setMinimumSize(kMinWidth, kMinHeight);
    setSizeGripEnabled(true);

    // The command row, left to right; 1004 is hidden and disabled for good.
    auto* row = new QHBoxLayout;
    row->setSpacing(kButtonSpacing);
    for (int id : {IDC_SEARCH, IDC_BROADSET, IDC_NETMODIFY, IDC_LOGIN, IDC_PWDRESET, IDC_BATPRO,
                   IDC_IMPORT}) {
        row->addWidget(AddButton(id));
    }
    QPushButton* reboot = AddButton(IDC_HIDDEN_REBOOT);
    reboot->setEnabled(false);
    reboot->hide();
    row->addWidget(reboot);
    // Takes up the spare width, which keeps the group added after it at the right edge.
    row->addStretch(1);

    // The right group at the top right: the column button (hidden at start-up), export,
    // language and help, two pixels apart.
    m_grpRight = new QHBoxLayout;
    m_grpRight->setSpacing(kRightGroupSpacing);
    m_grpRight->addWidget(AddButton(IDC_SETCOL));
    m_grpRight->addWidget(AddButton(IDC_EXPORT));
    m_btnLanguage = AddButton(IDC_LANGUAGE);
    m_btnHelp = AddButton(IDC_HELP);
    m_grpRight->addWidget(m_btnLanguage);
    m_grpRight->addWidget(m_btnHelp);
    m_btnLanguage->setText(QStringLiteral("Language"));
    row->addLayout(m_grpRight);

    // The list is a member rather than a heap object. It is destroyed before the dialog's QWidget
    // base and has left the parent by then, so the parent does not delete it a second time.
    m_listDev.setParent(this);
    m_listDev.setObjectName(QString::number(IDC_DEVLIST));

    m_progress = new QProgressBar(this);  // owned by the dialog
    m_progress->setObjectName(QString::number(IDC_PROGRESS));
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(kProgressHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMarginLeft, kMarginTop, kMarginRight, kMarginBottom);
    layout->setSpacing(kRowSpacing);
    layout->addLayout(row);
    // The stretch of 1 gives the list the spare height, while the button row and the progress bar
    // keep theirs.
    layout->addWidget(&m_listDev, 1);
    layout->addWidget(m_progress);

    // These casts are unchecked, so each id must have been made above. Login, batch and the hidden
    // reboot are connected in ConnectCommands instead; connecting a button in both places would
    // run its handler twice per click.
    connect(static_cast<QPushButton*>(Control(IDC_SEARCH)), &QPushButton::clicked, this,
            [this] { OnSearch(); });
    connect(static_cast<QPushButton*>(Control(IDC_BROADSET)), &QPushButton::clicked, this,
            [this] { OnBroadSet(); });
    connect(static_cast<QPushButton*>(Control(IDC_NETMODIFY)), &QPushButton::clicked, this,
            [this] { OnNetModify(); });
    connect(static_cast<QPushButton*>(Control(IDC_SETCOL)), &QPushButton::clicked, this,
            [this] { OnSetColumn(); });
    connect(static_cast<QPushButton*>(Control(IDC_PWDRESET)), &QPushButton::clicked, this,
            [this] { OnPwdReset(); });
    m_listDev.setSelectionBehavior(QAbstractItemView::SelectRows);
    // The connection belongs to the selection model in place now. Giving the list another model
    // later would leave OnDevItemChanged unconnected.
    if (QItemSelectionModel* selection = m_listDev.selectionModel()) {
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                [this] { OnDevItemChanged(); });
    }
}

void CQuorvelinDlg::UpdateMinimumSize() {
    // Each button is as wide as its caption needs and never narrower than its narrowest width
    // (wider while the buttons are widened).
    const auto widen = m_ui.bRussian ? std::span<const TButtonWiden>(kWidenRussian)
                                     : std::span<const TButtonWiden>(kWidenOther);
    // Adding a button to a layout keeps the dialog as its parent, so this finds the buttons of
    // both rows, hidden ones included.
    for (QPushButton* button : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        int floor = kButtonWidth;
        for (const TButtonWiden& entry : widen) {
            if (m_bButtonsWidened && button->objectName() == QString::number(entry.id)) {
                floor += entry.dw;
            }
        }
        // With kWidenOther, button 1002 has a floor of kButtonWidth + 60 while widened; a caption
        // that needs more than that wins.
        button->setMinimumWidth(std::max(floor, button->sizeHint().width()));
    }
    // Brings the nested rows up to date with the captions and widths set just before.
    layout()->activate();
    const QSize needed = layout()->totalMinimumSize();
    // A window smaller than the new minimum grows to it. When the captions get shorter the limit
    // drops again, but the window keeps its size.
    setMinimumSize(std::max(kMinWidth, needed.width()), std::max(kMinHeight, needed.height()));
}

void CQuorvelinDlg::InitMainUi() {
    m_ui = UiLanguageOf(QLocale());
    // A Chinese start leaves g_nLangType at the value it already had.
    if (!m_ui.bChinese) {
        g_nLangType = static_cast<uint8_t>(m_ui.nLangType);
    }

    BuildLanguageMenu();
    if (m_ui.bRussian) {
        m_btnLanguage->setText(QStringLiteral("Язык"));
        // The captions are not loaded yet, so what lasts from this call is the widened state;
        // UpdateMinimumSize further down measures the final captions.
        WidenButtons();
    } else {
        // The language names are read here only, so the menu keeps its start-up texts when the
        // language is switched later.
        m_lang.Load("Languages.xml", g_nLangType);
        for (int i = 0; i <= ID_LANG_LAST - ID_LANG_FIRST; ++i) {
            if (QAction* action =
                    m_menuLanguage->findChild<QAction*>(QString::number(ID_LANG_FIRST + i))) {
                action->setText(Text(m_lang, kLanguageKeys[i]));
            }
        }
        if (IsWideLanguage(g_nLangType)) {
            WidenButtons();
        }
    }

    // Must come before LoadLanguage, whose last step takes a sub-menu out of m_helpSubMenus.
    BuildHelpMenu();
    LoadLanguage();
    setWindowTitle(QString::asprintf("%s 3.0", "Quorvelin"));

    SetDefaultGuiFont(&m_listDev);
    m_listDev.m_arrColMap.assign(DEVCOL_COUNT, -1);
    m_listDev.EnableMarkSortedColumn(true);
    // Needs the captions that LoadLanguage has just put into g_strMainColName.
    ApplyColumnConfig();
    m_listDev.CreateScrollBars();
    m_listDev.SetCompareFunc(&CQuorvelinDlg::CompareDevices, this);
    m_listDev.m_nStateCol = DEVCOL_STATE;

    // Positions count from 0, so the last of the kProgressSteps steps fills the bar.
    m_progress->setRange(0, kProgressSteps - 1);
    m_progress->setValue(0);

    m_btnLanguage->setMenu(m_menuLanguage);
    // Menu ids follow the language numbers: type 4 gives 32774 + 4 = 32778, the German item. Type
    // 10 would fall behind the last of them, hence the separate id for Russian.
    CheckLanguageItem(m_ui.bRussian ? ID_LANG_RU_RUSSIAN : ID_LANG_FIRST + g_nLangType);

    Control(IDC_SETCOL)->hide();

    const struct {
        int id;
        const char* image;
    } kImages[] = {{IDC_SETCOL, ":/res/147.png"},
                   {IDC_EXPORT, ":/res/152.png"},
                   {IDC_LANGUAGE, ":/res/149.png"},
                   {IDC_HELP, ":/res/148.png"}};
    for (const auto& entry : kImages) {
        if (auto* button = qobject_cast<QPushButton*>(Control(entry.id))) {
            button->setIcon(QIcon(QString::fromLatin1(entry.image)));
        }
    }

    // Captions and icons both count towards a button's size hint, so this follows them. It
    // precedes the resize below so that the stored size is held to the final minimum.
    UpdateMinimumSize();
    const int storedWidth = theApp.GetInt("MainWidth", 0);
    const int storedHeight = theApp.GetInt("MainHeight", 0);
    // A stored size counts only when both halves are present, 0 standing for a missing one.
    // Otherwise the size from CreateControls stays, unless the minimum has raised it.
    if (storedWidth != 0 && storedHeight != 0) {
        resize(std::max(storedWidth, kMinWidth), std::max(storedHeight, kMinHeight));
    }
}

void CQuorvelinDlg::BuildLanguageMenu() {
    m_menuLanguage = new QMenu(this);  // owned by the dialog
    m_langGroup = new QActionGroup(m_menuLanguage);
    m_langGroup->setExclusive(true);
    auto add = [this](int command, const QString& text) {
        QAction* action = m_menuLanguage->addAction(text);
        action->setObjectName(QString::number(command));
        // The lookups by object name search the menu's children, so the action has to be one of
        // them.
        action->setParent(m_menuLanguage);
        action->setCheckable(true);
        m_langGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, command] { OnLanguage(command); });
    };
    if (m_ui.bRussian) {
        add(ID_LANG_RU_ENGLISH, QStringLiteral("English"));
        add(ID_LANG_RU_RUSSIAN, QStringLiteral("Русский"));
    } else {
        for (int command = ID_LANG_FIRST; command <= ID_LANG_LAST; ++command) {
            add(command, QString::fromLatin1(kLanguageKeys[command - ID_LANG_FIRST]));
        }
    }
}

void CQuorvelinDlg::BuildHelpMenu() {
    m_menuHelp = new QMenu(this);  // owned by the dialog
    m_helpSubMenus.clear();
    // The position in m_helpSubMenus is the language number, which SetHelpSubMenu relies on, so
    // the loop must start at 0 and leave no gap. ConnectCommands connects these sub-menus once;
    // building them again afterwards would give menus without a handler.
    for (int lang = 0; lang <= 10; ++lang) {
        QMenu* sub = m_menuHelp->addMenu(QString::number(lang));
        const char* const* texts = HelpTextsOf(lang);
        for (size_t i = 0; i < std::size(kHelpItems); ++i) {
            QAction* action = sub->addAction(QString::fromUtf8(texts[i]));
            action->setObjectName(QString::number(kHelpItems[i].command));
            action->setParent(sub);
        }
        m_helpSubMenus.push_back(sub);
    }
}

// setChecked emits toggled but not triggered, so ticking an item here does not run OnLanguage. The
// exclusive group clears the previous tick.
void CQuorvelinDlg::CheckLanguageItem(int command) {
    if (QAction* action = m_menuLanguage->findChild<QAction*>(QString::number(command))) {
        action->setChecked(true);
    }
}

// Reads the texts for g_nLangType, which must be set before the call. Button widths and list
// columns are not adjusted here; the caller has to do that afterwards.
void CQuorvelinDlg::LoadLanguage() {
    m_lang.Load("QuorvelinDlg.xml", g_nLangType);
    g_langPublic.Load("public.xml", g_nLangType);

    // A null key marks a caption that is the same in every language: IP at DEVCOL_ADDRESS, MAC at
    // any other null position.
    const char* mainKeys[DEVCOL_COUNT] = {"ID",         nullptr,   "devicename", "devicetype",
                                          "subnetmask", "gateway", nullptr,      "version",
                                          "serial",     "runtime", "activestate"};
    for (int col = 0; col < DEVCOL_COUNT; ++col) {
        g_strMainColName[col] = mainKeys[col] != nullptr ? Text(m_lang, mainKeys[col])
                                : col == DEVCOL_ADDRESS  ? QStringLiteral("IP")
                                                         : QStringLiteral("MAC");
    }
    // In the batch list the two fixed captions are IP at position 0 and MAC at position 4.
    const char* batKeys[8] = {nullptr, "devicename", "devicetype", "operastate",
                              nullptr, "version",    "runtime",    "activestate"};
    for (int col = 0; col < 8; ++col) {
        g_strBatColName[col] = batKeys[col] != nullptr ? Text(m_lang, batKeys[col])
                               : col == 0              ? QStringLiteral("IP")
                                                       : QStringLiteral("MAC");
    }

    const struct {
        int id;
        const char* key;
    } kButtons[] = {{IDC_SEARCH, "devicesearch"}, {IDC_BROADSET, "broadset"},
                    {IDC_NETMODIFY, "netmodify"}, {IDC_LOGIN, "login"},
                    {IDC_PWDRESET, "pwdreset"},   {IDC_BATPRO, "batpro"},
                    {IDC_SETCOL, "setcol"},       {IDC_EXPORT, "export"},
                    {IDC_HELP, "help"},           {IDC_IMPORT, "import"}};
    for (const auto& entry : kButtons) {
        if (auto* button = qobject_cast<QPushButton*>(Control(entry.id))) {
            button->setText(Text(m_lang, entry.key));
        }
    }

    // Loaded last and left in m_lang on purpose: SetHelpSubMenu reads from it next, and
    // OnDevRClick does so later for the languages 3 to 9.
    m_lang.Load("Languages.xml", g_nLangType);
    SetHelpSubMenu();
}

void CQuorvelinDlg::SetHelpSubMenu() {
    // A value outside 1 to 10 becomes 0, which keeps the index within the eleven sub-menus.
    const int lang = g_nLangType >= 1 && g_nLangType <= 10 ? g_nLangType : 0;
    QMenu* sub = m_helpSubMenus.at(lang);
    m_btnHelp->setMenu(sub);
    if (!IsWideLanguage(lang)) {
        return;
    }
    for (const THelpItem& item : kHelpItems) {
        if (QAction* action = sub->findChild<QAction*>(QString::number(item.command))) {
            action->setText(Text(m_lang, item.key));
        }
    }
}

// ColMainSz holds the column order, one letter per position with A as logical column 0, and
// ColMainInt has one bit per position, not per column. An order starting with CAB and a mask of 5
// show column 2, skip column 0 and then show column 1.
void CQuorvelinDlg::ApplyColumnConfig() {
    int colInt = theApp.GetInt("ColMainInt", 0);
    QString colSz = theApp.GetString("ColMainSz", QString());
    bool valid = colSz.size() >= DEVCOL_COUNT;
    for (int i = 0; valid && i < DEVCOL_COUNT; ++i) {
        valid = colSz[i] >= QLatin1Char('A') && colSz[i] <= QLatin1Char('L');
    }
    if (!valid) {
        // 0x7FF has eleven bits set, one for each letter from A to K. Both values are written back
        // together, so the order and the mask match at the next read.
        colSz = QStringLiteral("ABCDEFGHIJK");
        colInt = 0x7FF;
        theApp.WriteString("ColMainSz", colSz);
        theApp.WriteInt("ColMainInt", colInt);
    }

    // The sorted column and its direction survive the rebuild while that column is shown.
    const int sortShown = m_listDev.GetSortColumn();
    // Shown positions change with the rebuild, so the sort is remembered by logical column. It has
    // to be read before ResetColumns.
    const int sortLogical =
        sortShown >= 0 && sortShown < static_cast<int>(m_listDev.m_arrSortType.size())
            ? m_listDev.m_arrSortType[sortShown]
            : -1;
    const bool sortAscending = m_listDev.IsAscending();

    // The rows are gone after this; OnLanguage and OnSetColumn therefore call RebuildList and
    // OnSearch next.
    m_listDev.DeleteAllItems();
    m_listDev.ResetColumns();
    for (int pos = 0; pos < DEVCOL_COUNT; ++pos) {
        // A mask of 0 shows all columns rather than none.
        if (colInt != 0 && ((colInt >> pos) & 1) == 0) {
            continue;
        }
        const int logical = colSz[pos].unicode() - 'A';
        // The letter L passes the check above but gives 11, one past the last column, and is
        // skipped here.
        if (logical >= 0 && logical < DEVCOL_COUNT) {
            const int shown =
                m_listDev.AddShownColumn(logical, g_strMainColName[logical], m_nColWidth[logical]);
            // A caption longer than the default width widens its column instead of being cut.
            if (shown >= 0) {
                const int needed = m_listDev.horizontalHeader()->sectionSizeHint(shown);
                m_listDev.setColumnWidth(shown, std::max(m_nColWidth[logical], needed));
            }
        }
    }
    // The initialiser runs before the test, so ShownColumnOf is also called with -1 when nothing
    // was sorted.
    if (const int shown = m_listDev.ShownColumnOf(sortLogical); sortLogical >= 0 && shown >= 0) {
        m_listDev.Sort(shown, sortAscending);  // the list is empty: this sets the column only
    }
}

void CQuorvelinDlg::OnSetColumn() {
    CDlgSetColumn dlg(g_strMainColName, g_strBatColName, this);
    if (dlg.exec() != QDialog::Accepted) {
        return;
    }
    // Reads the settings afresh, so a choice made in the dialog takes effect only if it was stored
    // before exec returned.
    ApplyColumnConfig();
    m_devMap.RebuildList();
    OnSearch();
}

// Only the sign counts. The state is a flag and not a running sum, so repeated calls in one
// direction do not add up.
void CQuorvelinDlg::ShiftButtons(int sign) {
    m_bButtonsWidened = sign > 0;
    UpdateMinimumSize();
}

void CQuorvelinDlg::WidenButtons() {
    ShiftButtons(1);
}

void CQuorvelinDlg::NarrowButtons() {
    ShiftButtons(-1);
}

void CQuorvelinDlg::OnLanguage(int command) {
    // These branches compare the new command with the old g_nLangType, so the variable is set only
    // after them. Going from 1 to German (32778) widens the buttons; going on from 4 to Italian
    // crosses no boundary and leaves them alone.
    if (command >= ID_LANG_FIRST && command <= ID_LANG_FIRST + 2) {
        if (g_nLangType >= 3) {
            NarrowButtons();
        }
    } else if (command > ID_LANG_FIRST + 2 && command <= ID_LANG_LAST) {
        if (g_nLangType < 3) {
            WidenButtons();
        }
    } else if (command == ID_LANG_RU_ENGLISH) {
        m_btnLanguage->setText(QStringLiteral("Language"));
        if (g_nLangType != 1) {
            NarrowButtons();
        }
    } else if (command == ID_LANG_RU_RUSSIAN) {
        m_btnLanguage->setText(QStringLiteral("Язык"));
        if (g_nLangType != 10) {
            WidenButtons();
        }
    } else {
        // An unknown command leaves before anything has changed.
        return;
    }
    if (command == ID_LANG_RU_ENGLISH) {
        g_nLangType = 1;
    } else if (command == ID_LANG_RU_RUSSIAN) {
        g_nLangType = 10;
    } else {
        g_nLangType = static_cast<uint8_t>(command - ID_LANG_FIRST);
    }
    CheckLanguageItem(command);

    LoadLanguage();
    m_btnLanguage->update();
    // Needed even when the widened state stayed the same, because the new captions have other
    // widths.
    UpdateMinimumSize();
    ApplyColumnConfig();
    m_devMap.RebuildList();
    OnSearch();
}

void CQuorvelinDlg::OnDevItemChanged() {
    const int row = m_listDev.GetFirstSelectedRow();
    const TDevItem* item = row >= 0 ? m_devMap.GetItemOfRow(row) : nullptr;
    const int ids[] = {IDC_LOGIN, IDC_PWDRESET, IDC_BATPRO, IDC_NETMODIFY};
    // With no device or an offline one all four buttons go off, and m_szSelKey keeps the key of
    // the last device that was usable.
    if (item == nullptr || item->wActState == DEV_ACT_OFFLINE) {
        for (int id : ids) {
            Control(id)->setEnabled(false);
        }
        return;
    }
    const int cls = GetDevClass(GetDevTypeName(*item, g_langPublic.GetText("unknowdev")));
    Control(IDC_LOGIN)->setEnabled(true);
    Control(IDC_PWDRESET)->setEnabled(item->wExtMark == DEV_EXT_MARK);
    Control(IDC_BATPRO)->setEnabled((cls & (0x01 | 0x02 | 0x08 | 0x20 | 0x80)) != 0);
    // The mask differs from the batch button's by 0x04 alone: a device with only that bit can have
    // its network settings changed but leaves the batch button off.
    Control(IDC_NETMODIFY)->setEnabled((cls & (0x01 | 0x02 | 0x04 | 0x08 | 0x20 | 0x80)) != 0);
    // The length is that of the destination, so szDevKey must be at least as long as m_szSelKey.
    std::memcpy(m_szSelKey, item->szDevKey, sizeof(m_szSelKey));
}
