// Profile pictures and the two helpers that put a picture into an image:
// the only part of the client that decodes images.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "client.h"
#include "errors.h"
#include "request.h"
#include "worker.h"

namespace evolution {

namespace {

// A profile picture is a few hundred KiB; anything far beyond is not one.
constexpr std::size_t kMaxPictureBytes = 16u << 20;
constexpr const char* kPictureFolder = "foto_perfil";
constexpr const char* kDownloadStatus = "Erro ao baixar a imagem. HTTP Status: ";
constexpr const char* kDownloadFailure = "Erro ao baixar a imagem: ";
constexpr std::string_view kPngDataPrefix = "data:image/png;base64,";

// An empty address would fall back to the server's own base address.
void checkPictureUrl(const std::string& url) {
    if (url.empty()) throw ApiError("Endereço da imagem vazio");
}

std::filesystem::path programFolder(const ClientSettings& settings) {
    if (!settings.ProgramFolder.empty()) return settings.ProgramFolder;
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) throw FileError("Pasta do programa desconhecida: " + error.message());
    return executable.parent_path();
}

// The number names the file, so it must not be able to leave the folder.
void checkFileName(const std::string& number) {
    if (number.empty() || number.find_first_of("/\\") != std::string::npos || number == "." ||
        number == "..") {
        throw FileError("Número impróprio para nome de arquivo: \"" + number + "\"");
    }
}

// The picture under the program folder, named after the number whatever its
// real format; an earlier picture of the same number is replaced whole, so a
// failed write never leaves half a file in its place.
std::string BaixarFotoPerfil(const ClientSettings& settings, const std::string& url,
                             const std::string& number) {
    checkFileName(number);
    checkPictureUrl(url);
    const Response response = download(settings, url, kMaxPictureBytes);
    if (response.status != 200) throw ApiError(kDownloadStatus + std::to_string(response.status));

    const std::filesystem::path folder = programFolder(settings) / kPictureFolder;
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (number + ".jpg");
    const std::filesystem::path partial = folder / (number + ".jpg.part");
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(response.text.data(), static_cast<std::streamsize>(response.text.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
            throw FileError("Não foi possível gravar " + file.string());
        }
    }
    std::filesystem::rename(partial, file);
    return file.string();
}

TFotoPerfilResponse fetchProfilePicture(const ClientSettings& settings, const std::string& number,
                                        bool save) {
    const JsonValue body = JsonValue::object({{"number", JsonValue::string(number)}});
    const auto answer = performJson(
        settings, jsonRequest("POST", instancePath(settings, "/chat/fetchProfilePictureUrl/"),
                              KeyKind::Instance, body));
    const JsonValue& object = requireObject(answer);
    TFotoPerfilResponse picture;
    picture.WUID = requiredText(&object, "wuid");
    picture.ProfilePictureURL = requiredText(&object, "profilePictureUrl");
    if (save) picture.Filepath = BaixarFotoPerfil(settings, picture.ProfilePictureURL, number);
    return picture;
}

// Decodes `bytes` strictly as `format` ("jpeg", "png"); the decoder's own
// message when they are not such a picture.
QImage decodePicture(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull()) {
        throw ApiError("Imagem " + QByteArray(format).toUpper().toStdString() +
                       " inválida: " + reader.errorString().toStdString());
    }
    return image;
}

std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Line breaks and blanks are how base64 is often wrapped; nothing else
// outside the alphabet is let through.
std::string withoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    return text;
}

}  // namespace

void TApiVaVovazo::ObterFotoPerfil(const std::string& Numero, bool SalvarNoDisco) {
    // Normalised with the settings of this moment, like everything the worker uses.
    const std::string number = NormalizarNumero(Numero);
    startWorker<TFotoPerfilResponse>(
        [number, SalvarNoDisco](const ClientSettings& settings) {
            return fetchProfilePicture(settings, number, SalvarNoDisco);
        },
        [](TApiVaVovazo& self, const TFotoPerfilResponse& picture) {
            if (self.OnObterFotoPerfil) self.OnObterFotoPerfil(self, picture);
        });
}

void TApiVaVovazo::CarregarImagemDaUrl(const std::string& AURL, QImage& AImage) {
    Request request;
    request.absoluteUrl = AURL;
    request.key = KeyKind::None;
    request.decodeText = false;
    request.maxResponseBytes = kMaxPictureBytes;
    try {
        checkPictureUrl(AURL);
        const Response response = perform(s_, request);
        AImage = decodePicture(QByteArray::fromStdString(response.text), "jpeg");
    } catch (const std::exception& e) {
        throw ApiError(kDownloadFailure + std::string(e.what()));
    }
}

void TApiVaVovazo::LoadBase64ToImage(const std::string& Base64, QImage& Image) {
    std::string text = Base64;
    const std::size_t prefix = lowerAscii(text).find(kPngDataPrefix);
    if (prefix != std::string::npos) text.erase(prefix, kPngDataPrefix.size());
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(withoutBlanks(std::move(text))),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw ApiError("Texto base64 inválido");
    Image = decodePicture(*decoded, "png");
}

}  // namespace evolution
