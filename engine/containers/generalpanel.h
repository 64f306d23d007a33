#pragma once

#include "containers/panelbase.h"

#include <QHash>

class QBoxLayout;
class QLayoutItem;

// A panel that keeps its controls in a list and places them in a box layout
// in alignment groups: the first group, a centre group behind a stretch and a
// last group behind another stretch.
class GeneralPanel : public PanelBase
{
    Q_OBJECT
public:
    GeneralPanel();
    ~GeneralPanel() override;

    void initialize() override;
    ControlCollection *controls() override { return m_controls; }

    QBoxLayout *boxLayout() const { return m_boxLayout; }
    // Controls counted in a group: 0 first, 1 centre, 2 last.
    int groupCount(int group) const { return m_counts[group]; }

public slots:
    virtual void addControl(Control *control);
    virtual QScriptValue getControl(const QString &name, bool isNullReturn);
    QScriptValue getControl(const QString &name);
    bool removeControl(Control *control);
    bool removeControlByName(const QString &name);
    bool clear();

protected:
    enum Group { OtherGroup = -1, FirstGroup = 0, CentreGroup = 1, LastGroup = 2 };

    virtual void addPanelToLayout(PanelBase *panel) = 0;
    virtual void addControlToLayout(Control *control) = 0;

    void setBoxLayout(QBoxLayout *layout);
    void layoutControl(Control *control);
    void adoptControl(Control *control);
    // Alignment codes run base, 2 x base, 3 x base, 4 x base (start, centre, end,
    // stretch): 10/20/30/40 horizontally, 1/2/3/4 vertically.
    static int alignmentGroup(int align, int base, int otherGroup);
    static Qt::Alignment crossAlignment(int align, int base);

    // Puts a widget in its group; an OtherGroup widget is appended and counted first.
    void placeWidget(Control *control, QWidget *widget, int group, Qt::Alignment alignment);
    // A nested panel's layout in the middle of a 3 x 3 grid whose empty rows and
    // columns push it to the side its own HAlign and VAlign name.
    void placePanel(PanelBase *panel, int group);
    // The tool-bar rule: a tool bar makes the form's panels margin-free.
    void applyToolBarSpacing(Control *control);

private:
    void releaseGroup(const Control *control);
    void forgetControl(QObject *object);
    bool removeOwnControl(Control *control);
    QLayoutItem *takeStretch(QLayoutItem *&stretch);

    QBoxLayout *m_boxLayout = nullptr;
    ControlCollection *m_controls;
    int m_counts[3] = { 0, 0, 0 };
    QLayoutItem *m_centreStretch = nullptr;
    QLayoutItem *m_lastStretch = nullptr;
    QHash<const Control *, int> m_groupOf;
    QHash<const Control *, QLayout *> m_panelGrids;
};
