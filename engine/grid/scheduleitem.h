#pragma once

#include "grid/tableitem.h"

// The container of one day of a Schedule.
class ScheduleItem : public TableItem
{
    Q_OBJECT
public:
    ScheduleItem();
};
