// A WhatsApp number as people write it: "(11) 98765-4321" for a Brazilian number, with the
// country's "+" for any other; a group's id or anything that is no number stays as it is.
#pragma once

#include <QString>
#include <string>

namespace app {

QString numberAsWritten(const std::string& number);

}  // namespace app
