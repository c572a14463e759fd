/*
 * Builds a large table by having the fixture tool write a one-row file, loading that file whole,
 * and using its header and only record as templates. Copies of the record are then written in
 * chunks behind the patched header, and one end-of-file byte closes the table. The same path is
 * first the tool's output and then the destination, so the templates must be in memory before the
 * file is reopened with trunc.
 */
#include "queue_file.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "process.h"
#include "store/dbf_format.h"

namespace bench {
namespace {

std::string fixturesTool() {
    const char* folder = std::getenv("VEXTO_FIXTURES_TOOLS");
    return std::string(folder && *folder ? folder : VEXTO_FIXTURES_TOOLS_DIR) + "/dbf_tables.py";
}

void makeOneRowTable(const std::filesystem::path& path) {
    // A pipeline's exit status is that of its last command, so a failing python3 makes runProcess
    // throw before the table is read.
    runProcess({"/bin/sh", "-c",
                "echo '[{\"STATUS\": \"E\", \"WHATSAPP\": \"5511999990001\", \"MSGDOC\": "
                "\"Mensagem de teste enviada\", \"PATH_DOC\": \"\", \"DATA\": \"2024-03-15\", "
                "\"VALOR\": 1.5}]' | /usr/bin/python3 '" +
                    fixturesTool() + "' docenv '" + path.string() + "' --format fp --rows -"},
               true);
}

}  // namespace

void makeQueue(const std::filesystem::path& path, std::uint32_t rows, QueueRows which) {
    makeOneRowTable(path);
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in), {}};
    const auto layout = store::parseLayout(image, image.size());
    std::vector<std::uint8_t> header(image.begin(), image.begin() + layout.headerLength);
    // Field layout and lengths stay as the tool wrote them; the count must equal the records
    // written below.
    store::writeLe32(header.data() + store::kRecordCountOffset, rows);
    const auto recordStart = image.begin() + layout.headerLength;
    std::vector<std::uint8_t> record(recordStart, recordStart + layout.recordLength);
    // STATUS is the first field, right after the deletion flag.
    if (which == QueueRows::AllPending) record[1] = ' ';

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), std::streamsize(header.size()));
    std::vector<std::uint8_t> chunk;
    constexpr std::size_t kRowsPerChunk = 4096;
    for (std::uint32_t written = 0; written < rows;) {
        chunk.clear();
        for (std::size_t i = 0; i < kRowsPerChunk && written < rows; ++i, ++written) {
            chunk.insert(chunk.end(), record.begin(), record.end());
        }
        // True in the final chunk only: 5000 rows give chunks of 4096 and 904, and the second
        // one's last record is blanked. The + 1 steps over the deletion flag.
        if (written == rows && which == QueueRows::LastPending)
            chunk[chunk.size() - record.size() + 1] = ' ';
        out.write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
    }
    out.put(char(store::kEndOfFile));
}

}  // namespace bench
