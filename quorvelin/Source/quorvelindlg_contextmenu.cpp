// The main window's context menu on the device list.
#include <QAction>
#include <QCursor>
#include <QMenu>

#include <array>

#include "mainwnd_rules.h"
#include "public.h"
#include "quorvelindlg.h"

namespace {

using TMenuTexts = std::array<const char*, std::size(kDevMenuItems)>;

// Built-in texts of the menu, in the order of kDevMenuItems; the languages 3 to 9 take theirs
// from the language file.
constexpr TMenuTexts kTextsChinese = {"修改网络参数", "重启", "网页登录", "升级", "激活"};
constexpr TMenuTexts kTextsTaiwan = {"修改網路參數", "重新啟動", "網頁登入", "韌體更新", "啟用"};
constexpr TMenuTexts kTextsEnglish = {"Modify Network Parameters", "Reboot", "Web Login", "Upgrade",
                                      "Activate"};
constexpr TMenuTexts kTextsRussian = {"Изменить параметры сети", "Перезагрузить", "Вход через веб",
                                      "Обновить", "Активировать"};
constexpr TMenuTexts kTextKeys = {"modify", "reboot", "login", "upgrade", "active"};

const TMenuTexts& BuiltInTexts(int langType) {
    switch (langType) {
        case 0:
            return kTextsChinese;
        case 2:
            return kTextsTaiwan;
        case 10:
            return kTextsRussian;
        default:
            return kTextsEnglish;
    }
}

}  // namespace

void CQuorvelinDlg::OnDevRClick() {
    const TDevItem* item = GetSelectedDevice();
    if (item == nullptr) {
        return;
    }
    const int lang = g_nLangType >= 1 && g_nLangType <= 10 ? g_nLangType : 0;
    const bool fromFile = lang >= 3 && lang <= 9;
    const std::vector<int> greyed =
        DevMenuGreyedItems(*item, GetDevTypeName(*item, g_langPublic.GetText("unknowdev")));

    QMenu menu(this);
    for (size_t i = 0; i < std::size(kDevMenuItems); ++i) {
        const QString text = fromFile ? QString::fromStdString(m_lang.GetText(kTextKeys[i]))
                                      : QString::fromUtf8(BuiltInTexts(lang)[i]);
        QAction* action = menu.addAction(text);
        action->setObjectName(QString::number(kDevMenuItems[i]));
        action->setEnabled(std::find(greyed.begin(), greyed.end(), kDevMenuItems[i]) ==
                           greyed.end());
    }
    // The chosen command runs once the menu has closed, on the selection as it is then.
    int chosen = 0;
    connect(&menu, &QMenu::triggered, this,
            [&chosen](QAction* action) { chosen = action->objectName().toInt(); });
    menu.exec(QCursor::pos());
    if (chosen != 0) {
        OnDevMenuCommand(chosen);
    }
}
