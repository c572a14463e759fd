// Checks that a call fails in a given way, with the details each kind carries:
//
//   expectFailure(Failure::Lookup, [&] { t.api.StatusInstancia(); }, reply, "state");
//
// A protocol error must carry the reply's status and body; a lookup error must
// name `member`.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "errors.h"
#include "fake_server.h"

namespace evolution::testing {

enum class Failure { Protocol, Type, Lookup };

inline void expectFailure(Failure kind, const std::function<void()>& call, const Reply& reply,
                          const std::string& member = "") {
    try {
        call();
        ADD_FAILURE() << "the call did not fail";
    } catch (const ProtocolError& e) {
        EXPECT_EQ(kind, Failure::Protocol) << "protocol error: " << e.what();
        EXPECT_EQ(e.status(), reply.status);
        EXPECT_EQ(e.errorBody(), reply.body);
    } catch (const TypeError& e) {
        EXPECT_EQ(kind, Failure::Type) << "type error: " << e.what();
    } catch (const LookupError& e) {
        EXPECT_EQ(kind, Failure::Lookup) << "lookup error: " << e.what();
        EXPECT_EQ(e.member(), member);
    }
}

}  // namespace evolution::testing
