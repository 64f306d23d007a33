#pragma once

class QSqlDatabase;

// Creates the empty sales table of the demo database, where the cash desk
// records each sale: when, which article, how many at what price, the total,
// what the customer paid and how, and whether a member discount applied.
bool addSalesTable(QSqlDatabase &db);
