/*
 * Checks the component's defaults, its fixed version text, its indifference to proxy settings and
 * its handling of phone numbers. Most tests work on a bare component and need no network; the
 * proxy test alone sends requests, each component to a fake server of its own. The phone number
 * tests are tables: a new case is a new row, and the order of rows does not matter.
 */
#include "client.h"

#include <gtest/gtest.h>

#include "client_on_server.h"

namespace evolution {
namespace {

using testing::ClientOnServer;

TEST(Component, FreshComponentHasTheDefaults) {
    TApiVaVovazo api;
    EXPECT_EQ(api.VersionAPI(), TVersionOption::V1);
    EXPECT_EQ(api.CodigoPais(), "55");
    EXPECT_EQ(api.DDDPadrao(), "99");
    // The list holds addresses, so it relies on these getters returning references to strings that
    // live inside the component.
    for (const std::string* text :
         {&api.ProxyHost(), &api.ProxyPort(), &api.ProxyProtocol(), &api.ProxyUsername(),
          &api.ProxyPassword(), &api.GlobalAPI(), &api.EvolutionApiURL(), &api.ChaveApi(),
          &api.NomeInstancia(), &api.UrlTypeBot(), &api.NomeTypeBot(),
          &api.MensagemNaoReconhecida()}) {
        EXPECT_EQ(*text, "");
    }
    // One callback that is set makes the whole expression true, so this passes only if all of them
    // start out empty.
    EXPECT_FALSE(api.OnStatusInstancia || api.OnCriarInstancia || api.OnObterQrCode ||
                 api.OnObterFotoPerfil || api.OnObterGrupos || api.OnObterInstancias ||
                 api.OnObterContatos);
    // The numeric values are part of the contract: reordering the enumerators would break callers
    // that store or pass the dialect as a number.
    EXPECT_EQ(static_cast<int>(TVersionOption::V1), 0);
    EXPECT_EQ(static_cast<int>(TVersionOption::V2), 1);
    EXPECT_EQ(static_cast<int>(TVersionOption::Unknown), 2);
}

TEST(Component, VersaoComponenteIsFixed) {
    TApiVaVovazo api;
    // V2 is not the default, so the check below also shows that the API dialect has no influence
    // on the component's own version.
    api.setVersionAPI(TVersionOption::V2);
    EXPECT_EQ(api.VersaoComponente(), "2.0.1");
}

// Sends the same call from a component with proxy settings and one without, then compares what the
// two servers recorded. The proxy address is not the fake server's, so a request sent there would
// leave the second server with nothing recorded.
TEST(Component, ProxySettingsChangeNothingOnTheWire) {
    ClientOnServer plain, proxied;
    proxied.api.setProxyHost("10.255.255.1");
    proxied.api.setProxyPort("3128");
    proxied.api.setProxyProtocol("http");
    proxied.api.setProxyUsername("user");
    proxied.api.setProxyPassword("secret");
    for (ClientOnServer* t : {&plain, &proxied}) {
        t->server.reply({200, R"({"instance":{"instanceName":"loja","state":"open"}})"});
        EXPECT_EQ(t->api.StatusInstancia().State, "open");
    }
    const auto a = plain.server.lastRequest();
    const auto b = proxied.server.lastRequest();
    EXPECT_EQ(a.method, b.method);
    EXPECT_EQ(a.target, b.target);
    EXPECT_EQ(a.body, b.body);
    // Only custom header names are compared: the two servers listen on different ports, so the
    // Host headers differ in any case.
    EXPECT_EQ(a.customHeaderNames(), b.customHeaderNames());
    EXPECT_FALSE(b.hasHeader("Proxy-Authorization"));
}

TEST(PhoneNumbers, SoNumerosKeepsAsciiDigitsInOrder) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"+55 (11) 9.8765-4321", "5511987654321"},
        {"", ""},
        {"abc", ""},
        {"١٢٣ 4", "4"},  // digits of other scripts are dropped
        {"0a0", "00"},
    };
    for (const auto& c : cases) EXPECT_EQ(TApiVaVovazo::SoNumeros(c.in), c.out) << c.in;
}

