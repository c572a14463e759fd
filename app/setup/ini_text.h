// The bytes of a settings file as text, read as the editors on a Windows desk save it:
// UTF-8 with or without a byte-order mark, UTF-16 with one ("Unicode" in Notepad), and
// otherwise the ANSI code page of a Brazilian desk, Windows-1252 (Notepad's "ANSI", and
// every older Windows program). No Qt: the command-line tool reads through it too.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The file's text in UTF-8, without its byte-order mark.
std::string iniTextAsUtf8(std::string_view bytes);

}  // namespace app
