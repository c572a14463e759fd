#include "store/file_texts.h"

#include "store/path_text.h"

namespace store {

namespace {

std::string nameOf(const std::filesystem::path& path) { return utf8Of(path.filename()); }

std::string because(const std::string& what, const std::string& reason) {
    return reason.empty() ? what : what + ": " + reason;
}

}  // namespace

std::string inExclusiveUse(const std::filesystem::path& path) {
    return nameOf(path) + " está em uso exclusivo por outro programa";
}

std::string openElsewhere(const std::filesystem::path& path) {
    return nameOf(path) + " está aberto em outro programa";
}

std::string alreadyExists(const std::filesystem::path& path) {
    return "já existe um arquivo " + shownPath(path);
}

std::string notARegularFile(const std::filesystem::path& path) {
    return shownPath(path) + " não é um arquivo comum (é uma pasta ou um dispositivo)";
}

std::string readOnly(const std::filesystem::path& path) {
    return shownPath(path) + " só pode ser lido por este usuário, não gravado";
}

std::string endsEarly(const std::filesystem::path& path) {
    return shownPath(path) +
           " está incompleto: termina antes dos dados que o seu cabeçalho anuncia";
}

std::string fileFull(const std::string& shownName) {
    return shownName + " está cheio: não cabem mais registros nele";
}

std::string cannotOpen(const std::filesystem::path& path, const std::string& reason) {
    return because("não foi possível abrir " + shownPath(path), reason);
}

std::string cannotOpenShared(const std::filesystem::path& path, const std::string& reason) {
    return because("não foi possível abrir " + shownPath(path) + " em uso compartilhado", reason);
}

std::string cannotOpenExclusive(const std::filesystem::path& path, const std::string& reason) {
    return because("não foi possível abrir " + shownPath(path) + " em uso exclusivo", reason);
}

std::string cannotCreate(const std::filesystem::path& path, const std::string& reason) {
    return because("não foi possível criar " + shownPath(path), reason);
}

std::string cannotRead(const std::filesystem::path& path, const std::string& reason) {
    return because("não foi possível ler " + shownPath(path), reason);
}

std::string cannotReadSize(const std::filesystem::path& path, const std::string& reason) {
    return because("não foi possível ler o tamanho de " + shownPath(path), reason);
}

std::string cannotWrite(const std::filesystem::path& path, const std::string& reason) {
    return because("não foi possível gravar " + shownPath(path), reason);
}

std::string cannotLock(const std::string& reason) {
    return because("o sistema recusou a trava de um trecho do arquivo", reason);
}

std::string cannotTestLock(const std::string& reason) {
    return because("o sistema não deixou consultar as travas do arquivo", reason);
}

}  // namespace store