// Each row gives the default area, the country code, the input and the expected result. An example
// with defaults 99 and 55: "1187654321" has 10 digits, its area 11 is below 35 and its subscriber
// number starts with 8, so a "9" goes in after the area and 55 in front, giving "5511987654321".
// With 9 digits the area is missing: "987654321" loses its first digit because 99 is above 35, and
// becomes 55 + 99 + "87654321".
TEST(PhoneNumbers, NormalizationTable) {
    const struct {
        const char* ddd;
        const char* country;
        const char* in;
        const char* out;
    } cases[] = {
        // default area 99, country 55
        {"99", "55", "(11) 98765-4321", "5511987654321"},
        {"99", "55", "11987654321", "5511987654321"},
        {"99", "55", "5511987654321", "5511987654321"},
        {"99", "55", "551187654321", "5511987654321"},
        {"99", "55", "1187654321", "5511987654321"},    // 10 digits, area 11: "9" inserted
        {"99", "55", "4187654321", "554187654321"},     // area 41: no "9"
        {"99", "55", "491187654321", "5511987654321"},  // caller's country code replaced
        {"99", "55", "4911987654321", "5511987654321"},
        {"99", "55", "987654321", "559987654321"},  // area 99 > 35: first digit dropped
        {"99", "55", "87654321", "559987654321"},
        {"99", "55", "1234567", "1234567"},                // too short: digits alone
        {"99", "55", "12345678901234", "12345678901234"},  // too long
        {"99", "55", "", ""},
        {"99", "55", "+55 (35) 8765-4321", "553587654321"},  // 12 digits, area 35: no "9"
        {"99", "55", "553487654321", "5534987654321"},       // area 34 < 35: "9"
        // a landline (subscriber 2 to 5) never takes the "9"; a mobile (6 to 9) does
        {"99", "55", "(11) 3333-4444", "551133334444"},
        {"99", "55", "1120001111", "551120001111"},
        {"99", "55", "3455554444", "553455554444"},
        {"99", "55", "1160001111", "5511960001111"},
        {"99", "55", "1170001111", "5511970001111"},
        {"99", "55", "1199998888", "5511999998888"},
        {"99", "55", "(11) 8765-4321", "5511987654321"},
        {"99", "55", "551133334444", "551133334444"},  // 12 digits
        {"99", "55", "553455554444", "553455554444"},
        {"99", "55", "553465554444", "5534965554444"},
        {"99", "55", "4133334444", "554133334444"},  // area above 35: as written
        {"99", "55", "4187654321", "554187654321"},
        {"99", "55", "554133334444", "554133334444"},
        {"99", "55", "3533334444", "553533334444"},  // area 35: as written
        {"99", "55", "553587654321", "553587654321"},
        {"99", "55", "11933334444", "5511933334444"},  // 11 digits are taken as given
        // other default areas
        {"21", "55", "987654321", "5521987654321"},  // nothing dropped
        {"35", "55", "987654321", "5535987654321"},  // 35 is not above 35
        {"36", "55", "987654321", "553687654321"},
        {"35", "55", "3587654321", "553587654321"},  // 35 is not below 35
        {"ab", "55", "987654321", "55ab987654321"},  // no number: counts as 0
        {"ab", "55", "87654321", "55ab87654321"},
        // another country code
        {"99", "351", "11987654321", "35111987654321"},
    };
    for (const auto& c : cases) {
        // A new component for each row keeps one row's area and country code from leaking into the
        // next.
        TApiVaVovazo api;
        api.setDDDPadrao(c.ddd);
        api.setCodigoPais(c.country);
        EXPECT_EQ(api.NormalizarNumero(c.in), c.out)
            << "DDDPadrao " << c.ddd << ", CodigoPais " << c.country << ", input " << c.in;
    }
}

}  // namespace
}  // namespace evolution
