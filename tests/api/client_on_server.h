// A component pointed at its own fake server, for wire tests of operations:
//
//   ClientOnServer t(TVersionOption::V2);
//   t.server.reply({201, R"({"key":{"id":"X"}})"});
//   t.api.EnviarMensagemDeTexto("11987654321", "oi");
//   expectWire(t.server.lastRequest(), {"POST", "/message/sendText/loja", kInstanceKey,
//   R"({...})"});
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "client.h"
#include "fake_server.h"

namespace evolution::testing {

inline constexpr const char* kGlobalKey = "0123456789ABCDEF0123456789ABCDEF";
inline constexpr const char* kInstanceKey = "abcdefghij0123456789kl";
inline constexpr const char* kInstanceName = "loja";

struct ClientOnServer {
    explicit ClientOnServer(TVersionOption dialect = TVersionOption::V1,
                            const std::string& certificate = "server")
        : server(certificate) {
        api.setEvolutionApiURL(server.baseUrl());
        api.setCAFile(FakeServer::caFile());
        api.setGlobalAPI(kGlobalKey);
        api.setChaveApi(kInstanceKey);
        api.setNomeInstancia(kInstanceName);
        api.setVersionAPI(dialect);
    }

    FakeServer server;
    TApiVaVovazo api;
};

// What one request must look like on the wire. A body means the JSON content
// type; no body means neither a body nor a content type.
struct Wire {
    std::string method;
    std::string target;
    std::string apikey;
    std::optional<std::string> body;
};

inline void expectWire(const RecordedRequest& got, const Wire& want) {
    EXPECT_EQ(got.method, want.method);
    EXPECT_EQ(got.target, want.target);
    EXPECT_EQ(got.header("apikey"), want.apikey);
    if (want.body) {
        EXPECT_EQ(got.header("Content-Type"), "application/json");
        EXPECT_EQ(got.body, *want.body);
    } else {
        EXPECT_FALSE(got.hasHeader("Content-Type"));
        EXPECT_EQ(got.body, "");
    }
    for (const auto& name : got.customHeaderNames()) {
        EXPECT_TRUE(name == "apikey" || name == "Content-Type") << "unexpected header " << name;
    }
}

}  // namespace evolution::testing
