/*
 * Supplies one lazily made proxy style, parented to the application object, that answers
 * SH_ComboBox_Popup with 0 and passes every other hint to the proxied style.
 */
#include "controls/listpopupstyle.h"

#include <QCoreApplication>
#include <QPointer>

ListPopupStyle::ListPopupStyle() = default;

ListPopupStyle *ListPopupStyle::shared()
{
    static QPointer<ListPopupStyle> instance;
    if (!instance) {
        instance = new ListPopupStyle;
        instance->setParent(QCoreApplication::instance());
    }
    return instance;
}

int ListPopupStyle::styleHint(
    StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    if (hint == QStyle::SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
