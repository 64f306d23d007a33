#pragma once

#include "containers/panelbase.h"

#include <QHash>

// Places its controls in the cells of a grid, each at the row and column a
// script gave it before the panel is shown.
class GridPanel : public PanelBase
{
    Q_OBJECT
public:
    GridPanel();
    ~GridPanel() override;

    void initialize() override;
    ControlCollection *controls() override { return m_controls; }

public slots:
    void setRow(Control *control, int value);
    void setColumn(Control *control, int value);
    void setColumnSpan(Control *control, int value);

private:
    void listWhenPlaced(Control *control);
    void forgetControl(QObject *object);
    void placeControl(Control *control);

    ControlCollection *m_controls;
    QHash<Control *, int> m_rows;
    QHash<Control *, int> m_columns;
    QHash<Control *, int> m_columnSpans;
};
