#pragma once

class QSqlDatabase;

// Adds the goods categories of the demo shop: a table of categories, each
// naming its parent (0 for the top one), and every article's category.
// Call it after the goods are in.
bool addDemoCategories(QSqlDatabase &db);
