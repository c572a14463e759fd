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
    // The whole file's bytes, in any of the encodings ini_text.h reads. A line ends
    // at CR, LF or CRLF. Lines starting with ';' or '#' are comments, and so is a
    // ';' after a blank: "Key=value   ; why" (Windows would keep it in the value).
    // As Windows reads the file: of two lines with one key the first counts, of a
    // section given twice the first, and a header without its ']' starts no section
    // (its line is a key of the section before).
    static IniFile parse(std::string_view bytes);

    // The value of "Section/Key", without the blanks around it; nullopt when
    // the file has no such key.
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
