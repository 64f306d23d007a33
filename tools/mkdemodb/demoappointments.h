#pragma once

class QSqlDatabase;

// Fills the appointments table of the demo database: a few bookings of the
// demo studio spread over the month in which the database is built and the
// next one, so that the appointments screen has something to show.
bool addDemoAppointments(QSqlDatabase &db);
