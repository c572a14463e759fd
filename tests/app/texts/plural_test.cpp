/*
 * Checks through a table of cases that forCount picks the singular for 1 and the plural for 0 and
 * for larger counts.
 */
#include "app/texts/plural.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using app::texto::forCount;
using app::texto::Plural;

struct Case {
    Plural forms;
    long long count;
    const char* expected;
};

// One for the singular; none and many take the plural, as Portuguese counts them.
TEST(Plural, TheCountChoosesTheForm) {
    // 11 ends in a one and still takes the plural. The %1 and %2 come back untouched: the form is
    // chosen, not filled in.
    const Case cases[] = {
        {{"mensagem", "mensagens"}, 0, "mensagens"},
        {{"mensagem", "mensagens"}, 1, "mensagem"},
        {{"mensagem", "mensagens"}, 2, "mensagens"},
        {{"lida", "lidas"}, 0, "lidas"},
        {{"lida", "lidas"}, 1, "lida"},
        {{"lida", "lidas"}, 3, "lidas"},
        {{"não entregue", "não entregues"}, 1, "não entregue"},
        {{"não entregue", "não entregues"}, 2, "não entregues"},
        {{"recusada", "recusadas"}, 11, "recusadas"},
        {{"%1 de %2 mensagem", "%1 de %2 mensagens"}, 1, "%1 de %2 mensagem"},
        {{"%1 de %2 mensagem", "%1 de %2 mensagens"}, 5, "%1 de %2 mensagens"},
    };
    for (const Case& c : cases) {
        // Going through std::string compares characters; two C strings would be compared by
        // address.
        EXPECT_EQ(std::string(forCount(c.forms, c.count)), c.expected)
            << c.forms.one << " x" << c.count;
    }
}

}  // namespace
