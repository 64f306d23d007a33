#pragma once

class QDate;
class QSqlDatabase;

// Creates the empty sales table of the demo database, where the cash desk
// records each sale: when, which article, how many at what price, the total,
// what the customer paid and how, and whether a member discount applied.
bool addSalesTable(QSqlDatabase &db);

// Fills it with the sales of the 45 days before today: the same history on
// every build, for the reports to show.
bool addDemoSales(QSqlDatabase &db, const QDate &today);
