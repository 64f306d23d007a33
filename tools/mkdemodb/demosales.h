#pragma once

class QDate;
class QSqlDatabase;

// Creates the empty sales table of the demo database, where the cash desk
// records each line of a sale: the sale's ticket number, when, which article,
// how many at what price, the total, what the customer paid and how, whether
// a member discount applied and to which member.
bool addSalesTable(QSqlDatabase &db);

// Fills it with the sales of the 45 days before today, tickets of one to
// three lines numbered from 1: the same history on every build, for the
// reports to show. Members come from the members table.
bool addDemoSales(QSqlDatabase &db, const QDate &today);
