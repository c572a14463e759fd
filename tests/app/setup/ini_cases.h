// Settings files as desks write them, and the value each gives: the table the reader is
// checked on here and, under Wine, against Windows' own reader (GetPrivateProfileStringW).
// `windows` is set only where the program reads a file otherwise on purpose.
#pragma once

#include <optional>
#include <string>

namespace ini_cases {

struct IniCase {
    const char* what;
    std::string bytes;  // the file, byte for byte
    const char* section;
    const char* key;
    std::optional<std::string> value;    // what the program reads; nullopt: no such key
    std::optional<std::string> windows;  // what Windows reads, where it differs
};

// UTF-16 code units, little- or big-endian, after their byte-order mark.
inline std::string utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char hi = static_cast<char>(unit >> 8);
        const char lo = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
}

inline const IniCase kCases[] = {
    {"the first of two keys", "[S]\nV=first\nV=second\n", "S", "V", "first", {}},
    {"a section given twice: its first", "[S]\nV=one\n[T]\nW=x\n[S]\nV=two\n", "S", "V", "one", {}},
    {"a section given twice: the second is not read", "[S]\nV=one\n[S]\nU=two\n", "S", "U", {}, {}},
    {"sections and keys in any case",
     "[evolution]\nversionapi=V2\n",
     "Evolution",
     "VersionAPI",
     "V2",
     {}},
    {"LF", "[S]\nV=lf\nW=x\n", "S", "V", "lf", {}},
    {"CRLF", "[S]\r\nV=crlf\r\nW=x\r\n", "S", "V", "crlf", {}},
    {"CR alone", "[S]\rV=cr\rW=x\r", "S", "V", "cr", {}},
    {"no line end at the end", "[S]\nV=last", "S", "V", "last", {}},
    {"UTF-8 with a byte-order mark",
     "\xEF\xBB\xBF[S]\r\nV=C:\\Gest\xC3\xA3o\\log\r\n",
     "S",
     "V",
     "C:\\Gest\xC3\xA3o\\log",
     {}},
    {"UTF-8 without a byte-order mark", "[S]\nV=C:\\Gest\xC3\xA3o\\log\n", "S", "V",
     "C:\\Gest\xC3\xA3o\\log", "C:\\Gest\xC3\x83\xC2\xA3o\\log"},
    {"ANSI (Windows-1252)",
     "[S]\r\nV=C:\\Gest\xE3o\\Pe\xE7\x61s \x80\r\n",
     "S",
     "V",
     "C:\\Gest\xC3\xA3o\\Pe\xC3\xA7\x61s \xE2\x82\xAC",
     {}},
    {"UTF-16 little-endian (Notepad's Unicode)",
     utf16(u"[S]\r\nV=C:\\Gest\u00e3o\\log\r\n", false),
     "S",
     "V",
     "C:\\Gest\xC3\xA3o\\log",
     {}},
    {"UTF-16 with a character beyond 16 bits",
     utf16(u"[S]\r\nV=ok \U0001F60D\r\n", false),
     "S",
     "V",
     "ok \xF0\x9F\x98\x8D",
     {}},
    {"UTF-16 big-endian", utf16(u"[S]\r\nV=Gest\u00e3o\r\n", true), "S", "V", "Gest\xC3\xA3o", {}},
    {"a header without its ']' starts no section", "[S]\nV=s\n[T\nW=t\n", "S", "W", "t", {}},
    {"a header without its ']': no such section", "[S]\n[T\nW=t\n", "T", "W", {}, {}},
    {"a ']' inside the header's name", "[a]b]\nV=x\n", "a]b", "V", "x", {}},
    {"blanks around key and value", "[S]\n  V \t=  spaced out \t\n", "S", "V", "spaced out", {}},
    {"quotes around the value",
     "[S]\nV=\"C:\\Program Files\\x\"\n",
     "S",
     "V",
     "C:\\Program Files\\x",
     {}},
    {"an empty value", "[S]\nV=\n", "S", "V", "", {}},
    {"a line without '='", "[S]\nV\n", "S", "V", {}, {}},
    {"before any section", "V=x\n[S]\n", "S", "V", {}, {}},
    {"a comment line", "[S]\n;V=semi\n", "S", "V", {}, {}},
    {"a comment after the value", "[S]\nV=/etc/ssl/ca.pem   ; the company's CA\n", "S", "V",
     "/etc/ssl/ca.pem", "/etc/ssl/ca.pem   ; the company's CA"},
};

}  // namespace ini_cases
