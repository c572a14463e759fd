#include "business_tables.h"

#include <QDate>
#include <array>
#include <fstream>

#include "client.h"
#include "failure.h"
#include "store/path_text.h"
#include "store/table.h"
#include "store/table_create.h"

namespace cli {

namespace {

constexpr char kAlias[] = "FILA";
constexpr char kDocenv[] = "DOCENV.dbf";
constexpr char kDados2[] = "DADOS2.dbf";

// As the business application lays them out: the program reads STATUS, WHATSAPP, MSGDOC and
// PATH_DOC of the queue and writes EVOA_NOME and EVOA_SENHA of the company's table.
constexpr std::array<store::FieldSpec, 6> kDocenvFields = {{
    {"STATUS", 'C', 1},
    {"WHATSAPP", 'C', 20},
    {"MSGDOC", 'C', 254},
    {"PATH_DOC", 'C', 254},
    {"DATA", 'D', 8},
    {"VALOR", 'N', 12, 2},
}};
constexpr std::array<store::FieldSpec, 6> kDados2Fields = {{
    {"RAZAO", 'C', 60},
    {"CNPJ", 'C', 18},
    {"EVOA_NOME", 'C', 50},
    {"EVOA_SENHA", 'C', 50},
    {"ATIVO", 'L', 1},
    {"DTCAD", 'D', 8},
}};

void makeFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder, error)) {
        throw LocalFileError("não foi possível criar a pasta " + store::utf8Of(folder) + ": " +
                             error.message());
    }
}

template <std::size_t N>
MadeTable makeTable(const std::filesystem::path& path,
                    const std::array<store::FieldSpec, N>& fields, const std::string& codePage) {
    makeFolder(path.parent_path());
    try {
        store::createTable(path, fields, codePage);
        return {path, true};
    } catch (const store::AlreadyExistsError&) {
        return {path, false};
    } catch (const store::StoreError& error) {
        throw LocalFileError("não foi possível criar " + store::utf8Of(path) + ": " + error.what());
    }
}

// The document as the program will open it, or the reason it could not.
std::filesystem::path checkedDocument(const std::string& document) {
    // "./nota.pdf" is named as C:\Loja\nota.pdf, not C:\Loja\.\nota.pdf, in PATH_DOC and in
    // every word about it.
    const std::filesystem::path path =
        store::absolutePath(store::pathFromUtf8(document));
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw LocalFileError("o documento " + store::utf8Of(path) +
                             " não existe ou não é um arquivo: confira o caminho");
    }
    if (!std::ifstream(path, std::ios::binary).is_open()) {
        throw LocalFileError("o documento " + store::utf8Of(path) +
                             " não pode ser lido: confira as permissões");
    }
    return path;
}

void checkRow(const QueuedRow& row) {
    if (evolution::TApiVaVovazo::SoNumeros(row.number).empty()) {
        throw LocalFileError("o número \"" + row.number +
                             "\" não tem dígitos: informe o telefone com DDD");
    }
    if (row.document.empty() && row.text.empty()) {
        throw LocalFileError("a mensagem está vazia: informe o texto ou --documento");
    }
}

std::filesystem::path queueTableAt(const std::filesystem::path& docenv) {
    std::error_code error;
    return std::filesystem::is_directory(docenv, error) ? docenv / kDocenv : docenv;
}

}  // namespace

MadeTables makeBusinessTables(const std::filesystem::path& folder, const std::string& company,
                              const std::string& codePage) {
    // The program puts "Firma" and the company's text together as one folder's name.
    if (company.find_first_of("/\\:") != std::string::npos) {
        throw LocalFileError("o número da empresa \"" + company +
                             "\" não pode ter / \\ ou :, pois dá o nome de uma pasta");
    }
    const std::filesystem::path programFolder =
        store::absolutePath(folder);
    const std::filesystem::path companyFolder =
        programFolder / store::pathFromUtf8("Firma" + company);
    MadeTables made;
    made.docenv = makeTable(programFolder / kDocenv, kDocenvFields, codePage);
    made.dados2 = makeTable(companyFolder / kDados2, kDados2Fields, codePage);
    return made;
}

std::uint32_t queueRow(const std::filesystem::path& docenv, const QueuedRow& row,
                       const std::string& codePage) {
    checkRow(row);
    const std::string document =
        row.document.empty() ? std::string() : store::utf8Of(checkedDocument(row.document));
    const std::filesystem::path path =
        store::absolutePath(queueTableAt(docenv));
    store::Environment environment;
    environment.setOemCodePage(codePage);
    environment.registerAlias(kAlias, path.parent_path());
    store::Table table(environment, kAlias, store::utf8Of(path.filename()));
    try {
        table.open();
        table.append();
        table.setFieldText("STATUS", "");
        table.setFieldText("WHATSAPP", row.number);
        table.setFieldText("MSGDOC", row.text);
        table.setFieldText("PATH_DOC", document);
        if (table.hasField("DATA")) {
            table.setFieldText(
                "DATA", QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toStdString());
        }
        table.post();
        const std::uint32_t record = table.recNo();
        table.close();
        return record;
    } catch (const store::LockedError& error) {
        throw LocalFileError(std::string("a fila está bloqueada por outro programa (") +
                             error.what() + "): tente de novo em instantes");
    } catch (const store::StoreError& error) {
        throw LocalFileError("não foi possível enfileirar em " + store::utf8Of(path) + ": " +
                             error.what());
    }
}

}  // namespace cli
