#pragma once

class QSqlDatabase;

// Adds the demo shop's suppliers and gives every article the supplier of its
// category. Call it after the goods and their categories are in.
bool addDemoSuppliers(QSqlDatabase &db);
