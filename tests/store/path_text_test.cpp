// Paths as the business application and a person write them, made absolute: "." and ".."
// taken out, and on Windows a share named as a share (\\servidor\pasta) stays that share.
#include "store/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Case {
    const char* named;
    const char* absolute;
};

bool windowsNames() { return std::filesystem::path::preferred_separator == L'\\'; }

TEST(AbsolutePath, TakesOutDotsAndKeepsTheRootItNames) {
    const std::filesystem::path here = std::filesystem::current_path();
    EXPECT_EQ(store::absolutePath("nota.pdf"), here / "nota.pdf");
    EXPECT_EQ(store::absolutePath("./Notas/../nota.pdf"), here / "nota.pdf");

    const std::vector<Case> cases =
        windowsNames()
            ? std::vector<Case>{{R"(\\servidor\pasta\Nota Março.pdf)",
                                 R"(\\servidor\pasta\Nota Março.pdf)"},
                                {R"(\\servidor\pasta\Notas\..\.\nota.pdf)",
                                 R"(\\servidor\pasta\nota.pdf)"},
                                {"//servidor/pasta/nota.pdf", R"(\\servidor\pasta\nota.pdf)"},
                                {R"(C:\Loja\.\nota.pdf)", R"(C:\Loja\nota.pdf)"}}
            : std::vector<Case>{{"/srv/loja/./Notas/../Nota Março.pdf", "/srv/loja/Nota Março.pdf"},
                                {"/srv/loja/nota.pdf", "/srv/loja/nota.pdf"}};
    for (const Case& c : cases) {
        EXPECT_EQ(store::utf8Of(store::absolutePath(store::pathFromUtf8(c.named))), c.absolute)
            << c.named;
    }
}

// The path a text names: whole, without "." steps or a separator at its end, written with
// the system's separators, a share as a share.
TEST(ShownPath, IsThePathWholeAsThePersonWritesIt) {
    const std::vector<Case> cases =
        windowsNames()
            ? std::vector<Case>{{R"(\\servidor\pasta\.\DADOS2.dbf)",
                                 R"(\\servidor\pasta\DADOS2.dbf)"},
                                {"C:/Loja/./DADOS2.dbf", R"(C:\Loja\DADOS2.dbf)"},
                                {R"(C:\Programas São João\.)", R"(C:\Programas São João)"}}
            : std::vector<Case>{{"/srv/loja/./DADOS2.dbf", "/srv/loja/DADOS2.dbf"},
                                {"/srv/São João/.", "/srv/São João"},
                                {"/srv/loja/empresa/../DOCENV.dbf", "/srv/loja/DOCENV.dbf"}};
    for (const Case& c : cases) {
        EXPECT_EQ(store::shownPath(store::pathFromUtf8(c.named)), c.absolute) << c.named;
    }
    EXPECT_EQ(store::shownPath("DOCENV.dbf"),
              store::utf8Of((std::filesystem::current_path() / "DOCENV.dbf").make_preferred()));
}

}  // namespace
