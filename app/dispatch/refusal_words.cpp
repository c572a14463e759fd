/*
 * Turns a failed send, handed over as an exception_ptr, into the sentence shown for it. wordsFor
 * rethrows the failure and picks a template by exception type and, for a ProtocolError, by status;
 * told then puts the addressee's details into the template's marks through fillIn. Refusals
 * decided before a request bring their own template, and those about a missing number fill it
 * without told. Nothing is kept between calls.
 */
#include "refusal_words.h"

#include "api/errors.h"
#include "app/texts/messages.h"
#include "error_body.h"

namespace app {
namespace {

using evolution::ProtocolError;

// Status 400 alone does not tell the cause, so the body must say it too; any other 400 falls
// through to the last entry of the table.
bool notOnWhatsApp(const ProtocolError& error) {
    return error.status() == 400 && saysNotOnWhatsApp(error.errorBody());
}

// A refusal's words by its status; first match wins.
struct StatusWords {
    bool (*holds)(const ProtocolError&);
    const char* words;
};

const StatusWords kStatusWords[] = {
    {&notOnWhatsApp, texto::kRecusaSemWhatsApp},
    {[](const ProtocolError& e) { return e.status() == 413; }, texto::kRecusaGrande},
    {[](const ProtocolError& e) { return e.status() == 401 || e.status() == 403; },
     texto::kRecusaChave},
    {[](const ProtocolError& e) { return e.status() == 404; }, texto::kRecusaInstancia},
    {[](const ProtocolError& e) { return e.status() >= 500; }, texto::kRecusaServidor},
    {[](const ProtocolError&) { return true; }, texto::kRecusaInvalida},
};

// `failure` must hold an exception: rethrowing a null exception_ptr is undefined. The table's last
// entry accepts any ProtocolError, so the words after the handlers serve only exception types not
// named here.
const char* wordsFor(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ProtocolError& error) {
        for (const StatusWords& rule : kStatusWords) {
            if (rule.holds(error)) return rule.words;
        }
    } catch (const evolution::TransportError&) {
        return texto::kRecusaRede;
    } catch (const evolution::FileError&) {
        return texto::kRecusaDocumentoIlegivel;
    } catch (...) {
    }
    return texto::kRecusaOutra;
}

std::string told(const char* words, const Addressee& to) {
    std::string who = to.record
                          ? fillIn(texto::kQuemRegistro, "registro", std::to_string(*to.record))
                          : std::string(texto::kQuemTeste);
    std::string text = fillIn(words, "quem", fillIn(who, "numero", to.number));
    text = fillIn(text, "arquivo", to.document);
    return fillIn(text, "confira", to.record ? texto::kConfiraCliente : texto::kConfiraContato);
}

}  // namespace

std::string fillIn(std::string text, const std::string& name, const std::string& value) {
    const std::string mark = "{" + name + "}";
    // The search resumes past the inserted value, so a value holding its own mark cannot loop
    // forever: "{a}{a}" with "x{a}" for a ends as "x{a}x{a}".
    for (auto at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + value.size())) {
        text.replace(at, mark.size(), value);
    }
    return text;
}

std::string refusalInWords(const std::exception_ptr& failure, const Addressee& to) {
    return told(wordsFor(failure), to);
}

std::string noNumberInWords(const Addressee& to) {
    if (!to.record) return texto::kRecusaNumeroVazio;
    return fillIn(texto::kRecusaSemNumero, "registro", std::to_string(*to.record));
}

std::string contactWithoutDigitsInWords(const std::string& contact) {
    // An empty contact counts as blank too, since nothing is found in it.
    const bool blank = contact.find_first_not_of(" \t\r\n") == std::string::npos;
    if (blank) return texto::kRecusaNumeroVazio;
    return fillIn(texto::kRecusaContatoSemAlgarismo, "contato", contact);
}

std::string rowRefusedAloneInWords(const std::exception_ptr& failure, const Addressee& to) {
    // Stays 0 when the failure is no ProtocolError, and 0 is then what fills the status mark.
    long status = 0;
    try {
        std::rethrow_exception(failure);
    } catch (const ProtocolError& error) {
        status = error.status();
    } catch (...) {
    }
    const char* words = to.document.empty() ? texto::kRecusaSoMensagem : texto::kRecusaSoDocumento;
    return told(fillIn(words, "status", std::to_string(status)).c_str(), to);
}

std::string missingDocumentInWords(const Addressee& to) {
    return told(texto::kRecusaDocumentoAusente, to);
}

}  // namespace app
