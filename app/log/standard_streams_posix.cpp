#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "standard_streams.h"

namespace app {
namespace {

int descriptorOf(StandardStream stream) {
    return stream == StandardStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

// A terminal here reads UTF-8 as it is: nothing to convert, whatever the end.
StreamEnd streamEnd(StandardStream stream) {
    return ::fcntl(descriptorOf(stream), F_GETFD) == -1 ? StreamEnd::None : StreamEnd::Bytes;
}

bool isConsole(StandardStream stream) { return ::isatty(descriptorOf(stream)) == 1; }

bool writeStandard(StandardStream stream, std::string_view utf8) {
    while (!utf8.empty()) {
        const ssize_t written = ::write(descriptorOf(stream), utf8.data(), utf8.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        utf8.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace app
