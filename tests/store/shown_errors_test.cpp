// What the table engine says of a file it cannot use reaches a box, the install check and the
// log as it is: each kind of fault provoked on a real file, its text in Portuguese, naming
// the file, its path as a person writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/system_file.h"
#include "store/table.h"
#include "store/table_create.h"
#include "store/table_file.h"
#include "support/read_only.h"
#include "support/table_fixture.h"
#include "support/table_steps.h"
#include "texts/shown_texts.h"

namespace {

namespace fs = std::filesystem;
using store::LockedError;
using store::StoreError;
using store::Table;
using store_test::queueTable;

// The first word of the short list, or of the engine's own English, found as a whole word in
// `text`, any case; empty when none. Bytes of UTF-8 letters (accents) count as letters.
std::string englishIn(std::string text) {
    // The cast to unsigned char is needed: tolower is undefined for the negative values that
    // accented UTF-8 bytes have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Without the 0x80 test an accent would end a word, and "papéis" would be reported for the
    // "is" after its é.
    const auto letter = [](unsigned char c) { return std::isalnum(c) || c >= 0x80; };
    std::vector<std::string_view> words(std::begin(shown::kPalavrasInglesas),
                                        std::end(shown::kPalavrasInglesas));
    words.insert(words.end(), std::begin(shown::kPalavrasInglesasDoMotor),
                 std::end(shown::kPalavrasInglesasDoMotor));
    // The order of the lists decides which word is returned, not the place in the text: "is ...
    // cannot" gives "cannot" because that word is tried earlier.
    for (const std::string_view word : words) {
        // Searching on from at + 1 matters when the first match lies inside a longer word, as a
        // whole word may still follow.
        for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
            const std::size_t end = at + word.size();
            // The checks for the start and the end of the text come first, so that neither index
            // falls outside it.
            if ((at == 0 || !letter(text[at - 1])) && (end == text.size() || !letter(text[end]))) {
                return std::string(word);
            }
        }
    }
    return {};
}

TEST(EnglishIn, FindsAWordOfTheListAndNoneInPortuguese) {
    EXPECT_EQ(englishIn("DOCENV.dbf is in exclusive use: cannot open it"), "cannot");
    EXPECT_EQ(englishIn("File too short for a table"), "file");
    EXPECT_EQ(englishIn("DOCENV.dbf is locked by another user or program"), "is");
    EXPECT_EQ(englishIn("não foi possível abrir o arquivo; registro 1"), "");
}

// Store means a StoreError that is neither of the other two kinds; ofKind checks it that way.
enum class Kind { Store, Locked, AlreadyExists };

// A fault this system cannot be made to show (a read-only file that Wine run by root writes).
struct NotHere {};

// Called before the write is tried. NotHere is not a StoreError, so the test catches it apart and
// leaves the fault out without failing.
void refuseWriting(const store_test::ReadOnlyFile& file) {
    if (!file.refusesWriting()) throw NotHere{};
}

// One case for the test's loop. The functions capture the fixture's this pointer, so they must not
// outlive it. `names` is a file in most cases, but a missing folder is named by the folder and an
// overlong text by its field.
struct Fault {
    const char* what;
    Kind kind;
    const char* names;  // the file as the text must name it
    std::function<void()> provoke;
};

class ShownErrors : public store_test::TableFixture {
protected:
    // The company's folder as the settings may give it, with a "." step that no text shows.
    ShownErrors() { env.registerAlias("Empresa", dir.path() / "."); }

