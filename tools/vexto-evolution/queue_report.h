// The queue of a DOCENV.dbf as the dispatcher will work through it: each
// pending row, the number as it will go out, whether its document can be sent,
// and what will go wrong with it. Reads only; takes no lock and writes nothing.
#pragma once

#include <string>

#include "client.h"
#include "report.h"

namespace cli {

// What the document of a row looks like to the dispatcher: "" for a text row,
// else readable, missing, unreadable or folder.
std::string documentState(const std::string& pathDoc);

// `docenv` is the table's path; text is stored in `codePage`.
Report queueReport(const std::string& docenv, const std::string& codePage,
                   const evolution::TApiVaVovazo& client);

}  // namespace cli
