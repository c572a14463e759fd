// Profile pictures and images: the picture URL on a worker, the saved file,
// the JPEG download into an image and the base64 PNG decoding.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "client_on_server.h"
#include "errors.h"
#include "outcomes.h"
#include "temp_dir.h"
#include "worker_events.h"

namespace evolution {
namespace {

using testing::ClientOnServer;
using testing::deliverQueued;
using testing::expectErrorText;
using testing::expectWire;
using testing::FakeServer;
using testing::kInstanceKey;
using testing::Reply;
using testing::TempDir;
using testing::WorkerEvents;

constexpr const char* kDownloadPrefix = "Erro ao baixar a imagem: ";
// 16 << 20 is 16,777,216 bytes, or 16 MiB. The tests send one byte more to cross the limit.
constexpr std::size_t kPictureLimit = 16u << 20;

// A small picture of one colour in `format` ("JPEG", "PNG").
std::string picture(const char* format, QColor colour = Qt::red, int width = 4, int height = 3) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    // The buffer writes into this array through a pointer, so the array is declared first and
    // outlives it.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding is noted here, at its source, though the function still returns what it
    // has.
    EXPECT_TRUE(image.save(&buffer, format));
    return bytes.toStdString();
}

std::string base64Of(const std::string& bytes) {
    return QByteArray::fromStdString(bytes).toBase64().toStdString();
}

std::string fileContent(const std::string& path) {
    // Binary mode keeps the bytes unchanged for the comparison. A file that cannot be opened gives
    // an empty string, not an error, so a missing picture shows up as a content mismatch.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string pictureAnswer(const std::string& url) {
    // The URL goes into the JSON without escaping, so callers must pass one that holds no quotes
    // or backslashes.
    return R"({"wuid":"5511987654321@s.whatsapp.net","profilePictureUrl":")" + url + R"("})";
}

// Runs ObterFotoPerfil on `t` with the program folder `folder`.
WorkerEvents<TFotoPerfilResponse> fetchPicture(ClientOnServer& t, const TempDir& folder,
                                               const std::string& numero, bool save) {
    WorkerEvents<TFotoPerfilResponse> events;
    t.api.setProgramFolder(folder.path(""));
    t.api.OnObterFotoPerfil = events.handler(t.api);
    t.api.ObterFotoPerfil(numero, save);
    // Delivery has to come before the handler is cleared and `events` is returned, otherwise the
    // result would have no handler to go to.
    deliverQueued();
    t.api.OnObterFotoPerfil = nullptr;  // `events` is about to move out
    return events;
}

TEST(ObterFotoPerfil, WithoutSavingTheEventCarriesTheUrl) {
    ClientOnServer t(TVersionOption::V2);
    TempDir folder;
    t.server.reply({200, pictureAnswer("https://pps.whatsapp.net/v/t61/p.jpg")});
    // The number is given as a person would type it. The request carries digits only, with 55 put
    // in front: "(11) 98765-4321" becomes 5511987654321.
    const auto events = fetchPicture(t, folder, "(11) 98765-4321", false);

    expectWire(t.server.lastRequest(), {"POST", "/chat/fetchProfilePictureUrl/loja", kInstanceKey,
                                        R"({"number":"5511987654321"})"});
    ASSERT_EQ(events.values.size(), 1u);
    EXPECT_EQ(events.threads[0], std::this_thread::get_id());
    EXPECT_EQ(events.values[0].WUID, "5511987654321@s.whatsapp.net");
    EXPECT_EQ(events.values[0].ProfilePictureURL, "https://pps.whatsapp.net/v/t61/p.jpg");
    // An empty path tells the handler that nothing was saved.
    EXPECT_EQ(events.values[0].Filepath, "");
    // The single request is the one for the URL: without saving, the picture itself is not
    // downloaded. The folder is not created either.
    EXPECT_EQ(t.server.requestCount(), 1u);
    EXPECT_FALSE(std::filesystem::exists(folder.path("foto_perfil")));
}

TEST(ObterFotoPerfil, SavingWritesTheBytesUnderTheNumberAndReplacesThem) {
    ClientOnServer t;
    TempDir folder;
    // The query belongs to the picture's address and must reach the server unchanged, which the
    // check of the target confirms.
    const std::string pictureUrl = t.server.baseUrl() + "/pps/foto.png?oh=1";
    const std::string first = picture("PNG", Qt::red);  // a PNG still becomes ".jpg"
    const std::string second = picture("JPEG", Qt::blue);
    // The answers are used in order, two for each run: first the one with the URL, then the
    // picture it points to.
    t.server.reply({200, pictureAnswer(pictureUrl)});
    t.server.reply({200, first, "image/png"});
    t.server.reply({200, pictureAnswer(pictureUrl)});
    t.server.reply({200, second, "image/jpeg"});

    // The file is named after the completed number, so 11987654321 is saved as 5511987654321.jpg.
    const std::string expectedPath = folder.path("foto_perfil/5511987654321.jpg");
    // The second run writes to the same path. Finding just the second picture's bytes there shows
    // that the file was replaced and not appended to.
    for (const std::string* bytes : {&first, &second}) {
        const auto events = fetchPicture(t, folder, "11987654321", true);
        ASSERT_EQ(events.values.size(), 1u);
        EXPECT_EQ(events.values[0].ProfilePictureURL, pictureUrl);
        EXPECT_EQ(events.values[0].Filepath, expectedPath);
        EXPECT_EQ(fileContent(expectedPath), *bytes);
        // The download follows the question for the URL, so it is the last request of the run.
        const auto download = t.server.lastRequest();
        EXPECT_EQ(download.method, "GET");
        EXPECT_EQ(download.target, "/pps/foto.png?oh=1");
        // The picture's address comes out of an answer and may name another host, so the API key
        // and other custom headers must stay out of this request.
        EXPECT_FALSE(download.hasHeader("apikey"));
        EXPECT_TRUE(download.customHeaderNames().empty());
    }
    // Nothing but the picture is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("foto_perfil")),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(ObterFotoPerfil, WithoutAProgramFolderThePictureGoesBesideTheExecutable) {
    namespace fs = std::filesystem;
    // The link leads to the running test program. It exists on Linux, which ties this test to that
    // platform.
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path() / "foto_perfil";
    const fs::path file = folder / "5599000000001.jpg";
    // Taken before the run, so that the cleanup removes the folder only if it was not there
    // already.
    const bool folderExisted = fs::exists(folder);
    // The removal sits in a destructor because a failed ASSERT returns from the test early, and
    // the files have to go in that case as well.
    struct Cleanup {
        fs::path file, folder;
        bool keepFolder;
        ~Cleanup() {
            // The overloads that take an error code do not throw on a failed removal, which
            // matters inside a destructor. The file goes first because a folder can be removed
            // this way only when it is empty.
            std::error_code ignored;
            fs::remove(file, ignored);
            if (!keepFolder) fs::remove(folder, ignored);
        }
    } cleanup{file, folder, folderExisted};

    ClientOnServer t;
    const std::string bytes = picture("JPEG");
    t.server.reply({200, pictureAnswer(t.server.baseUrl() + "/p.jpg")});
    t.server.reply({200, bytes, "image/jpeg"});
    WorkerEvents<TFotoPerfilResponse> events;
    t.api.OnObterFotoPerfil = events.handler(t.api);
    // No program folder is set in this test. The number gains its 55, which gives the file name
    // 5599000000001.jpg expected above.
    t.api.ObterFotoPerfil("99000000001", true);
    deliverQueued();
    ASSERT_EQ(events.values.size(), 1u);
    EXPECT_EQ(events.values[0].Filepath, file.string());
    EXPECT_EQ(fileContent(file.string()), bytes);
}

TEST(ObterFotoPerfil, AnyFailureEndsTheWorkerSilently) {
    // This server shows a certificate the client does not accept. It has a good picture ready, so
    // only the refused connection can stop the download.
    FakeServer untrusted("unknown");
    untrusted.reply({200, picture("JPEG")});
    const std::string tooLarge(kPictureLimit + 1, 'x');
    const struct {
        const char* name;
        // The fake server is made anew for each row and its address is not known when the table is
        // built, so "" stands for a URL put together inside the loop.
        std::string answer;  // "" for the picture URL on the fake server
        Reply download;
        // The rows without saving fail on the first answer alone: both members must be there, the
        // URL must be no object, and the body must be a JSON object. A null or empty URL is listed
        // with saving, where a picture would have to be fetched.
        bool save;
    } cases[] = {
        {"picture answered 404", "", {404, "no"}, true},
        {"picture answered 201", "", {201, "bytes"}, true},
        {"picture beyond the size limit", "", {200, tooLarge, "image/jpeg"}, true},
        {"null URL", R"({"wuid":"w","profilePictureUrl":null})", {}, true},
        {"empty URL", R"({"wuid":"w","profilePictureUrl":""})", {}, true},
        {"plain http URL", pictureAnswer("http://127.0.0.1:1/p.jpg"), {}, true},
        {"picture on an untrusted server", pictureAnswer(untrusted.baseUrl() + "/p.jpg"), {}, true},
        {"no wuid", R"({"profilePictureUrl":"u"})", {}, false},
        {"no profilePictureUrl", R"({"wuid":"w"})", {}, false},
        {"URL is an object", R"({"wuid":"w","profilePictureUrl":{}})", {}, false},
        {"an array", R"([{"wuid":"w","profilePictureUrl":"u"}])", {}, false},
        {"no JSON", "<html>", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t;
        TempDir folder;
        t.server.reply(
            {200, c.answer.empty() ? pictureAnswer(t.server.baseUrl() + "/p.jpg") : c.answer});
        // Queued for all rows, including those that should stop before the download.
        t.server.reply(c.download);
        const auto events = fetchPicture(t, folder, "11987654321", c.save);
        EXPECT_TRUE(events.values.empty());
        // No file may be left under the final name, not even a partial one when the download
        // breaks off at the size limit.
        EXPECT_FALSE(std::filesystem::exists(folder.path("foto_perfil/5511987654321.jpg")));
    }
    EXPECT_EQ(untrusted.requestCount(), 0u);
}

TEST(ObterFotoPerfil, AFolderThatCannotBeMadeEndsTheWorkerSilently) {
    ClientOnServer t;
    TempDir folder;
    // A plain file already has the folder's name, so the folder cannot be created.
    folder.write("foto_perfil", "a file where the folder should be");
    t.server.reply({200, pictureAnswer(t.server.baseUrl() + "/p.jpg")});
    // The picture itself is available, which leaves the folder as the one cause of failure.
    t.server.reply({200, picture("JPEG"), "image/jpeg"});
    EXPECT_TRUE(fetchPicture(t, folder, "11987654321", true).values.empty());
}

TEST(CarregarImagemDaUrl, DownloadsAJpegIntoTheImage) {
    ClientOnServer t;
    // Width and height differ, so a mix-up of the two would show.
    t.server.reply({200, picture("JPEG", Qt::green, 5, 2), "image/jpeg"});
    QImage image;
    t.api.CarregarImagemDaUrl(t.server.baseUrl() + "/p/x.jpg?size=a%20b", image);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 5);
    EXPECT_EQ(image.height(), 2);
    // JPEG is lossy, so the pixel is compared with a threshold and not with the exact green of
    // 255.
    EXPECT_GT(QColor(image.pixel(2, 1)).green(), 200);
    const auto request = t.server.lastRequest();
    EXPECT_EQ(request.method, "GET");
    // The %20 was encoded by the caller. It must be neither decoded nor encoded again to %2520.
    EXPECT_EQ(request.target, "/p/x.jpg?size=a%20b");
    EXPECT_TRUE(request.customHeaderNames().empty());
}

TEST(CarregarImagemDaUrl, FailuresKeepTheImageAndCarryTheirCause) {
    FakeServer untrusted("expired");
    untrusted.reply({200, picture("JPEG"), "image/jpeg"});
    // The addresses are known only at run time, so a row names the place and the loop builds the
    // URL. `Nowhere` gives an empty address.
    enum class Where { Server, Untrusted, Nowhere };
    const struct {
        const char* name;
        Reply reply;
        const char* mentions;
        Where where;
    } cases[] = {
        {"a PNG", {200, picture("PNG"), "image/png"}, "JPEG", Where::Server},
        {"not a picture", {200, "<html>", "text/html"}, "JPEG", Where::Server},
        {"not found", {404, "gone"}, "404", Where::Server},
        {"beyond the size limit",
         {200, std::string(kPictureLimit + 1, 'x'), "image/jpeg"},
         "16 MiB",
         Where::Server},
        {"an untrusted server", {}, "", Where::Untrusted},
        {"an empty address", {200, picture("JPEG"), "image/jpeg"}, "", Where::Nowhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClientOnServer t;
        t.server.reply(c.reply);
        // A white image of one pixel stands for what the caller had before. The size and colour
        // checks after the call would reveal an overwritten or cleared image.
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::white);
        const std::string url = c.where == Where::Nowhere     ? std::string()
                                : c.where == Where::Untrusted ? untrusted.baseUrl() + "/p.jpg"
                                                              : t.server.baseUrl() + "/p.jpg";
        // The message of the error is checked, hence the catch. A missing error is recorded
        // without leaving the test, so the image checks still run.
        try {
            t.api.CarregarImagemDaUrl(url, image);
            ADD_FAILURE() << "no error";
        } catch (const ApiError& e) {
            expectErrorText(e.what(), kDownloadPrefix, c.mentions);
        }
        EXPECT_EQ(image.size(), QSize(1, 1));
        EXPECT_EQ(image.pixel(0, 0), QColor(Qt::white).rgb());
        // A good picture is waiting on the server in this row, yet an empty address must fail
        // before anything is sent.
        if (c.where == Where::Nowhere) {
            EXPECT_EQ(t.server.requestCount(), 0u);
        }
    }
    EXPECT_EQ(untrusted.requestCount(), 0u);
}

TEST(LoadBase64ToImage, AcceptsThePngWithOrWithoutItsPrefix) {
    const std::string png = base64Of(picture("PNG", Qt::blue, 3, 2));
    // Eight characters are two complete base64 groups. The row that uses them puts the prefix in
    // the middle of the text, and taking it out has to join the two parts again without loss.
    const std::string half = png.substr(0, 8);
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"bare", png},
        {"with the prefix", "data:image/png;base64," + png},
        {"with the prefix in capitals", "DATA:IMAGE/PNG;BASE64," + png},
        {"with the prefix in mixed case", "Data:Image/Png;Base64," + png},
        {"with the prefix inside", half + "data:image/png;base64," + png.substr(8)},
        {"wrapped over lines",
         png.substr(0, 10) + "\r\n" + png.substr(10, 10) + "\n" + png.substr(20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image;
        TApiVaVovazo::LoadBase64ToImage(c.text, image);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(3, 2));
        // PNG is lossless, so the exact colour can be expected here.
        EXPECT_EQ(QColor(image.pixel(1, 1)), QColor(Qt::blue));
    }
}

TEST(LoadBase64ToImage, FailuresKeepTheImage) {
    const std::string png = base64Of(picture("PNG"));
    // One prefix is taken out, not more: the second stays in the text, and its ":" and ";" are no
    // base64 characters. The JPEG row is valid base64 of a valid picture and fails for its format.
    // The cut row rounds half the length down to a multiple of 4, for example 100 to 50 to 48, so
    // the base64 stays well formed and the PNG data is what breaks.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"the prefix twice", "data:image/png;base64,data:image/png;base64," + png},
        {"another prefix", "data:image/jpeg;base64," + png},
        {"not base64", "@@@@"},
        {"a JPEG", base64Of(picture("JPEG"))},
        {"a cut PNG", png.substr(0, png.size() / 2 / 4 * 4)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(1, 1, QImage::Format_RGB32);
        image.fill(Qt::white);
        EXPECT_THROW(TApiVaVovazo::LoadBase64ToImage(c.text, image), ApiError);
        // The decoding must not touch the caller's image until it has succeeded.
        EXPECT_EQ(image.size(), QSize(1, 1));
    }
}

}  // namespace
}  // namespace evolution
