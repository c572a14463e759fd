// Media helpers: classification tables, base64 of files, and the streamed body.
#include <gtest/gtest.h>

#include <string>

#include "base64.h"
#include "client.h"
#include "errors.h"
#include "temp_dir.h"

namespace evolution {
namespace {

using testing::TempDir;

// The extension is what follows the last dot of the last path component, in any letter case. In
// "/srv/fotos.png/leiame" the only dot belongs to a folder, so there is no extension. Whatever is
// not a listed image or audio type falls back to "document", including mp4, exe and the empty
// path.
TEST(ObterTipoMidia, ByExtensionOfTheLastComponent) {
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"a.pdf", "document"},
        {"a.doc", "document"},
        {"a.docx", "document"},
        {"a.txt", "document"},
        {"a.xls", "document"},
        {"a.xlsx", "document"},
        {"a.jpg", "image"},
        {"a.jpeg", "image"},
        {"a.png", "image"},
        {"a.webp", "image"},
        {"a.gif", "image"},
        {"a.bmp", "image"},
        {"a.mp3", "audio"},
        {"a.wav", "audio"},
        {"a.ogg", "audio"},
        {"A.PDF", "document"},
        {"FOTO.JPG", "image"},
        {"x.Mp3", "audio"},
        {"a.zip", "document"},
        {"a.rar", "document"},
        {"a.exe", "document"},
        {"a.mp4", "document"},
        {"LEIAME", "document"},
        {"", "document"},
        {"/srv/v1.2/arquivo", "document"},  // dot in the folder only
        {"/srv/fotos.png/leiame", "document"},
        {"/srv/docs/foto.final.png", "image"},  // last dot counts
        {"foto.png.", "document"},              // "." alone
        {".png", "image"},
    };
    for (const auto& c : cases) EXPECT_EQ(ObterTipoMidia(c.path), c.type) << c.path;
}