    // Writes the file anew and returns its path. A case that needs the table on disk must call it
    // first, as the test empties the folder before each fault.
    fs::path queue() {
        return write("DOCENV.dbf", queueTable()
                                       .row({" ", "5511999990001", "um", ""})
                                       .row({" ", "5511999990002", "dois", ""}));
    }
    Table table() { return Table(env, "Empresa", "DOCENV.dbf"); }
    void writeFile(const char* name, const std::string& bytes) {
        store_test::writeBytes(dir / name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }

    // Building the list touches no file. Each case does its work when provoke() is called, and it
    // has to set up what it needs by itself.
    std::vector<Fault> faults() {
        return {
            {"no table of that name", Kind::Store, "DOCENV.dbf", [this] { table().open(); }},
            {"no company folder", Kind::Store, "sem-pasta",
             [this] {
                 // Points the alias at a folder that does not exist; the test registers the proper
                 // one again before the next case.
                 env.registerAlias("Empresa", dir.path() / "sem-pasta" / ".");
                 table().open();
             }},
            {"a row locked by another program", Kind::Locked, "DOCENV.dbf",
             [this] {
                 // A second handle on the same file plays the other program. The lock is kept in a
                 // variable so that it lasts until queued asks for row 1, the current row after
                 // open(). Declared after `other`, it is also released before that handle closes.
                 store::TableFile other(queue(), "CP850", store::LockScheme::All);
                 const store::RangeLock held = other.lockRecord(1);
                 Table queued = table();
                 queued.open();
                 queued.lockRecord();
             }},
            {"the table in exclusive use", Kind::Locked, "DOCENV.dbf",
             [this] {
                 // Held in a variable, because a temporary would be gone before the table is
                 // opened on the next statement.
                 const auto held = store::SystemFile::openExclusive(queue());
                 table().open();
             }},
            {"the table open elsewhere, asked for exclusive use", Kind::Locked, "DOCENV.dbf",
             [this] {
                 // The reverse of the case before: the table opened normally is the obstacle, and
                 // the exclusive open is what must fail.
                 queue();
                 Table queued = table();
                 queued.open();
                 store::SystemFile::openExclusive(dir / "DOCENV.dbf");
             }},
            {"a read-only table written", Kind::Store, "DOCENV.dbf",
             [this] {
                 // Must stay alive until the post, which is where the refusal is expected; opening
                 // the table still has to work.
                 const store_test::ReadOnlyFile readOnly(queue());
                 refuseWriting(readOnly);
                 Table queued = table();
                 queued.open();
                 store_test::editField(queued, "STATUS", "E");
                 queued.post();
             }},
            {"a read-only file written", Kind::Store, "DOCENV.dbf",
             [this] {
                 const store_test::ReadOnlyFile readOnly(queue());
                 refuseWriting(readOnly);
                 // The path is given with its "." step to the file layer directly, so that layer
                 // must tidy it for the message without help from Table.
                 const auto file = store::SystemFile::openShared(dir.path() / "." / "DOCENV.dbf");
                 const std::uint8_t mark[] = {'E'};
                 file.writeAt(0, mark);
             }},
            {"not a table", Kind::Store, "DOCENV.dbf",
             [this] {
                 writeFile("DOCENV.dbf", "Relatório de vendas do mês, salvo com o nome errado.\n");
                 table().open();
             }},
            {"too short for a table", Kind::Store, "DOCENV.dbf",
             [this] {
                 // Four bytes, where a table header alone takes at least 32.
                 writeFile("DOCENV.dbf", std::string("\x03\x7b\x01\x02", 4));
                 table().open();
             }},
            {"cut short: fewer rows than its header counts", Kind::Store, "DOCENV.dbf",
             [this] {
                 const fs::path queued = queue();
                 // The header still counts two rows, but the last 30 bytes are gone, so the size
                 // and the count disagree.
                 fs::resize_file(queued, fs::file_size(queued) - 30);
                 table().open();
             }},
            {"a read past the end of the file", Kind::Store, "DOCENV.dbf",
             [this] {
                 // The call to queue() inside the path writes the file before openShared runs.
                 const auto file =
                     store::SystemFile::openShared(dir.path() / "." / queue().filename());
                 // One byte more than the file holds, so a read from offset 0 cannot be filled.
                 std::vector<std::uint8_t> more(fs::file_size(dir / "DOCENV.dbf") + 1);
                 file.readExactly(0, more);
             }},
            {"a new table where one exists", Kind::AlreadyExists, "DOCENV.dbf",
             [this] {
                 // The table must already be there for createTable to refuse it.
                 queue();
                 const store::FieldSpec fields[] = {{"STATUS", 'C', 1}};
                 store::createTable(dir.path() / "." / "DOCENV.dbf", fields, "CP850");
             }},
            {"a text longer than its field", Kind::Store, "STATUS",
             [this] {
                 queue();
                 Table queued = table();
                 queued.open();
                 store_test::editField(queued, "STATUS", "enviado");
             }},
        };
    }
};

bool ofKind(const StoreError& error, Kind kind) {
    switch (kind) {
        case Kind::Locked:
            return dynamic_cast<const LockedError*>(&error) != nullptr;
        case Kind::AlreadyExists:
            return dynamic_cast<const store::AlreadyExistsError*>(&error) != nullptr;
        case Kind::Store:
            // Excludes both derived types, so a lock error raised where a plain one is expected
            // counts as a failure.
            return dynamic_cast<const LockedError*>(&error) == nullptr &&
                   dynamic_cast<const store::AlreadyExistsError*>(&error) == nullptr;
    }
    return false;
}

TEST_F(ShownErrors, EachFaultOfAFileIsSaidInPortugueseNamingTheFile) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.what);
        // Files left by one fault would change the next: "no table of that name" needs an empty
        // folder.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        // Undoes the alias change made by the missing-folder case.
        env.registerAlias("Empresa", dir.path() / ".");
        try {
            fault.provoke();
            // Reached when provoke() returns normally, which means that the engine accepted a file
            // it should have refused.
            ADD_FAILURE() << "no fault";
        } catch (const NotHere&) {
            std::printf("%s: not shown on this system, left out\n", fault.what);
        } catch (const StoreError& error) {
            const std::string text = error.what();
            EXPECT_TRUE(ofKind(error, fault.kind)) << text;
            EXPECT_EQ(englishIn(text), "") << text;
            EXPECT_NE(text.find(fault.names), std::string::npos) << text;
            // The "." step put into the paths must not show, with either kind of slash.
            EXPECT_EQ(text.find("/./"), std::string::npos) << text;
            EXPECT_EQ(text.find("\\.\\"), std::string::npos) << text;
        }
    }
}

}  // namespace
