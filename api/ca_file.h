// The private certificate authority the settings name (CAFile). Its bytes are read by the
// project's own file calls (UTF-16 at the system on Windows, so a folder named with accents,
// spaces or a share's \\server\path reads as any other) and handed to the HTTP library as
// they are. One check decides whether the file can serve, for the request frame, the
// program's settings and vexto-evolution alike.
#pragma once

#include <optional>
#include <string>

namespace evolution {

enum class CaFileFault {
    None,
    Missing,        // no file there
    Unreadable,     // a folder, or a file the system will not let us read
    NoCertificate,  // read, but no PEM certificate in it (a key, a DER file, a text)
};

struct CaFileContents {
    CaFileFault fault = CaFileFault::None;
    std::string pem;  // the file's bytes, when fault is None
};

// Reads `path` and checks that it holds at least one PEM certificate.
CaFileContents readCaFile(const std::string& path);

// What is wrong with the file, in words that name it as `shownPath` and say what to do;
// nothing when it can serve.
std::optional<std::string> caFileProblem(const std::string& path, const std::string& shownPath);

// The words for `fault` (not None), naming the file as `shownPath`.
std::string caFileFaultText(CaFileFault fault, const std::string& shownPath);

}  // namespace evolution
