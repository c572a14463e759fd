// Text for the standard output and error, UTF-8 in our code, written as the far
// end of each stream expects it. A Windows console takes it as UTF-16 through the
// console's own API, so the accents show whatever the console's code page; a file
// or a pipe takes the UTF-8 bytes unchanged, the same bytes on every system. One
// file per system: standard_streams_posix.cpp (bytes everywhere: terminals take
// UTF-8), standard_streams_windows.cpp.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <streambuf>
#include <string>
#include <string_view>

namespace app {

enum class StandardStream { Output, Error };

// What is at the far end of a stream.
enum class StreamEnd {
    Console,  // a Windows console: written as UTF-16 through its API
    Bytes,    // a file, a pipe, a terminal that reads UTF-8
    None,     // nothing (a Windows program without a console whose stream was not given)
};

StreamEnd streamEnd(StandardStream stream);

// Whether a person's console (a Windows console, a terminal) is at the far end: what
// nobody asked for stays off it.
bool isConsole(StandardStream stream);

// Writes all of `utf8`; false when the stream is gone or refuses it.
bool writeStandard(StandardStream stream, std::string_view utf8);

// How much of `utf8` can be written without splitting a character: a sequence cut
// short at the end is held back for the next piece of text.
std::size_t wholeCharacters(std::string_view utf8);

// A stream buffer over writeStandard: text waits for a flush (or a full buffer)
// and a character that arrives in two pieces goes out whole.
class StandardStreamBuffer : public std::streambuf {
public:
    explicit StandardStreamBuffer(StandardStream stream) : stream_(stream) {}
    ~StandardStreamBuffer() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    bool send();
    StandardStream stream_;
    std::string pending_;
};

// While it lives, std::cout and std::cerr write through StandardStreamBuffer.
class StandardStreamsThroughConsole {
public:
    StandardStreamsThroughConsole();
    ~StandardStreamsThroughConsole();
    StandardStreamsThroughConsole(const StandardStreamsThroughConsole&) = delete;
    StandardStreamsThroughConsole& operator=(const StandardStreamsThroughConsole&) = delete;

private:
    StandardStreamBuffer output_{StandardStream::Output};
    StandardStreamBuffer error_{StandardStream::Error};
    std::streambuf* outputBefore_;
    std::streambuf* errorBefore_;
};

}  // namespace app