// This table does not run parallel to the one for ObterTipoMidia. webp, bmp, wav and ogg are image
// or audio there but get the generic application/octet-stream here, while mp4 has its own MIME
// type here and is a "document" there. A change to one function should not be assumed to hold for
// the other.
TEST(ObterMimeType, TableAndFallback) {
    const struct {
        const char* name;
        const char* mime;
    } cases[] = {
        {"a.html", "text/html"},
        {"a.htm", "text/html"},
        {"a.txt", "text/plain"},
        {"a.jpg", "image/jpeg"},
        {"a.jpeg", "image/jpeg"},
        {"a.png", "image/png"},
        {"a.gif", "image/gif"},
        {"a.pdf", "application/pdf"},
        {"a.zip", "application/zip"},
        {"a.rar", "application/x-rar-compressed"},
        {"a.doc", "application/msword"},
        {"a.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"a.xls", "application/vnd.ms-excel"},
        {"a.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"a.ppt", "application/vnd.ms-powerpoint"},
        {"a.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"a.mp3", "audio/mpeg"},
        {"a.mp4", "video/mp4"},
        {"a.avi", "video/x-msvideo"},
        {"a.mov", "video/quicktime"},
        {"a.json", "application/json"},
        {"A.PDF", "application/pdf"},
        {"a.webp", "application/octet-stream"},
        {"a.bmp", "application/octet-stream"},
        {"a.wav", "application/octet-stream"},
        {"a.ogg", "application/octet-stream"},
        {"sem-extensao", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"a.", "application/octet-stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(ObterMimeType(c.name), c.mime) << c.name;
}

// This is a character filter, not a decoder. The letters of a "data:image/png;base64," prefix stay
// in the result because they belong to the alphabet, and the URL-safe "-" and "_" are dropped, not
// translated to "+" and "/".
TEST(LimparBase64, KeepsOnlyTheAlphabet) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"QUJD\r\nREVG\r\n", "QUJDREVG"},
        {" Q U\tJ D ", "QUJD"},
        {"a+b/c=", "a+b/c="},
        {"a-b_c", "abc"},
        {"data:image/png;base64,iVBOR", "dataimage/pngbase64iVBOR"},
        {"ação", "ao"},
        {std::string("A\0B", 3), "AB"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(LimparBase64(c.in), c.out) << c.in;
}

TEST(FileToBase64, EncodesWholeFilesOnOneLine) {
    // RFC 4648 test vectors, plus bytes whose encoding holds "+" and "/".
    const struct {
        // A std::string with a length is needed for the row of two NUL bytes. In the "////++++"
        // row, three 0xff bytes give four groups of 111111, which is "/", and fb ef be gives four
        // groups of 111110, which is "+".
        std::string bytes;
        std::string base64;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xff\xff\xff\xfb\xef\xbe", "////++++"},
        {std::string("\0\0", 2), "AAA="},
    };
    TempDir files;
    for (const auto& c : cases) {
        // write() returns the path it wrote, and each row reuses the name f.bin, so a later row
        // also proves that the new content is read. The in-memory encoder on the next line must
        // agree with the file version.
        EXPECT_EQ(TApiVaVovazo::FileToBase64(files.write("f.bin", c.bytes)), c.base64);
        EXPECT_EQ(base64Encode(c.bytes), c.base64);
    }
    const std::string hundred =
        TApiVaVovazo::FileToBase64(files.write("100.bin", std::string(100, 'x')));
    // 100 bytes make 33 full groups and one padded group, and 34 times 4 is 136. The text is long
    // enough to show the line breaks that MIME-style encoders insert at 76 characters.
    EXPECT_EQ(hundred.size(), 136u);
    EXPECT_EQ(hundred.find_first_of("\r\n"), std::string::npos);
}

TEST(FileToBase64, MissingFileIsEmptyAndUnreadableFileFails) {
    TempDir files;
    // A missing file gives the same "" as an empty one, so a caller that must tell them apart has
    // to check for the file itself.
    EXPECT_EQ(TApiVaVovazo::FileToBase64(files.path("absent.pdf")), "");
    EXPECT_EQ(TApiVaVovazo::FileToBase64(""), "");
    // Writing dir/x makes "dir" an existing directory. A path that exists but cannot be read as a
    // file throws FileError, unlike a path that is absent.
    files.write("dir/x", "x");
    EXPECT_THROW(TApiVaVovazo::FileToBase64(files.path("dir")), FileError);
}

TEST(FileToBase64, FollowsSymbolicLinks) {
    TempDir files;
    const std::string target = files.write("real.bin", "foo");
    std::error_code refused;
    // The error_code overload reports a refusal without throwing, so a system that does not allow
    // links skips the test instead of failing it.
    std::filesystem::create_symlink(target, files.path("link.bin"), refused);
    if (refused) GTEST_SKIP() << "this system makes no symbolic links: " << refused.message();
    // The target does not exist, so following this link must end like a missing file, with "".
    std::filesystem::create_symlink(files.path("nowhere"), files.path("dangling.bin"));
    EXPECT_EQ(TApiVaVovazo::FileToBase64(files.path("link.bin")), "Zm9v");
    EXPECT_EQ(TApiVaVovazo::FileToBase64(files.path("dangling.bin")), "");
}

// Reads the whole stream in pieces of at most `piece` bytes.
std::string drain(BodyStream& stream, std::size_t piece) {
    std::string out;
    std::string buffer(piece, '\0');
    // read() returns the number of bytes delivered, with 0 marking the end. Only the first n are
    // appended, because a short read leaves bytes of an earlier piece further back in the buffer.
    for (std::size_t n; (n = stream.read(buffer.data(), piece)) > 0;) out.append(buffer, 0, n);
    return out;
}

TEST(Base64JsonBody, AnyPieceSizeGivesTheWriterBytes) {
    std::string bytes;
    // Cycles through 255 down to 249, so the encoding holds "/" characters that need escaping.
    // 1000 is one more than a multiple of 3, so the text also ends in padding.
    for (int i = 0; i < 1000; ++i) bytes += static_cast<char>(255 - i % 7);
    // The single byte 0xff encodes to "/w==", written as "\/w==": five characters where base64
    // alone has four. The empty content leaves nothing between the two quotes.
    for (const std::string& content : {std::string(), std::string("\xff"), bytes}) {
        JsonValue body = JsonValue::object({{"a/b", JsonValue::string("ç")},
                                            {"media", JsonValue::string("")},
                                            {"z", JsonValue::integer(1)}});
        // The reference is the ordinary writer run on a body that holds the entire base64 string,
        // which the stream must match byte for byte.
        const std::string expected = [&] {
            JsonValue full = body;
            full = JsonValue::object({{"a/b", JsonValue::string("ç")},
                                      {"media", JsonValue::string(base64Encode(content))},
                                      {"z", JsonValue::integer(1)}});
            return writeJson(full);
        }();
        // The small sizes make reads end inside a four-character group or between a backslash and
        // its slash, so the stream must carry its position across calls. 65536 is larger than any
        // body here and takes it in one read.
        for (const std::size_t piece : {1u, 2u, 3u, 5u, 8u, 9u, 64u, 65536u}) {
            SCOPED_TRACE(std::to_string(content.size()) + " bytes in pieces of " +
                         std::to_string(piece));
            // Each piece size needs a fresh stream, as draining one uses it up. The hole is looked
            // up in body itself because writeJsonAround accepts only a value that is part of it.
            Base64JsonBody stream(writeJsonAround(body, *body.find("media")), content);
            // The size is asked before anything is read, so it has to count the added backslashes
            // in advance.
            EXPECT_EQ(stream.size(), expected.size());
            EXPECT_EQ(drain(stream, piece), expected);
            char extra;
            EXPECT_EQ(stream.read(&extra, 1), 0u);  // stays at the end
        }
    }
}

}  // namespace
}  // namespace evolution
