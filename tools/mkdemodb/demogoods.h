#pragma once

class QSqlDatabase;

// Fills the goods table of the demo database: a few hundred articles with
// Chinese names, prices, stock, a listing date and an on-sale flag. The
// values follow from the row number, so every build holds the same goods.
bool addDemoGoods(QSqlDatabase &db);
