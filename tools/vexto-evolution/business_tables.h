// The business application's two tables, made empty and given a queued row, so an
// integrator can try the program before that application has written a row, and support
// can queue a test message on a desk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace cli {

struct MadeTable {
    std::filesystem::path path;
    bool made = false;  // false: it was there already and was left as it was
};

struct MadeTables {
    MadeTable docenv;  // the queue, in the program folder
    MadeTable dados2;  // the company's settings, in Firma<company>
};

// Makes `folder`/DOCENV.dbf and `folder`/Firma<company>/DADOS2.dbf (and the folders) where
// they are missing, with the fields the business application gives them; a table that is
// there already is never touched. Throws LocalFileError saying what went wrong.
MadeTables makeBusinessTables(const std::filesystem::path& folder, const std::string& company,
                              const std::string& codePage);

struct QueuedRow {
    std::string number;    // as the business application writes it: the program normalises it
    std::string text;      // the message, or the document's caption
    std::string document;  // empty for a text message
};

// Appends `row` to the queue `docenv` (the table, or the folder holding DOCENV.dbf) under
// the header lock every engine takes for an append, as a row still to be sent. Refuses,
// with nothing written, a row the program could not send. Returns the row's record number.
std::uint32_t queueRow(const std::filesystem::path& docenv, const QueuedRow& row,
                       const std::string& codePage);

}  // namespace cli
