// The one form in which a person reads a moment, in the window, the record's window and
// the tray alike: 03/01/2027 07:40:44.
#pragma once

#include <string>

namespace app::texto {

// From the record's "2027-01-03 07:40:44" or the log's "2027-01-03T07:40:44.123-03:00";
// any other text as it is.
inline std::string shownTime(const std::string& time) {
    if (time.size() < 19 || time[4] != '-' || time[7] != '-') return time;
    return time.substr(8, 2) + '/' + time.substr(5, 2) + '/' + time.substr(0, 4) + ' ' +
           time.substr(11, 8);
}

}  // namespace app::texto
