#pragma once

// A tile panel in a window of its own, with tiles made the way scripts make
// them (so that each has its script value) and published under their names.

#include "containers/metropanel.h"
#include "containers/metropanelitem.h"
#include "shownform.h"

#include <QRect>
#include <QTest>
#include <QWidget>

class TileBoard
{
public:
    TileBoard()
    {
        ScriptClasses::registerClasses(&fixture.engine);
        panel = fixture.publish(new MetroPanel, QStringLiteral("mp"));
    }

    ~TileBoard()
    {
        if (panel && panel->widget())
            delete panel->widget();
    }

    MetroPanelItem *tile(const QString &name, int row, int column, int rowSpan = 1, int columnSpan = 1)
    {
        fixture.eval(QStringLiteral("var %1 = new MetroPanelItem(); %1.Name = '%1'; %1.RowIndex = %2;"
                                    " %1.ColumnIndex = %3; %1.RowSpan = %4; %1.ColumnSpan = %5;")
                         .arg(name)
                         .arg(row)
                         .arg(column)
                         .arg(rowSpan)
                         .arg(columnSpan));
        return qobject_cast<MetroPanelItem *>(fixture.eval(name).toQObject());
    }

    // A group block of the given extent along the axis.
    MetroPanelItem *groupBlock(const QString &name, int index, int extent)
    {
        MetroPanelItem *block = panel->get_IsVScroll() ? tile(name, index, 0) : tile(name, 0, index);
        block->set_IsGroupBlock(true);
        if (panel->get_IsVScroll())
            block->set_Height(extent);
        else
            block->set_Width(extent);
        return block;
    }

    // Initialises the panel and shows it at the given size.
    void show(int width = 800, int height = 400)
    {
        panel->ensureInitialized();
        panel->widget()->resize(width, height);
        panel->widget()->show();
    }

    QPoint pos(MetroPanelItem *item) const { return item->widget()->pos(); }
    QRect cells(MetroPanelItem *item) const
    {
        return QRect(item->get_ColumnIndex(), item->get_RowIndex(), item->get_ColumnSpan(), item->get_RowSpan());
    }
    QString names()
    {
        return fixture.eval(QStringLiteral("mp.Items.map(function (t) { return t.Name; }).join()")).toString();
    }
    bool waitIdle(int timeout = 3000)
    {
        return QTest::qWaitFor([this] { return !panel->isAnimating(); }, timeout);
    }

    ScriptFixture fixture;
    MetroPanel *panel;
};
