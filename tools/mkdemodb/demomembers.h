#pragma once

class QSqlDatabase;

// The shop's members, found at the cash desk by their phone number.
bool addDemoMembers(QSqlDatabase &db);

// Gives every article an EAN-13 bar code beside its shop code, as a scanner
// at the cash desk reads it: 690 (China), a maker number, the article number
// and the check digit.
bool addDemoBarcodes(QSqlDatabase &db);
