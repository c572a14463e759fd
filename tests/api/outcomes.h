// What a call of the client ends in, as tables of cases state it: success or
// one failure kind (checked by expectFailure), and the error text an
// operation reports instead of raising.
//
//   expectOutcome(kSucceeds, [&] { t.api.obterDadosInstancia(); }, reply);
//   expectOutcome(Failure::Type, [&] { t.api.obterInstancias(); }, reply);
//   auto got = reportedCall<TContato>(reply, [](TApiVaVovazo& a, std::string& e) {
//       return a.ObterDadosContato("11987654321", e);
//   });
//   expectErrorText(got.erro, "Erro ao verificar número: ", "\"wuid\"");  // prefix, then a mention
//   expectErrorText(erro, "");                                        // exactly empty
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "client_on_server.h"
#include "failures.h"

namespace evolution::testing {

using Outcome = std::optional<Failure>;
inline constexpr std::nullopt_t kSucceeds = std::nullopt;

inline void expectOutcome(const Outcome& outcome, const std::function<void()>& call,
                          const Reply& reply, const std::string& member = "") {
    if (!outcome) {
        EXPECT_NO_THROW(call());
        return;
    }
    expectFailure(*outcome, call, reply, member);
}

// What an operation that reports instead of raising gives for one reply:
// its result and its error text (which must not keep an earlier value).
template <class Result>
struct Reported {
    Result result{};
    std::string erro;
};

template <class Result>
Reported<Result> reportedCall(const Reply& reply,
                              const std::function<Result(TApiVaVovazo&, std::string&)>& call) {
    ClientOnServer t;
    t.server.reply(reply);
    Reported<Result> got;
    got.erro = "left from before";
    EXPECT_NO_THROW(got.result = call(t.api, got.erro));
    return got;
}

// Without `mentions`, `got` must be exactly `text`; with it, `got` must start
// with `text`, say more, and contain `mentions` (which may be "").
inline void expectErrorText(const std::string& got, const std::string& text,
                            const char* mentions = nullptr) {
    if (!mentions) {
        EXPECT_EQ(got, text);
        return;
    }
    EXPECT_EQ(got.compare(0, text.size(), text), 0) << got;
    EXPECT_GT(got.size(), text.size()) << got;
    EXPECT_NE(got.find(mentions), std::string::npos) << got;
}

}  // namespace evolution::testing
