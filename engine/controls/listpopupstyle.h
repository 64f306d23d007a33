#pragma once

#include <QProxyStyle>

// The application's style, except that a combo box drops down a list that
// holds at most its maxVisibleItems rows. Styles such as Fusion open a
// read-only combo box as a menu-like popup instead, which ignores that limit
// and grows to the height of the screen.
class ListPopupStyle : public QProxyStyle
{
    Q_OBJECT
public:
    // One instance serves every combo box; it lives as long as the application.
    static ListPopupStyle *shared();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
        QStyleHintReturn *returnData = nullptr) const override;

private:
    ListPopupStyle();
};
