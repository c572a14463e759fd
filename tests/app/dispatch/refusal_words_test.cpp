// What a box says of a refused message: the row (record and number) or the test send, what
// happened and what to do, in Portuguese; never the server's own text.
#include "app/dispatch/refusal_words.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "api/errors.h"

namespace {

// Hands the wording functions one failed or impossible send at a time and checks the sentence that
// comes back. Failures travel as std::exception_ptr: protocol() builds those that are an HTTP
// answer, and the table makes the rest on the spot. A send is given as number, optional record and
// document path. Expected words are looked for as substrings, except for the test send, whose
// whole sentence is compared.
std::exception_ptr protocol(long status, const std::string& body = "{}") {
    return std::make_exception_ptr(
        evolution::ProtocolError(status, "HTTP/1.1 " + std::to_string(status) + " X", body));
}

TEST(RefusalWords, EachRefusalNamesTheRowAndSaysWhatToDo) {
    // The status alone does not name the cause. This body's "exists":false turns a 400 into the
    // sentence about WhatsApp, while the 400 with a nested list of strings gets the general "o
    // servidor recusou a mensagem".
    const std::string notOnWhatsApp =
        R"({"status":400,"error":"Bad Request","response":{"message":[{"exists":false,"jid":"5511987654320@s.whatsapp.net","number":"5511987654320"}]}})";
    const struct {
        const char* what;
        std::exception_ptr failure;
        const char* expected;
    } kCases[] = {
        {"not on WhatsApp", protocol(400, notOnWhatsApp),
         "O número 5511987654320 (registro 12) não tem WhatsApp: confira o telefone do cliente"},
        {"too large", protocol(413), "grande demais"},
        {"another validation", protocol(400, R"({"response":{"message":[["x"]]}})"),
         "o servidor recusou a mensagem"},
        {"key", protocol(401), "recusou a chave da instância"},
        {"no instance", protocol(404), "a instância não existe"},
        {"server error", protocol(500), "não conseguiu enviar"},
        {"transport",
         std::make_exception_ptr(evolution::TransportError("reset", evolution::Delivery::Unknown)),
         "sem comunicação com o servidor"},
        {"unreadable file", std::make_exception_ptr(evolution::FileError("x")),
         "o documento /docs/nota.pdf não pode ser lido"},
        {"anything else", std::make_exception_ptr(std::runtime_error("?")), "erro inesperado"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string text =
            app::refusalInWords(c.failure, {"5511987654320", 12, "/docs/nota.pdf"});
        EXPECT_NE(text.find(c.expected), std::string::npos) << text;
        EXPECT_NE(text.find("O número 5511987654320 (registro 12)"), std::string::npos) << text;
        // protocol() puts "HTTP/1.1 <status> X" into each ProtocolError and the bodies are JSON,
        // so "HTTP" here or a brace below would mean raw server text reached the box.
        EXPECT_EQ(text.find("HTTP"), std::string::npos) << "the server's text is the log's";
        EXPECT_EQ(text.find('{'), std::string::npos) << text;
    }
}

TEST(RefusalWords, ATestSendHasNoRecordAndPointsToTheContactField) {
    // The body carries no number, so the one in the sentence has to come from the send itself. The
    // empty record drops "(registro ...)" and moves the advice from the client's phone to the
    // Contato field.
    const std::string text = app::refusalInWords(
        protocol(400, R"({"response":{"message":[{"exists":false}]}})"), {"5511987654320", {}, {}});
    EXPECT_EQ(text, "O número 5511987654320 não tem WhatsApp: confira o número em Contato");
}

TEST(RefusalWords, AMissingDocumentIsNamed) {
    const std::string text =
        app::missingDocumentInWords({"5511987654320", 3, "C:\\Notas\\Março.pdf"});
    EXPECT_NE(text.find("(registro 3)"), std::string::npos) << text;
    EXPECT_NE(text.find("o documento C:\\Notas\\Março.pdf não existe"), std::string::npos) << text;
    EXPECT_NE(text.find("nada foi enviado"), std::string::npos) << text;
}

// A row without a digit is told as what it lacks, not as a number that has no WhatsApp.
TEST(RefusalWords, ARowWithoutDigitsIsToldItHasNoNumber) {
    const std::string row = app::noNumberInWords({"", 6, ""});
    EXPECT_NE(row.find("O registro 6 não tem número de telefone"), std::string::npos) << row;
    EXPECT_EQ(row.find("WhatsApp"), std::string::npos) << row;
    // Two spaces in a row would betray an empty number pasted between words.
    EXPECT_EQ(row.find("  "), std::string::npos) << row;
    const std::string test = app::noNumberInWords({"", std::nullopt, ""});
    EXPECT_NE(test.find("Nenhum número informado em Contato"), std::string::npos) << test;
}

}  // namespace
