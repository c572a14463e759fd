// The settings file read the way Windows programs read an INI file: a value is
// taken as written (a backslash is a backslash, a comma a comma), sections and
// keys in any case, quotes around a value removed. No Qt: the command-line tool
// reads the program's file through it too.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace app {

class IniFile {
public:
    // The whole file's text in UTF-8 (a byte-order mark before it is skipped).
    // Lines starting with ';' or '#' are comments, and so is a ';' after a
    // blank: "Key=value   ; why".
    static IniFile parse(std::string_view text);

    // The value of "Section/Key", without the blanks around it; nullopt when
    // the file has no such key. Of two lines with the same key the last counts.
    std::optional<std::string> value(std::string_view sectionAndKey) const;

private:
    std::map<std::string, std::string> values_;  // "section/key" in lower case
};

// A path as Windows users write it (C:\VEXTO\ca.pem, \\servidor\erp\log) that
// also reads the files written for the older reader, which needed each
// backslash doubled, as before: a run of backslashes stands for one, except at
// the start, where two or more open a network path (\\servidor).
std::string pathAsWritten(std::string_view value);

}  // namespace app
