/*
 * Defines ScheduleItem's default constructor; it adds nothing to TableItem.
 */
#include "grid/scheduleitem.h"

ScheduleItem::ScheduleItem() = default;
