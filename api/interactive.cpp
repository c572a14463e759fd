// The message kinds beyond text and media: location, buttons, list, a group
// text that mentions everyone, a Typebot flow and a call offer.
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>

#include "client.h"
#include "errors.h"
#include "messages.h"
#include "request.h"

namespace evolution {

namespace {

// Long enough for WhatsApp to show "typing" before the message.
constexpr std::int64_t kSendDelayMs = 1200;

// Shared by the 1.x bodies, which nest it under "options", and by the 2.x group mention, which
// copies its members flat into the body.
JsonValue typingOptions() {
    return JsonValue::object({{"delay", JsonValue::integer(kSendDelayMs)},
                              {"presence", JsonValue::string("composing")}});
}

// --- coordinates ----------------------------------------------------------------

// Positions as a person writes them: at most 15 significant digits, no
// trailing zeros, plain decimals from 0.0001 up (zeros stand in for the digits
// past the fifteenth), and "1.2E-5" below.
std::string coordinateLiteral(double value) {
    // NaN and infinity have no JSON form, and to_chars would write them as words that the digit
    // handling below cannot take apart. Throwing here also stops the message before any request.
    if (!std::isfinite(value)) {
        throw TypeError("Coordenada inválida: o valor não é um número finito");
    }
    // Negative zero compares equal too, so it gives "0" and not "-0". Zero must leave here: its
    // digits are all '0', and the trimming below would leave none.
    if (value == 0) return "0";
    // Scientific with 14 decimals = 15 significant digits, already rounded;
    // to_chars ignores the locale, which the host may have set to a comma.
    std::array<char, 40> buffer{};
    // The longest result, such as "-1.23456789012345e-308", has 22 characters, so the buffer
    // cannot run out and the error code needs no check.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::scientific, 14);
    std::string_view text(buffer.data(), written.ptr - buffer.data());  // "-2.35505199000000e+01"
    std::string out;
    // The sign moves to the output first, so that from here on text[0] is the leading digit and
    // text[1] the point.
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const std::size_t e = text.find('e');
    // Joins the digits around the point: "2.35505199000000e+01" gives "235505199000000", and the
    // next line trims it to "235505199". The leading digit of a nonzero value is not '0', so at
    // least one digit survives.
    std::string digits = std::string(1, text[0]) + std::string(text.substr(2, e - 2));
    digits.erase(digits.find_last_not_of('0') + 1);
    int exponent = 0;
    std::string_view exponentText = text.substr(e + 1);
    // from_chars accepts a minus but not a plus. With the plus left in, parsing "+01" would fail
    // and the exponent would stay 0.
    if (exponentText.front() == '+') exponentText.remove_prefix(1);
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    // 0.000012 has digits "12" and exponent -5, giving "1.2E-5". A single digit gets no point:
    // 0.00001 gives "1E-5".
    if (exponent < -4) {
        out += digits[0];
        if (digits.size() > 1) out += "." + digits.substr(1);
        return out + "E" + std::to_string(exponent);
    }
    // Exponent -1 needs no zero after the point, and each step down adds one: 0.05 has exponent -2
    // and gives "0.05", while 0.0001 has -4 and gives three zeros before the 1.
    if (exponent < 0) return out + "0." + std::string(-exponent - 1, '0') + digits;
    // Number of digits before the point. For -23.5505199 the exponent is 1, so two digits are
    // whole and the last line gives "-23.5505199".
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    // With no digits left for a fraction, the trimmed zeros are put back and no point is written:
    // 100 has digits "1" and whole 3, giving "100".
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

// Hands over the finished literal, so the digits go out as a JSON number exactly as written above.
JsonValue coordinate(double value) { return JsonValue::number(coordinateLiteral(value)); }

// 1.x nests the message under its own member after the typing options;
// later dialects put the same members flat after the number.
JsonValue dialectBody(TVersionOption dialect, const std::string& number, const char* wrapper,
                      JsonValue message) {
    JsonValue body = JsonValue::object({{"number", JsonValue::string(number)}});
    // Only V1 nests. An Unknown dialect takes the flat form below, where wrapper is unused and no
    // typing options are sent.
    if (dialect == TVersionOption::V1) {
        return body.add("options", typingOptions()).add(wrapper, std::move(message));
    }
    for (const auto& [member, value] : message.members()) body.add(member, value);
    return body;
}

// The members are the same in both dialects; dialectBody decides where they sit. A coordinate that
// is not finite throws from here.
JsonValue place(const std::string& name, const std::string& address, double latitude,
                double longitude) {
    return JsonValue::object({
        {"name", JsonValue::string(name)},
        {"address", JsonValue::string(address)},
        {"latitude", coordinate(latitude)},
        {"longitude", coordinate(longitude)},
    });
}

// --- group text mentioning everyone -----------------------------------------------

JsonValue ghostMentionBody1x(const std::string& group, const std::string& text) {
    // In this form the mention belongs to the options, beside delay and presence, and the text has
    // an object of its own.
    JsonValue options = typingOptions();
    options.add("mentions", JsonValue::object({{"everyOne", JsonValue::boolean(true)}}));
    return JsonValue::object({
        {"number", JsonValue::string(group)},
        {"options", std::move(options)},
        {"textMessage", JsonValue::object({{"text", JsonValue::string(text)}})},
    });
}

// The 2.x line validates a flat text body and names the hidden mention itself.
JsonValue ghostMentionBody2x(const std::string& group, const std::string& text) {
    JsonValue body = JsonValue::object(
        {{"number", JsonValue::string(group)}, {"text", JsonValue::string(text)}});
    // Kept in a local so that the object whose members are walked lives through the loop.
    const JsonValue options = typingOptions();
    for (const auto& [member, value] : options.members()) body.add(member, value);
    return body.add("mentionsEveryOne", JsonValue::boolean(true));
}

// --- buttons --------------------------------------------------------------------------

struct ButtonKind {
    // Ties a button type to the one extra member it needs: tipo is compared with the button's
    // Tipo, member is the JSON name, and field points at the value in TButtonTipo.
    std::string_view tipo;
    std::string_view member;
    std::string TButtonTipo::*field;
};

// A further button type needs a row here and a larger array size; buttonObject itself stays as it
// is.
constexpr std::array<ButtonKind, 4> kButtonKinds{{
    {"reply", "id", &TButtonTipo::Id},
    {"copy", "copyCode", &TButtonTipo::Codigo},
    {"url", "url", &TButtonTipo::Url},
    {"call", "phoneNumber", &TButtonTipo::PhoneNumber},
}};

bool sameAsciiCaseless(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    // The size test must come first: std::equal reads as many characters of b as a has, and would
    // run past a shorter b. Only A to Z are folded, so the result does not depend on the locale.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

JsonValue buttonObject(const TButtonTipo& button) {
    // The type is sent as the caller spelled it; case is ignored only for finding the row. A Tipo
    // of "URL" keeps that spelling and still gets its "url" member. A type without a row goes out
    // with just these two members.
    JsonValue object = JsonValue::object({{"type", JsonValue::string(button.Tipo)},
                                          {"displayText", JsonValue::string(button.Texto)}});
    for (const ButtonKind& kind : kButtonKinds) {
        if (sameAsciiCaseless(button.Tipo, kind.tipo)) {
            object.add(std::string(kind.member), JsonValue::string(button.*kind.field));
            break;
        }
    }
    return object;
}

}  // namespace

std::string TApiVaVovazo::EnviarLocalizacao(const std::string& NumeroTelefone,
                                            const std::string& Nome, const std::string& Endereco,
                                            double Latitude, double Longitude) {
    // With an unknown dialect nothing is sent, and the empty text stands in for the message id.
    // EnviarLista has no such check and sends the flat form.
    if (s_.VersionAPI == TVersionOption::Unknown) return {};
    const JsonValue body =
        dialectBody(s_.VersionAPI, NormalizarNumero(NumeroTelefone), "locationMessage",
                    place(Nome, Endereco, Latitude, Longitude));
    return readMessageId(performJson(
        s_,
        jsonRequest("POST", instancePath(s_, "/message/sendLocation/"), KeyKind::Instance, body)));
}

void TApiVaVovazo::EnviarBotao(const std::string& NumeroDestinatario,
                               const std::string& TituloBotao, const std::string& DescricaoBotao,
                               const std::string& thumburl, const std::string& RodapeBotao,
                               const std::vector<TButtonTipo>& Botoes) {
    // Buttons keep the caller's order, and an empty vector sends an empty array. The body does not
    // depend on VersionAPI, and its options carry the delay without the typing presence.
    JsonValue buttons = JsonValue::array();
    for (const TButtonTipo& button : Botoes) buttons.push(buttonObject(button));
    const JsonValue body = JsonValue::object({
        {"number", JsonValue::string(NormalizarNumero(NumeroDestinatario))},
        {"title", JsonValue::string(TituloBotao)},
        {"description", JsonValue::string(DescricaoBotao)},
        {"thumbnailUrl", JsonValue::string(thumburl)},
        {"footer", JsonValue::string(RodapeBotao)},
        {"buttons", std::move(buttons)},
        {"options", JsonValue::object({{"delay", JsonValue::integer(kSendDelayMs)}})},
    });
    // Only the kind of the answer matters: anything but an object (or no JSON) is wrong.
    objectOrNothing(performJson(s_, jsonRequest("POST", instancePath(s_, "/message/sendButtons/"),
                                                KeyKind::Instance, body)));
}

bool TApiVaVovazo::EnviarLista(const std::string& NumeroTelefone, const std::string& Titulo,
                               const std::string& Descricao, const std::string& TextoBotao,
                               const std::string& TextoRodape, JsonValue Secoes) {
    // Secoes is passed on as the caller built it, with no check of its shape, and is moved because
    // it is not needed again.
    JsonValue list = JsonValue::object({
        {"title", JsonValue::string(Titulo)},
        {"description", JsonValue::string(Descricao)},
        {"buttonText", JsonValue::string(TextoBotao)},
        {"footerText", JsonValue::string(TextoRodape)},
        {"sections", std::move(Secoes)},
    });
    const JsonValue body = dialectBody(s_.VersionAPI, NormalizarNumero(NumeroTelefone),
                                       "listMessage", std::move(list));
    // The server answers 201 to every send it accepted; nothing else counts as sent.
    return perform(s_, jsonRequest("POST", instancePath(s_, "/message/sendList/"),
                                   KeyKind::Instance, body))
               .status == 201;
}

bool TApiVaVovazo::SendMessageGhostMentionToGroup(const std::string& GroupID,
                                                  const std::string& MessageText,
                                                  std::string& ErroMsg) {
    ErroMsg.clear();
    // Only V2 gets the flat body; an Unknown server is sent the 1.x form, the reverse of what
    // dialectBody does. The group id goes in as given, without NormalizarNumero.
    const JsonValue body = s_.VersionAPI == TVersionOption::V2
                               ? ghostMentionBody2x(GroupID, MessageText)
                               : ghostMentionBody1x(GroupID, MessageText);
    // Failures come back as errors, not through ErroMsg.
    perform(s_,
            jsonRequest("POST", instancePath(s_, "/message/sendText/"), KeyKind::Instance, body));
    // Reached when perform returned without throwing, so this method has no false result and
    // ErroMsg stays empty.
    return true;
}

std::string TApiVaVovazo::ChamarFluxoTypebot(const std::string& RemoteJid,
                                             const std::string& TypebotName,
                                             const std::vector<TTypebotVariavel>& Variaveis,
                                             bool StartSession) {
    // Variables keep their order, and a repeated Key is sent twice, since each pair becomes an
    // object of its own in the array.
    JsonValue variables = JsonValue::array();
    for (const TTypebotVariavel& pair : Variaveis) {
        variables.push(JsonValue::object(
            {{"name", JsonValue::string(pair.Key)}, {"value", JsonValue::string(pair.Value)}}));
    }
    // The flow address comes from the settings and the flow name from the caller. The user suffix
    // is added after normalising, so RemoteJid is treated as a person's number and not as a group.
    const JsonValue body = JsonValue::object({
        {"url", JsonValue::string(s_.TypebotViewerURL)},
        {"typebot", JsonValue::string(TypebotName)},
        {"remoteJid", JsonValue::string(NormalizarNumero(RemoteJid) + std::string(kUserJidSuffix))},
        {"startSession", JsonValue::boolean(StartSession)},
        {"variables", std::move(variables)},
    });
    // The answer's text is returned unparsed, so any reading of it is left to the caller.
    return perform(s_, jsonRequest("POST", instancePath(s_, "/typebot/start/"), KeyKind::Instance,
                                   body))
        .text;
}

std::string TApiVaVovazo::FazerLigacao(const std::string& NumeroTelefone, int Duracao) {
    // 1.x servers have no call offer.
    if (s_.VersionAPI != TVersionOption::V2) return {};
    const JsonValue body = JsonValue::object({
        {"number", JsonValue::string(NormalizarNumero(NumeroTelefone))},
        {"callDuration", JsonValue::integer(Duracao)},
    });
    const auto answer = performJson(
        s_, jsonRequest("POST", instancePath(s_, "/call/offer/"), KeyKind::Instance, body));
    // A missing id, or one that is an object or an array, gives empty text, the same result as for
    // a server that is not V2. Other kinds are left to readText.
    const JsonValue* id = optionalMember(objectOrNothing(answer), "id");
    if (!id || id->isObject() || id->isArray()) return {};
    return readText(*id, "id");
}

}  // namespace evolution
