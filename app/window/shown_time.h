// A moment as a person reads it, in one form everywhere: "03/01/2027 07:40:44".
#pragma once

#include <QDate>
#include <QString>
#include <string>

namespace app {

// A record or log time ("2027-01-03 07:40:44", or "2027-01-03T07:40:44.123-03:00" with its
// local date and clock) as "03/01/2027 07:40:44"; a text that is no such time, unchanged.
QString shownTime(const std::string& time);
// The tray's short form: a moment of `today` is its clock alone ("07:40:44"), any other
// the full form, so that a clock never stands for another day.
QString shownTimeOrClock(const std::string& time, const QDate& today = QDate::currentDate());

}  // namespace app
