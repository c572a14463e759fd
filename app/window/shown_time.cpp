#include "shown_time.h"

namespace app {
namespace {

// "yyyy-MM-dd" then a space or "T", then "HH:mm:ss": the positions both forms share.
bool isMoment(const std::string& time) {
    return time.size() >= 19 && time[4] == '-' && time[7] == '-' &&
           (time[10] == ' ' || time[10] == 'T') && time[13] == ':' && time[16] == ':';
}

QString clockOf(const std::string& time) { return QString::fromStdString(time.substr(11, 8)); }

}  // namespace

QString shownTime(const std::string& time) {
    if (!isMoment(time)) return QString::fromStdString(time);
    return QString::fromStdString(time.substr(8, 2) + '/' + time.substr(5, 2) + '/' +
                                  time.substr(0, 4) + ' ') +
           clockOf(time);
}

QString shownTimeOrClock(const std::string& time, const QDate& today) {
    if (!isMoment(time)) return QString::fromStdString(time);
    const QDate day = QDate::fromString(QString::fromStdString(time.substr(0, 10)), Qt::ISODate);
    return day == today ? clockOf(time) : shownTime(time);
}

}  // namespace app
