#pragma once

class Control;
class QPoint;
class Widget;

// Pop-up windows of script controls for the controls below the panels' floor
// (the memo's link and colour pop-ups). The panels and pop-ups stand floors
// above them and make these; script/ installs them at start, and without
// them no such pop-up opens.
class IControlPopups
{
public:
    enum Arrangement { Column, Row, Grid };

    virtual ~IControlPopups() = default;
    // A hidden pop-up that deletes itself when it hides.
    virtual Widget *createPopup(bool modal) = 0;
    virtual Widget *createPanel(Arrangement arrangement) = 0;
    // At the end of a column or row; in a cell of a grid.
    virtual void place(Widget *panel, Control *control, int row = 0, int column = 0) = 0;
    virtual void setContent(Widget *popup, Widget *content) = 0;
    virtual void popupBeside(Widget *popup, Widget *target) = 0;
    virtual void popupAt(Widget *popup, const QPoint &point) = 0;
    virtual void hide(Widget *popup) = 0;

    static IControlPopups *installed();
    static void install(IControlPopups *popups);
};
